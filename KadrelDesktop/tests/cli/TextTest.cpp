#include <gtest/gtest.h>

#include <string>

#include "cli/Text.hpp"

namespace kadrel::cli_test {
namespace {

TEST(Printable, EscapesEveryControlCharacterAndStrayByteAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain \\ text", "plain \\ text"},
      {"caf\u00e9 \u2014 \U0001F600 \u00a0", "caf\u00e9 \u2014 \U0001F600 \u00a0"},
      {"\x1b]0;owned\x07\x1b[2J", "\\x1B]0;owned\\x07\\x1B[2J"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7F"},
      // C1 controls as UTF-8 (CSI, NEL), and the same bytes alone.
      {"\u009b2J\u0085", "\\u009B2J\\u0085"},
      {"\x9b"
       "2J \xc3 \xff",
       "\\x9B2J \\xC3 \\xFF"},
      // A sequence cut short keeps what follows it.
      {"\xe2\x80"
       "A",
       "\\xE2\\x80A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(cli::printable(c.text), c.shown);
    EXPECT_EQ(cli::printable(c.shown), c.shown);  // escaping again changes nothing
  }
}

}  // namespace
}  // namespace kadrel::cli_test
