/*
 * Checks the validity rules of wallpaper options and scene wallpapers, and their JSON form,
 * against tables of cases. Each wallpaper case is also encoded and decoded, which shows the round
 * trip keeps even values that valid() refuses.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "kadrel/SceneWallpaper.hpp"

namespace kadrel {
namespace {

// Scaling is accepted from 0 through 3. A fill colour needs exactly four finite components from 0
// to 1: negative zero passes, while 1.0000001 and -0.5 fail.
TEST(WallpaperOptions, ValidBoundsScalingAndFillColor) {
  struct Case {
    WallpaperOptions options;
    bool valid;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  using Color = std::vector<double>;
  const Case cases[] = {
      {{}, true},
      {{0, false, Color{0, 0, 0, 1}}, true},
      {{3, true, Color{-0.0, 1, 1, 1}}, true},
      {{4, {}, {}}, false},
      {{-1, {}, {}}, false},
      {{{}, {}, Color{0, 0, 0}}, false},
      {{{}, {}, Color{0, 0, 0, 0, 0}}, false},
      {{{}, {}, Color{0, 0, 0, 1.0000001}}, false},
      {{{}, {}, Color{-0.5, 0, 0, 1}}, false},
      {{{}, {}, Color{0, nan, 0, 1}}, false},
      {{{}, {}, Color{0, 0, std::numeric_limits<double>::infinity(), 1}}, false},
  };
  // The JSON text goes into the failure message so the rejected options can be seen.
  for (const Case& c : cases) EXPECT_EQ(c.options.valid(), c.valid) << toJson(c.options);
}

// A name made only of dots is refused when it is "." or "..", but "..png" passes. A slash of
// either kind fails, and invalid options make the whole wallpaper invalid.
TEST(SceneWallpaper, ValidNeedsADisplayAndABareFilename) {
  struct Case {
    SceneWallpaper wallpaper;
    bool valid;
  };
  const Case cases[] = {
      {{"1", "A.png", {}}, true},
      {{"1", "..png", {}}, true},
      {{"", "A.png", {}}, false},
      {{"1", "", {}}, false},
      {{"1", ".", {}}, false},
      {{"1", "..", {}}, false},
      {{"1", "a/b.png", {}}, false},
      {{"1", "a\\b.png", {}}, false},
      {{"1", "A.png", WallpaperOptions{7, {}, {}}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.wallpaper.valid(), c.valid) << "'" << c.wallpaper.displayID << "' '" << c.wallpaper.filename << "'";
    // Decoding never consults validity.
    EXPECT_EQ(fromJson<SceneWallpaper>(toJson(c.wallpaper)), c.wallpaper);
  }
}

TEST(SceneWallpaper, JsonAlwaysWritesOptionsAndOnlyPresentMembers) {
  EXPECT_EQ(toJson(WallpaperOptions{}), "{}");
  EXPECT_EQ(toJson(SceneWallpaper{"1", "A.png", {}}), R"({"displayID":"1","filename":"A.png","options":{}})");
  EXPECT_EQ(toJson(WallpaperOptions{2, true, std::vector<double>{0, 0.5, 1, 1}}),
            R"({"scaling":2,"allowClipping":true,"fillColor":[0,0.5,1,1]})");
  // When decoding, null counts as absent and unknown members are ignored.
  EXPECT_EQ(fromJson<WallpaperOptions>(R"({"scaling":null,"allowClipping":false,"other":1})"),
            (WallpaperOptions{{}, false, {}}));

  // Each of these throws: missing options, a non-integral scaling, a number for a flag, a string
  // inside the colour, and a numeric display identifier.
  for (const char* bad :
       {R"({"displayID":"1","filename":"A.png"})", R"({"displayID":"1","filename":"A.png","options":{"scaling":1.5}})",
        R"({"displayID":"1","filename":"A.png","options":{"allowClipping":1}})",
        R"({"displayID":"1","filename":"A.png","options":{"fillColor":["0"]}})",
        R"({"displayID":1,"filename":"A.png","options":{}})"}) {
    EXPECT_THROW(fromJson<SceneWallpaper>(bad), JsonError) << bad;
  }
}

}  // namespace
}  // namespace kadrel
