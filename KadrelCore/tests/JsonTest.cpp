// The reading and writing rules every record shares, shown on a small record
// that uses each kind of field.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json/Codec.hpp"
#include "kadrel/Json.hpp"

namespace kadrel::json {

// A record with one field of each kind: a required string, a required 64-bit integer, an optional
// number, an array of booleans and an optional Uuid.
struct Sample {
  std::string name;
  std::int64_t count = 0;
  std::optional<double> weight;
  std::vector<bool> flags;
  std::optional<Uuid> owner;

  friend bool operator==(const Sample&, const Sample&) = default;
};

template <>
struct Codec<Sample> : RecordCodec<Sample> {
  // Each Field binds a JSON key to a member, and the writing test below shows that members are
  // written in this tuple's order.
  static constexpr auto fields =
      std::tuple{Field{"name", &Sample::name}, Field{"count", &Sample::count}, Field{"weight", &Sample::weight},
                 Field{"flags", &Sample::flags}, Field{"owner", &Sample::owner}};
};

namespace {

// Returns the code of the JsonError that decoding throws. A document that decodes instead records
// a test failure, and the invalidJson returned then only ends the function.
JsonError::Code decodeError(std::string_view text) {
  try {
    decode<Sample>(text);
  } catch (const JsonError& error) {
    return error.value();
  }
  ADD_FAILURE() << "decoded: " << text;
  return JsonError::invalidJson;
}

TEST(JsonReading, OptionalKeysMayBeMissingOrNullAndUnknownKeysAreIgnored) {
  const Sample expected{"a", 3, std::nullopt, {true}, std::nullopt};
  EXPECT_EQ(decode<Sample>(R"({"name":"a","count":3,"flags":[true]})"), expected);
  // An unknown key is skipped however deeply its value nests.
  EXPECT_EQ(decode<Sample>(R"({"extra":{"deep":[1]},"name":"a","count":3,"weight":null,"flags":[true],"owner":null})"),
            expected);
}

TEST(JsonReading, MembersMayComeInAnyOrderAndARepeatedKeyKeepsItsFirstValue) {
  const Sample expected{"a", 3, 1.5, {}, std::nullopt};
  // The second and third texts repeat name and count with other values, and the first value wins:
  // "a" and 3.
  for (const char* text : {R"({"owner":null,"flags":[],"weight":1.5,"count":3,"name":"a"})",
                           R"({"name":"a","name":"b","count":3,"count":4,"weight":1.5,"flags":[]})",
                           R"({"count":3,"name":"a","count":4,"weight":1.5,"flags":[]})",
                           R"({"name":"a","flags":[],"weight":1.5,"count":3,"count":5})"}) {
    EXPECT_EQ(decode<Sample>(text), expected) << text;
  }
}

TEST(JsonReading, IntegersAreIntegralNumbersThatFitSixtyFourBits) {
  // 2.0 and 1e3 count as integers because their values are whole, and the smallest int64 still
  // fits.
  EXPECT_EQ(decode<Sample>(R"({"name":"","count":2.0,"flags":[]})").count, 2);
  EXPECT_EQ(decode<Sample>(R"({"name":"","count":-9223372036854775808,"flags":[]})").count,
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(decode<Sample>(R"({"name":"","count":1e3,"flags":[]})").count, 1000);
}

TEST(JsonReading, RefusesDocumentsThatBreakTheRules) {
  // The codes show the order of the checks. 1.5 is a number but not a whole one, so it gives
  // outOfRange rather than wrongType. 9223372036854775808 is one past the largest int64. A
  // top-level array where a record belongs gives wrongType. Trailing text, a raw 0xFF byte, a lone
  // surrogate escape and empty text each give invalidJson.
  const std::map<std::string, JsonError::Code> cases = {
      {R"({"count":1,"flags":[]})", JsonError::missingKey},
      {R"({"name":null,"count":1,"flags":[]})", JsonError::wrongType},
      {R"({"name":"a","count":"1","flags":[]})", JsonError::wrongType},
      {R"({"name":"a","count":true,"flags":[]})", JsonError::wrongType},
      {R"({"name":"a","count":1.5,"flags":[]})", JsonError::outOfRange},
      {R"({"name":"a","count":9223372036854775808,"flags":[]})", JsonError::outOfRange},
      {R"({"name":"a","count":9.3e18,"flags":[]})", JsonError::outOfRange},
      {R"({"name":"a","count":1,"flags":[true,1]})", JsonError::wrongType},
      {R"({"name":"a","count":1,"flags":[],"weight":"2"})", JsonError::wrongType},
      {R"({"name":"a","count":1,"flags":[],"owner":"not-a-uuid"})", JsonError::invalidValue},
      {R"([{"name":"a","count":1,"flags":[]}])", JsonError::wrongType},
      {R"({"name":"a","count":1,"flags":[]} x)", JsonError::invalidJson},
      {"{\"name\":\"\xff\",\"count\":1,\"flags\":[]}", JsonError::invalidJson},
      {R"({"name":"\ud800","count":1,"flags":[]})", JsonError::invalidJson},
      {"", JsonError::invalidJson},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(decodeError(text), code) << text;
}

TEST(JsonReading, ErrorsNameThePathOfTheFailingValue) {
  try {
    decode<std::vector<Sample>>(R"([{"name":"a","count":1,"flags":[]},{"name":"b","count":1,"flags":[true,0]}])");
    FAIL();
  } catch (const JsonError& error) {
    // The path reads as index 1 of the outer array, its flags member, then that array's index 1,
    // whose 0 is not a boolean.
    EXPECT_EQ(error.path(), "[1].flags[1]");
  }
}

TEST(JsonReading, DocumentsOpenTogetherKeepTheirOwnValues) {
  // 2 MiB of text inside a one-string array, far larger than the small documents opened beside it.
  const std::string large = "[\"" + std::string(std::size_t{2} << 20, 'x') + "\"]";
  const Document first(R"({"name":"first"})");
  {
    const Document second(R"({"name":"second"})");
    const Document third(large);
    EXPECT_EQ(readString(readObject(second.root())["name"]), "second");
    EXPECT_EQ(readString(readArray(third.root()).at(0)).size(), std::size_t{2} << 20);
  }
  EXPECT_EQ(readString(readObject(first.root())["name"]), "first");
  // This document is opened after two others have closed, and it must not disturb the values still
  // read from `first`.
  const Document reused(R"({"name":"reused"})");
  EXPECT_EQ(readString(readObject(reused.root())["name"]), "reused");
  EXPECT_EQ(readString(readObject(first.root())["name"]), "first");

  // Documents past 32 MiB share one parser for the whole process while it is
  // free; one opened meanwhile, on this thread or another, gets its own.
  const std::string huge = "[\"" + std::string(std::size_t{33} << 20, 'h') + "\"]";
  const std::string other = "[\"" + std::string(std::size_t{33} << 20, 'o') + "\"]";
  const auto text = [](const Document& document) { return readString(readArray(document.root()).at(0)); };
  // The second round checks that the shared parser is free again once the first round's documents
  // have closed.
  for (int round = 0; round < 2; ++round) {
    const Document big(huge);
    const Document alongside(other);
    std::string elsewhere;
    // While `big` holds the shared parser, a document opened on another thread must get a parser
    // of its own and still read its own text.
    std::thread([&] {
      const Document onAnotherThread(huge);
      elsewhere = text(onAnotherThread).substr(0, 4);
    }).join();
    EXPECT_EQ(elsewhere, "hhhh");
    // find_first_not_of returning npos means the whole 33 MiB string is made only of its own
    // letter, with nothing from another document.
    EXPECT_EQ(text(big).find_first_not_of('h'), std::string_view::npos);
    EXPECT_EQ(text(alongside).find_first_not_of('o'), std::string_view::npos);
  }
}

TEST(JsonWriting, IsCompactInDeclarationOrderAndLeavesOutAbsentOptionals) {
  const Sample sample{"q\"\\\n\x01é", -4, 0.5, {false, true}, Uuid::parse("0123abcd-0000-4000-8000-00000000ffff")};
  EXPECT_EQ(
      encode(sample),
      R"({"name":"q\"\\\n\u0001é","count":-4,"weight":0.5,"flags":[false,true],"owner":"0123ABCD-0000-4000-8000-00000000FFFF"})");
  // With both optionals absent, their keys are left out altogether rather than written as null.
  EXPECT_EQ(encode(Sample{"", 0, std::nullopt, {}, std::nullopt}), R"({"name":"","count":0,"flags":[]})");
}

TEST(JsonWriting, SeparatesMembersAndElementsAtEveryDepth) {
  using Nested = std::vector<std::map<std::string, std::vector<bool>>>;
  // std::map orders its keys, and a quote inside a key is escaped as in any other text.
  EXPECT_EQ(encode(Nested{{{"a", {true, false}}, {"b\"", {}}}, {}, {{"c", {}}}}),
            R"([{"a":[true,false],"b\"":[]},{},{"c":[]}])");
}

TEST(JsonWriting, EscapesAndChecksTextsWhereverTheSpecialByteFalls) {
  // Texts are scanned eight bytes at a time, so each special piece is tried
  // at every offset of a text longer than two blocks.
  const auto escaped = [](std::string_view text) {
    // This builds the expected output. Only the five bytes in the switch are escaped, so 0x7F and
    // multibyte UTF-8 must pass through unchanged.
    std::string out = "\"";
    for (const char c : text) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\x1f': out += "\\u001f"; break;
        default: out += c;
      }
    }
    return out + "\"";
  };
  // 21 letters plus the piece run past two 8-byte blocks. Moving `at` from 0 to 21 puts the piece
  // at every block offset and in the tail.
  const std::string base = "abcdefghijklmnopqrstu";
  for (const std::string_view piece : {"\"", "\\", "\n", "\t", "\x1f", "\x7f", "\xC3\xA9", "\xF0\x9F\x9A\x80"}) {
    for (std::size_t at = 0; at <= base.size(); ++at) {
      const std::string text = base.substr(0, at) + std::string(piece) + base.substr(at);
      EXPECT_EQ(encode(text), escaped(text)) << at;
    }
  }
  // Each malformed UTF-8 sequence must make encoding throw wherever it falls.
  for (const std::string_view bad : {"\xC3", "\xFF", "\xED\xA0\x80", "\xC0\xAF"}) {
    for (std::size_t at = 0; at <= base.size(); ++at) {
      const std::string text = base.substr(0, at) + std::string(bad) + base.substr(at);
      EXPECT_THROW(encode(text), JsonError) << at;
    }
  }
}

