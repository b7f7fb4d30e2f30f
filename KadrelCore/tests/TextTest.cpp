#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "text/Text.hpp"

namespace kadrel::text {
namespace {

TEST(Text, IllFormedUtf8IsToldApartAndReplacedOneSequenceAtATime) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x80\x94 \xF0\x9F\x98\x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x80\x94 \xF0\x9F\x98\x80"},
      {"a\xFFz", "a" + r + "z"},
      {"\xC3", r},  // cut short at the end
      {"\xE2\x80"
       "x",
       r + "x"},                            // cut short: one sequence, one replacement
      {"\xC0\xAF", r + r},                  // overlong '/'
      {"\xE0\x80\xAF", r + r + r},          // overlong, three bytes
      {"\xED\xA0\x80", r + r + r},          // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(isValidUtf8(c.in), c.in == c.out) << c.in;
    EXPECT_TRUE(isValidUtf8(validUtf8(c.in))) << c.in;
  }
}

TEST(Text, CountsUserPerceivedCharacters) {
  struct Case {
    const char* text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\r\nb", 3},                                                                    // CR LF is one character
      {"e\xcc\x81", 1},                                                                 // e + combining acute
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", 1},                                          // thumbs up + skin tone
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", 1},  // family ZWJ sequence
      {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", 1},                                          // flag of Germany
      {"\xe6\x97\xa5\xe6\x9c\xac", 2},
      {"a\xff"
       "b",
       3},  // a stray byte counts once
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

// Characters are compared whole and up to canonical equivalence, so a prefix
// never ends inside a character and any spelling of it matches.
TEST(Text, PrefixesAndSuffixesAreWholeCharacters) {
  struct Case {
    std::string_view text;
    std::string_view part;
    std::optional<std::string_view> afterPrefix;
    std::optional<std::string_view> beforeSuffix;
  };
  const Case cases[] = {
      {"Title - Google Chrome", "Title", " - Google Chrome", std::nullopt},
      {"x.png", ".png", std::nullopt, "x"},
      {"x.png", ".PNG", std::nullopt, std::nullopt},
      {"abc", "", "abc", "abc"},
      {"", "", "", ""},
      {"ab", "abc", std::nullopt, std::nullopt},
      {"e\xcc\x81x", "e", std::nullopt, std::nullopt},                  // e + combining acute is one character
      {"x.png\xcc\x81", ".png", std::nullopt, std::nullopt},            // so is g + combining acute
      {"e\xcc\x81xe\xcc\x81", "\xc3\xa9", "xe\xcc\x81", "e\xcc\x81x"},  // precomposed matches decomposed
      {"\xc3\xa9x\xc3\xa9", "e\xcc\x81", "x\xc3\xa9", "\xc3\xa9x"},     // and the other way round
      {"\xe2\x84\xaa"
       "b",
       "K", "b", std::nullopt},  // KELVIN SIGN is canonically K
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd!", "\xf0\x9f\x91\x8d", std::nullopt, std::nullopt},  // emoji + skin tone
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd!", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "!", std::nullopt},
      {"a\xf0\x9f\x87\xa6\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", std::nullopt,
       std::nullopt},  // flags pair from the left
      {"\r\nx", "\r", std::nullopt, std::nullopt},
      {"a\xff"
       "b",
       "a\xff", "b", std::nullopt},  // bad bytes match only themselves
      {"a\xff", "a\xfe", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(afterPrefix(c.text, c.part), c.afterPrefix) << c.text << " / " << c.part;
    EXPECT_EQ(hasPrefix(c.text, c.part), c.afterPrefix.has_value()) << c.text << " / " << c.part;
    EXPECT_EQ(beforeSuffix(c.text, c.part), c.beforeSuffix) << c.text << " / " << c.part;
    EXPECT_EQ(hasSuffix(c.text, c.part), c.beforeSuffix.has_value()) << c.text << " / " << c.part;
  }
}

TEST(Text, DropsWholeCharacters) {
  struct Case {
    std::string_view text;
    std::size_t count;
    std::string_view rest;
  };
  const Case cases[] = {
      {"ab", 0, "ab"},
      {"ab", 5, ""},
      {"a\r\nb", 2, "b"},
      {"e\xcc\x81tude", 1, "tude"},
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7!", 1, "!"},  // family ZWJ sequence
      {"\xff\xfe", 1, "\xfe"},
  };
  for (const Case& c : cases) EXPECT_EQ(dropFirstCharacters(c.text, c.count), c.rest) << c.text;
}

TEST(Text, FindsOnlyTheLastOccurrenceOnCharacterBoundaries) {
  struct Case {
    std::string_view text;
    std::string_view needle;
    std::optional<ByteRange> range;
  };
  const Case cases[] = {
      {"T - Google Chrome - Google Chrome", " - Google Chrome", ByteRange{17, 33}},
      {"Caf\xc3\xa9 \xe2\x80\x93 Google Chrome", " \xe2\x80\x93 Google Chrome", ByteRange{5, 23}},  // en dash
      {"Caf\xc3\xa9 \xe2\x80\x93 Google Chrome", " - Google Chrome", std::nullopt},
      {"T - Google Chrome\xcc\x81", " - Google Chrome", std::nullopt},  // the last e carries an accent
      {"caf\xc3\xa9 cafe\xcc\x81 x", "caf\xc3\xa9", ByteRange{6, 12}},  // the decomposed spelling is last
      {"a\r\nb", "\n", std::nullopt},
      {"a\r\nb\n", "\n", ByteRange{4, 5}},
      {"abc", "", std::nullopt},
      {"abc", "abcd", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(lastRangeOf(c.text, c.needle), c.range) << c.text << " / " << c.needle;
  EXPECT_EQ(ByteRange({1, 4}).of("T - G"), " - ");
}

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {"\r", ""},  // a lone CR
      {"\n\nid\r\n", "id"},
      {" \t\xc2\xa0id\xe2\x80\xa8\xe3\x80\x80\x0b\x0c", "id"},  // NBSP, LINE SEPARATOR, IDEOGRAPHIC SPACE, VT, FF
      {"\xc2\x85id\xe2\x80\xa9\xe2\x80\x89", "id"},             // NEL, PARAGRAPH SEPARATOR, THIN SPACE
      {"a \t b", "a \t b"},
      {"\xe2\x80\x8bid\xef\xbb\xbf", "\xe2\x80\x8bid\xef\xbb\xbf"},  // ZERO WIDTH SPACE and BOM are not white space
      {" \xcc\x81x", "\xcc\x81x"},                                   // the space goes, its mark stays
      {" \xff id", "\xff id"},
  };
  for (const Case& c : cases) EXPECT_EQ(trimmingWhitespace(c.text), c.trimmed) << c.text;
}

// Letters, marks and numbers of every kind; u_isalnum would refuse the marks
// and the non-decimal numbers.
TEST(Text, AlphanumericMeansLettersMarksAndNumbers) {
  struct Case {
    std::string_view text;
    bool alphanumeric;
  };
  const Case cases[] = {
      {"jpg", true},
      {"mp4", true},
      {"", true},
      {"\xe6\x97\xa5\xe6\x9c\xac", true},  // Han
      {"\xd0\xb6\xd0\xbf\xd0\xb3", true},  // Cyrillic
      {"\xd9\xa3", true},                  // ARABIC-INDIC DIGIT THREE
      {"e\xcc\x81", true},                 // combining mark
      {"\xe2\x85\xab\xc2\xbd", true},      // ROMAN NUMERAL TWELVE, VULGAR FRACTION ONE HALF
      {"tar.gz", false},
      {"a b", false},
      {"a_b", false},
      {"\xe2\x82\xac", false},      // euro sign
      {"\xf0\x9f\x91\x8d", false},  // emoji
      {"a\xe2\x80\x8d", false},     // ZWJ is a format character
      {"a\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAlphanumeric(c.text), c.alphanumeric) << c.text;
}

TEST(Text, LowercasesEachCodePointByTheRootLocale) {
  struct Case {
    std::string_view text;
    std::string_view lower;
  };
  const Case cases[] = {
      {"JPG", "jpg"},
      {"\xc3\x84\xc3\x96\xc3\x9c", "\xc3\xa4\xc3\xb6\xc3\xbc"},
      {"I\xc4\xb0", "ii\xcc\x87"},  // dotted capital I maps to i + dot, not Turkish
      {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x83"},  // no final-sigma context
      {"\xc7\x85", "\xc7\x86"},                                                  // title-case digraph
      {"\xe6\x97\xa5", "\xe6\x97\xa5"},
      {"A\xff"
       "B",
       "a\xff"
       "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(lowercased(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace kadrel::text
