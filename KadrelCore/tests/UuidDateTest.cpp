/*
 * Tests identifier parsing, formatting, random generation and ordering. Also tests converting
 * dates between seconds since 1970 and the type's own reference epoch.
 */
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "kadrel/Date.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel {
namespace {

// Mixed case parses, text() gives upper case, and parsing that text yields an equal value.
TEST(Uuid, ParsesOnlyTheCanonicalFormInEitherCaseAndWritesUpperCase) {
  const auto uuid = Uuid::parse("6ba7b810-9dad-11d1-80B4-00c04fd430c8");
  ASSERT_TRUE(uuid);
  EXPECT_EQ(uuid->text(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
  EXPECT_EQ(Uuid::parse(uuid->text()), uuid);
  // Refused here: empty text, no hyphens, braces, one digit short, a trailing space, an underscore
  // for a hyphen, a non-hex letter, and a hyphen moved one place.
  for (const char* bad : {"", "6ba7b8109dad11d180b400c04fd430c8", "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
                          "6ba7b810-9dad-11d1-80b4-00c04fd430c", "6ba7b810-9dad-11d1-80b4-00c04fd430c8 ",
                          "6ba7b810-9dad-11d1-80b4_00c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430cg",
                          "6ba7b81-09dad-11d1-80b4-00c04fd430c8"}) {
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  }
}

// The check without a value must answer as parse does, whichever byte is
// replaced wherever: hyphens, digits, letters of either case, bytes above 0x7F.
TEST(Uuid, IsCanonicalAgreesWithParseForEveryByteAtEveryPosition) {
  const std::string canonical = "6ba7b810-9dad-11d1-80B4-00c04fd430c8";
  ASSERT_TRUE(Uuid::isCanonical(canonical));
  for (std::size_t position = 0; position < canonical.size(); ++position) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string text = canonical;
      text[position] = static_cast<char>(byte);
      // Replacing each of the 36 bytes with each of the 256 values checks 9216 strings.
      ASSERT_EQ(Uuid::isCanonical(text), Uuid::parse(text).has_value()) << position << " " << byte;
    }
  }
  // These lengths are refused even though every byte is a hex digit.
  for (std::size_t length : {0, 35, 37}) EXPECT_FALSE(Uuid::isCanonical(std::string(length, 'a')));
}

TEST(Uuid, RandomIdentifiersAreVersionFourAndDistinct) {
  std::unordered_set<Uuid> seen;
  for (int i = 0; i < 1000; ++i) {
    const Uuid uuid = Uuid::random();
    // Index 14 is the first character of the third group, which holds the version digit.
    EXPECT_EQ(uuid.text()[14], '4');
    EXPECT_TRUE(seen.insert(uuid).second);
  }
  std::set<Uuid> ordered(seen.begin(), seen.end());
  // Equal sizes show that the ordering tells apart every pair that hashing and equality do.
  EXPECT_EQ(ordered.size(), seen.size());
}

TEST(Date, ConvertsBetweenTheTwoEpochs) {
  // The type's zero lies 978307200 seconds after the 1970 epoch, and the conversion works in both
  // directions.
  EXPECT_EQ(Date::fromSecondsSince1970(978307200.0).seconds, 0.0);
  EXPECT_EQ(Date{1.5}.secondsSince1970(), 978307201.5);
  const double now = Date::now().secondsSince1970();
  EXPECT_GT(now, 1.7e9);  // after 2023
  EXPECT_LT(now, 4.1e9);
}

}  // namespace
}  // namespace kadrel
