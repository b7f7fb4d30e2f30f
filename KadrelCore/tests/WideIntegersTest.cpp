// Integer literals beyond 64 bits: read as the nearest double wherever any
// number is accepted, refused where an integer is required, and nothing else
// of the document changes.
#include "json/WideIntegers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/Codec.hpp"
#include "kadrel/Browser.hpp"
#include "kadrel/Json.hpp"

namespace kadrel::json {
namespace {

TEST(WideIntegers, OnlyWholeIntegerTokensOutsideTheSixtyFourBitRangeAreWidened) {
  struct Case {
    std::string text;
    std::optional<std::string> widened;  // none: left alone
  };
  const Case cases[] = {
      {"100000000000000000000", "100000000000000000000.0"},
      {"-100000000000000000000", "-100000000000000000000.0"},
      {R"({"a":[18446744073709551616,-9223372036854775809]})",
       R"({"a":[18446744073709551616.0,-9223372036854775809.0]})"},
      {"[ 100000000000000000000\t,\n1]", "[ 100000000000000000000.0\t,\n1]"},
      // The edges of what the parser holds, and numbers that are no integers.
      {"[18446744073709551615,-9223372036854775808,0,-0]", std::nullopt},
      {"[100000000000000000000.5,100000000000000000000e2,1E400]", std::nullopt},
      // Inside strings, escaped quotes included, nothing is a number.
      {R"(["100000000000000000000","\"100000000000000000000\\"])", std::nullopt},
      {R"({"100000000000000000000":1})", std::nullopt},
      // Not JSON numbers: left for the parser to refuse.
      {"[0100000000000000000000,+100000000000000000000,100000000000000000000x]", std::nullopt},
      {"[\"unterminated 100000000000000000000]", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(widenedIntegerLiterals(c.text), c.widened) << c.text;
}

TEST(WideIntegers, ReadAsTheNearestDoubleWhereAnyNumberIsAllowed) {
  EXPECT_EQ(decode<double>("100000000000000000000"), 1e20);
  EXPECT_EQ(decode<std::vector<double>>("[-123456789012345678901234567890, 18446744073709551616]"),
            (std::vector<double>{-1.2345678901234568e29, 18446744073709551616.0}));

  // A browser deadline written by another writer still lets the message through.
  const BrowserMessage message =
      fromJson<BrowserMessage>(R"({"version":1,"type":"request","deadline":100000000000000000000})");
  EXPECT_EQ(message.deadline, 1e20);
}

TEST(WideIntegers, RefusedAsOutOfRangeWhereAnIntegerIsRequired) {
  for (const char* text : {"[100000000000000000000]", "[-99999999999999999999]", "[1,2,18446744073709551616]"}) {
    try {
      decode<std::vector<std::int64_t>>(text);
      ADD_FAILURE() << text;
    } catch (const JsonError& error) {
      EXPECT_EQ(error.value(), JsonError::outOfRange) << text;
    }
  }
}

TEST(WideIntegers, DocumentsBrokenOtherwiseStayBroken) {
  for (const char* text :
       {"[100000000000000000000,1e400]", "[100000000000000000000,01]", "[100000000000000000000 1]", "[1e400]"}) {
    try {
      decode<std::vector<double>>(text);
      ADD_FAILURE() << text;
    } catch (const JsonError& error) {
      EXPECT_EQ(error.value(), JsonError::invalidJson) << text;
    }
  }
}

}  // namespace
}  // namespace kadrel::json
