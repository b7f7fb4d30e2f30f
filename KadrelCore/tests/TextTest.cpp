#include <gtest/gtest.h>

#include "text/Text.hpp"

namespace kadrel::text {
namespace {

TEST(Text, CountsUserPerceivedCharacters) {
  struct Case {
    const char* text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\r\nb", 3},                                   // CR LF is one character
      {"e\xcc\x81", 1},                                // e + combining acute
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", 1},         // thumbs up + skin tone
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", 1},  // family ZWJ sequence
      {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", 1},         // flag of Germany
      {"\xe6\x97\xa5\xe6\x9c\xac", 2},
      {"a\xff" "b", 3},                                // a stray byte counts once
  };
  for (const Case& c : cases) EXPECT_EQ(characterCount(c.text), c.count) << c.text;
  EXPECT_TRUE(hasAtMostCharacters(std::string(1024, 'x'), 1024));
  EXPECT_FALSE(hasAtMostCharacters(std::string(1025, 'x'), 1024));
  std::string emoji;
  for (int i = 0; i < 1024; ++i) emoji += "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
  EXPECT_TRUE(hasAtMostCharacters(emoji, 1024));
  EXPECT_FALSE(hasAtMostCharacters(emoji + "a", 1024));
}

TEST(Text, EqualityHoldsForCanonicallyEquivalentSpellingsOnly) {
  EXPECT_TRUE(equal("caf\xc3\xa9", "cafe\xcc\x81"));
  EXPECT_TRUE(equal("", ""));
  EXPECT_FALSE(equal("Cafe", "cafe"));
  EXPECT_FALSE(equal("cafe ", "cafe"));
  EXPECT_FALSE(equal("\xef\xac\x81", "fi"));  // the ligature is only compatibly equivalent
  EXPECT_FALSE(equal("\xff", "\xfe"));
  EXPECT_TRUE(equal("\xff", "\xff"));
  EXPECT_EQ(nfc("cafe\xcc\x81"), "caf\xc3\xa9");
}

}  // namespace
}  // namespace kadrel::text
