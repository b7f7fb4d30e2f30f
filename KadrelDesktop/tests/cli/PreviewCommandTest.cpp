/*
 * Checks the preview command end to end. The first test writes a scene, a window picture and a
 * wallpaper into a temporary folder, runs kadrel, then loads the PNG it wrote with Cairo and
 * samples single pixels. The second test shows that a scene with no display or window is refused
 * with status 1 and no output file.
 */
#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "RunKadrel.hpp"
#include "SceneFixtures.hpp"
#include "kadrel/Bitmap.hpp"
#include "kadrel/SceneStore.hpp"
#include "kadrel/WallpaperStore.hpp"
#include "kadrel/WindowSnapshotStore.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"

namespace kadrel::cli_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Appends width × height pixels of four bytes each, red, green, blue then opaque alpha; 40 × 10
// gives 400 pixels and 1600 bytes.
Bitmap solid(std::int64_t width, std::int64_t height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  Bitmap bitmap{width, height, {}};
  for (std::int64_t i = 0; i < width * height; ++i) bitmap.pixels.insert(bitmap.pixels.end(), {red, green, blue, 255});
  return bitmap;
}

struct Png {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr, &cairo_surface_destroy};

  explicit Png(const fs::path& path)
      : surface(cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy) {}
  // Cairo returns an error surface instead of null when the file cannot be read, so the status is
  // what tells success.
  bool loaded() const { return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface.get()); }
  int height() const { return cairo_image_surface_get_height(surface.get()); }
  // 0xRRGGBB of an opaque pixel.
  std::uint32_t rgb(int x, int y) const {
    // Rows are addressed by stride, which can exceed four bytes times the width. Cairo keeps each
    // pixel as a native-endian 32-bit word with red in bits 16 to 23, so masking drops alpha and
    // leaves 0xRRGGBB.
    const unsigned char* row =
        cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get());
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffff;
  }
};

// Writes a solid blue PNG through Cairo, as a user's wallpaper file.
fs::path bluePng(const fs::path& path, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* context = cairo_create(surface);
  cairo_set_source_rgb(context, 0, 0, 1);
  cairo_paint(context);
  cairo_destroy(context);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  return path;
}

TEST(PreviewCommand, DrawsTheDisplaysToScaleWithTheWallpaperAndEachWindowsPicture) {
  const testing::TemporaryDirectory folder;
  // A picture of another shape than its window: it is fitted, not stretched.
  const WindowSnapshot picture = WindowSnapshotStore(folder.path()).save(solid(40, 10, 255, 0, 0));
  Scene scene = sceneNamed("Work", picture);
  // Rect{600, 300, 300, 150} halves to x 300 to 450 and y 150 to 225, so the sample at (445, 215)
  // below lies inside its lower right corner.
  SavedWindow plain(Uuid::random(), "org.example.Mail", "Mail", std::nullopt, "Inbox", "D1", Rect{600, 300, 300, 150});
  scene.windows.push_back(plain);
  scene.wallpaper = WallpaperStore(folder.path()).importImage(bluePng(folder / "sky.png", 20, 10), "D1", {});
  SceneStore(folder / "Scenes").save({scene});
  const fs::path output = folder / "out" / "work.png";
  fs::create_directories(output.parent_path());

  // --width 500 against the 1000 × 500 display of sceneNamed gives scale 0.5 and a 500 × 250
  // picture.
  const Result run =
      runKadrel({"preview", "Work", "-o", output.string(), "--scenes", (folder / "Scenes").string(), "--width", "500"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("(500\u00d7250)"));

  const Png png(output);
  ASSERT_TRUE(png.loaded());
  EXPECT_EQ(png.width(), 500);
  EXPECT_EQ(png.height(), 250);
  // Window (100, 100, 400, 200) at half scale: centre (150, 100); the 4:1
  // picture fills its middle band only.
  EXPECT_EQ(png.rgb(150, 100), 0xff0000u);
  // Fitted into 200 × 100, the 40 × 10 picture scales by 5 to 200 × 50, rows 75 to 125; row 55
  // lies above that band.
  EXPECT_NE(png.rgb(150, 55), 0xff0000u);
  // The wallpaper fills the display around the windows.
  EXPECT_EQ(png.rgb(20, 230), 0x0000ffu);
  // The window without a picture is a light labelled box, not the display.
  EXPECT_EQ(png.rgb(445, 215), 0xe8eaedu);
  // Nothing but the picture is left in the output folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()), 1);
}

// sceneNamed always adds one display and one window, so both lists are cleared to leave nothing
// drawable.
TEST(PreviewCommand, RefusesASceneWithNothingToDrawAndWritesNothing) {
  const testing::TemporaryDirectory folder;
  Scene empty = sceneNamed("Empty");
  empty.windows.clear();
  empty.displays.clear();
  SceneStore(folder / "Scenes").save({empty});
  const Result run =
      runKadrel({"preview", "Empty", "-o", (folder / "empty.png").string(), "--scenes", (folder / "Scenes").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kadrel: The scene \"Empty\" has no display or window with a valid frame to draw.\n");
  // The refusal comes before anything is created at the -o path.
  EXPECT_FALSE(fs::exists(folder / "empty.png"));
}

}  // namespace
}  // namespace kadrel::cli_test
