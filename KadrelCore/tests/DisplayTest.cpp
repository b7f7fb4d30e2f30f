/*
 * These tests cover Display JSON and DisplayTopology::matches. Writing puts id, name, bounds and
 * usable in that order. Reading needs every key with the right type, and writing a NaN throws
 * JsonError. matches treats two lists as one topology when they hold the same displays in any
 * order, ignoring names, comparing ids up to canonical equivalence and rects exactly. A list with
 * a repeated display never matches, and every case is run both ways round.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kadrel/Display.hpp"

namespace kadrel {
namespace {

const Display kLeft{"1", "Built-in", Rect{0, 0, 1440, 900}, Rect{0, 25, 1440, 875}};
const Display kRight{"2", "Studio", Rect{1440, 0, 2560, 1440}, Rect{1440, 0, 2560, 1415}};

// The helpers take the Display by value and return an edited copy, so the constants stay
// unchanged.
Display withUsableHeight(Display display, double height) {
  display.usable.height = height;
  return display;
}

Display renamed(Display display, std::string name) {
  display.name = std::move(name);
  return display;
}

TEST(Display, JsonRoundTripsAndNeedsEveryKey) {
  EXPECT_EQ(toJson(kLeft), R"({"id":"1","name":"Built-in","bounds":{"x":0,"y":0,"width":1440,"height":900},)"
                           R"("usable":{"x":0,"y":25,"width":1440,"height":875}})");
  EXPECT_EQ(fromJson<Display>(toJson(kRight)), kRight);

  const char* missingUsable = R"({"id":"1","name":"A","bounds":{"x":0,"y":0,"width":1,"height":1}})";
  const char* numericId =
      R"({"id":1,"name":"A","bounds":{"x":0,"y":0,"width":1,"height":1},"usable":{"x":0,"y":0,"width":1,"height":1}})";
  EXPECT_THROW(fromJson<Display>(missingUsable), JsonError);
  EXPECT_THROW(fromJson<Display>(numericId), JsonError);
  // NaN has no JSON number form, so writing throws instead of producing text.
  EXPECT_THROW(toJson(withUsableHeight(kLeft, std::numeric_limits<double>::quiet_NaN())), JsonError);
}

TEST(DisplayTopology, MatchesSameDisplaysInAnyOrderIgnoringNames) {
  struct Case {
    const char* what;
    std::vector<Display> a;
    std::vector<Display> b;
    bool matches;
  };
  const Display composedId{"\xC3\xA9", "", kLeft.bounds, kLeft.usable};     // é as one code point
  const Display decomposedId{"e\xCC\x81", "", kLeft.bounds, kLeft.usable};  // e + combining acute
  // Both lists repeating one display still fail, so matches is stricter than an order-free
  // comparison of equal lists. Ids must match exactly apart from canonical equivalence, which is
  // why a trailing space fails.
  const std::vector<Case> cases = {
      {"two empty lists", {}, {}, true},
      {"opposite order", {kLeft, kRight}, {kRight, kLeft}, true},
      {"only a name differs", {kLeft}, {renamed(kLeft, "Other")}, true},
      {"canonically equivalent ids", {composedId}, {decomposedId}, true},
      {"usable height differs by 1", {kLeft, kRight}, {kLeft, withUsableHeight(kRight, 1414)}, false},
      {"different lengths", {kLeft}, {kLeft, kRight}, false},
      {"each list repeats one display", {kLeft, kLeft}, {kLeft, kLeft}, false},
      {"repeated on one side only", {kLeft, kLeft}, {kLeft, kRight}, false},
      {"id differs by a trailing space", {kLeft}, {Display{"1 ", kLeft.name, kLeft.bounds, kLeft.usable}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayTopology::matches(c.a, c.b), c.matches) << c.what;
    // Swapping the arguments shows the result does not depend on which list comes first.
    EXPECT_EQ(DisplayTopology::matches(c.b, c.a), c.matches) << c.what << " (swapped)";
  }
}

}  // namespace
}  // namespace kadrel
