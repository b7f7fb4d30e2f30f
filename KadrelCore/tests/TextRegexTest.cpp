#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/Regex.hpp"

namespace kadrel::text {
namespace {

TEST(Regex, AnchorsBindToTheWholeText) {
  // "\\r" and "\\n" reach ICU as the pattern language's own escapes.
  const Regex pattern("^(?: - [0-9]+(?:[.,][0-9]+)? (?:KB|MB|GB))? - Browser(?: - [^\\r\\n]+)?$");
  struct Case {
    std::string_view text;
    bool matches;
  };
  const Case cases[] = {
      {" - Browser", true},
      {" - Browser - Z\xc3\xbcrich \xe6\x97\xa5", true},
      {" - 1,5 GB - Browser", true},
      {" - Browser\n", true},  // "$" also matches before a line break that ends the text
      {"", false},
      {"x - Browser", false},
      {" - Browser - a\rb", false},
      {" - Browser - ", false},
      {" \xe2\x80\x93 Browser", false},  // en dash
      {" - 1. GB - Browser", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pattern.hasMatch(c.text), c.matches) << c.text;
    EXPECT_EQ(pattern.firstMatch(c.text).has_value(), c.matches) << c.text;
  }
}

TEST(Regex, ReportsTheFirstMatchAndItsCapturesInBytes) {
  const Regex pattern("(\\p{L}+)=(\\d+)?;");
  const std::string text = "\xe2\x86\x92 caf\xc3\xa9=; \xd0\xb6=7;";
  const std::optional<RegexMatch> match = pattern.firstMatch(text);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->range.of(text), "caf\xc3\xa9=;");
  ASSERT_EQ(match->captures.size(), 2u);
  ASSERT_TRUE(match->captures[0].has_value());
  EXPECT_EQ(match->captures[0]->of(text), "caf\xc3\xa9");
  EXPECT_FALSE(match->captures[1].has_value());  // the optional group took no part

  // Bad bytes read as U+FFFD and keep their offsets.
  EXPECT_EQ(Regex("\\x{FFFD}b")
                .firstMatch("a\xff"
                            "b"),
            (RegexMatch{ByteRange{1, 3}, {}}));
  EXPECT_FALSE(pattern.hasMatch("no match here"));
}

TEST(Regex, RefusesAnInvalidPatternAndCopesWithLongInput) {
  EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
  EXPECT_THROW(Regex("[z-a]"), std::invalid_argument);
  const Regex pattern("^(?: - [^\\r\\n]+)?$");
  EXPECT_TRUE(pattern.hasMatch(" - " + std::string(1 << 20, 'x')));
  EXPECT_FALSE(pattern.hasMatch(" - " + std::string(1 << 20, 'x') + "\r "));
}

}  // namespace
}  // namespace kadrel::text
