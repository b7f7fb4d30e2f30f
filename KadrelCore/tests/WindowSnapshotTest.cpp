/*
 * Tests WindowSnapshot itself. valid() checks the name form, the size limits and the capture time.
 * The JSON codec has an exact member order, round-trips, needs every member, and does not apply
 * valid() when decoding.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kadrel/WindowSnapshot.hpp"

namespace kadrel {
namespace {

// A UUID in upper case with a lower-case ".png", the form the store writes.
constexpr const char* kName = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.png";

TEST(WindowSnapshot, ValidNamesAPictureInsideTheFolderWithinSizeLimits) {
  struct Case {
    WindowSnapshot snapshot;
    bool valid;
  };
  // A finite time with a fraction, so only the infinite and NaN cases fail on time.
  const Date now{700'000'000.5};
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{kName, 512, 1, now}, true},
      {{"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9.png", 1, 512, now}, true},
      {{kName, 513, 1, now}, false},
      {{kName, 1, 0, now}, false},
      {{kName, -1, 1, now}, false},
      {{"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.PNG", 1, 1, now}, false},
      {{"../../0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.png", 1, 1, now}, false},
      {{"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}.png", 1, 1, now}, false},
      {{".png", 1, 1, now}, false},
      {{kName, 1, 1, Date{inf}}, false},
      {{kName, 1, 1, Date{std::numeric_limits<double>::quiet_NaN()}}, false},
  };
  // The cases show that a lower-case UUID is valid too, while an upper-case extension, a path,
  // braces or an empty UUID is not.
  for (const Case& c : cases) {
    EXPECT_EQ(c.snapshot.valid(), c.valid) << c.snapshot.filename << " " << c.snapshot.width << "x" << c.snapshot.height
                                           << " at " << c.snapshot.captured.seconds;
  }
}

TEST(WindowSnapshot, JsonNeedsAllFourMembersAndIgnoresValidity) {
  const WindowSnapshot snapshot{kName, 320, 200, Date{1.25}};
  const std::string json = toJson(snapshot);
  // The members come in the order filename, width, height, captured, and a fractional time is
  // written as is.
  EXPECT_EQ(json, std::string(R"({"filename":")") + kName + R"(","width":320,"height":200,"captured":1.25})");
  EXPECT_EQ(fromJson<WindowSnapshot>(json), snapshot);
  // Decoding does not call valid(): a zero width, an oversized height and an unknown "extra"
  // member all pass through.
  EXPECT_EQ(fromJson<WindowSnapshot>(R"({"filename":"x","width":0,"height":9999,"captured":0,"extra":[]})"),
            (WindowSnapshot{"x", 0, 9999, Date{0}}));
  // Leaving out captured throws, as does a fractional width.
  EXPECT_THROW(fromJson<WindowSnapshot>(R"({"filename":"x","width":1,"height":1})"), JsonError);
  EXPECT_THROW(fromJson<WindowSnapshot>(R"({"filename":"x","width":1.5,"height":1,"captured":0})"), JsonError);
}

}  // namespace
}  // namespace kadrel