TEST(JsonWriting, NumbersReadBackAsTheSameSixtyFourBitValue) {
  const double values[] = {0.1,
                           -0.0,
                           1.0,
                           1e21,
                           1.2345678901234568e20,
                           123456789012345680000.0,
                           5e-324,
                           1.7976931348623157e308,
                           -2.5,
                           9007199254740993.0,
                           3.0e15};
  for (double value : values) {
    const std::string text = encode(std::vector<double>{value});
    const double back = decode<std::vector<double>>(text).at(0);
    // -0.0 equals 0.0 in a comparison, so the sign is checked on its own.
    EXPECT_EQ(std::signbit(back), std::signbit(value)) << text;
    EXPECT_EQ(back, value) << text;
  }
  // Whole numbers drop the fraction, so 2.0 is written as 2.
  EXPECT_EQ(encode(std::vector<double>{2.0, 0.1}), "[2,0.1]");
}

TEST(JsonWriting, WholeNumbersAreWrittenAsTheShortestDoubleFormWouldBe) {
  // Whole numbers take a shortcut past the double conversion: every value
  // around the shortcut's range must come out as that conversion writes it.
  for (int n = -20'000; n <= 20'000; ++n) {
    for (const double value : {static_cast<double>(n), n + 0.5}) {
      char expected[32];
      const auto end = std::to_chars(expected, expected + sizeof expected, value).ptr;
      // std::to_chars without a format gives the shortest text that reads back as the same double,
      // and that is the form whole numbers must match.
      ASSERT_EQ(encode(std::vector<double>{value}), "[" + std::string(expected, end) + "]") << value;
    }
  }
}

TEST(JsonWriting, RefusesWhatJsonCannotHold) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(encode(std::vector<double>{bad}), JsonError);
  }
  try {
    encode(std::string("\xc3"));
    FAIL();
  } catch (const JsonError& error) {
    // A bad text while writing gives notEncodable, not the invalidJson used when reading.
    EXPECT_EQ(error.value(), JsonError::notEncodable);
  }
}

TEST(JsonWriting, PrettySortedOrdersKeysAtEveryLevel) {
  // The output indents by two spaces, puts " : " between key and value, ends with a newline and
  // leaves the slash unescaped.
  EXPECT_EQ(
      prettySorted(R"({"b":[1,{"z":null,"a":"x/y"}],"a":{}})"),
      "{\n  \"a\" : {},\n  \"b\" : [\n    1,\n    {\n      \"a\" : \"x/y\",\n      \"z\" : null\n    }\n  ]\n}\n");
}

}  // namespace
}  // namespace kadrel::json
