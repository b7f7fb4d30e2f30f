// Window pictures through Composite: a covered window shows its own content.
#include <gtest/gtest.h>

#include "WindowLookup.hpp"
#include "kadrel/desktop/testing/ClientWindow.hpp"
#include "kadrel/desktop/testing/XServer.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::x11 {
namespace {

using testing::ClientWindow;
using testing::waitUntil;
using testing::XServer;

// The share of pixels close to `rgb` (0xRRGGBB).
double share(const Bitmap& picture, std::uint32_t rgb) {
  std::int64_t close = 0;
  for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
    const int dr = picture.pixels[i] - static_cast<int>(rgb >> 16 & 0xFF);
    const int dg = picture.pixels[i + 1] - static_cast<int>(rgb >> 8 & 0xFF);
    const int db = picture.pixels[i + 2] - static_cast<int>(rgb & 0xFF);
    if (dr * dr + dg * dg + db * db < 40 * 40) ++close;
  }
  return static_cast<double>(close) / static_cast<double>(picture.width * picture.height);
}

TEST(X11Pictures, ACoveredWindowIsCapturedWithItsOwnContent) {
  XServer server;
  X11WindowSystem system(server.display());  // redirects before the windows exist, as the application does
  ClientWindow red(server, {.x = 100, .y = 100, .width = 400, .height = 300, .colour = 0xE01010});
  ClientWindow blue(server, {.x = 120, .y = 110, .width = 400, .height = 300, .colour = 0x1010E0});

  std::optional<Bitmap> covered;
  ASSERT_TRUE(waitUntil([&] {
    covered = system.picture(red.id(), 512);
    return covered && share(*covered, 0xE01010) > 0.8;
  })) << (covered ? share(*covered, 0xE01010) : -1);
  // Whole: the picture is the outer frame, decorations included.
  const WindowInfo info = *find(system, red.id());
  EXPECT_EQ(covered->width, info.frame.width);
  EXPECT_EQ(covered->height, info.frame.height);
  EXPECT_EQ(covered->pixels.size(), static_cast<std::size_t>(covered->width * covered->height * 4));
  EXPECT_LT(share(*covered, 0x1010E0), 0.01);

  const std::optional<Bitmap> small = system.picture(blue.id(), 100);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 100);
  EXPECT_NEAR(static_cast<double>(small->height), 100.0 * info.frame.height / info.frame.width, 1.0);
  EXPECT_GT(share(*small, 0x1010E0), 0.8);
}

TEST(X11Pictures, NothingForMinimisedOrMissingWindows) {
  XServer server;
  X11WindowSystem system(server.display());
  ClientWindow window(server, {});
  ASSERT_TRUE(waitUntil([&] { return system.picture(window.id(), 512).has_value(); }));
  EXPECT_EQ(system.picture(window.id(), 0), std::nullopt);

  system.minimize(window.id());
  system.dispatchPending([](Change) {});  // hands control back, as the application's loop does
  ASSERT_TRUE(waitUntil([&] { return find(system, window.id())->minimized; }));
  EXPECT_EQ(system.picture(window.id(), 512), std::nullopt);
  EXPECT_EQ(system.picture(0x7FFFFF, 512), std::nullopt);
  system.dispatchPending([](Change) {});  // the errors of those requests are not failures
}

}  // namespace
}  // namespace kadrel::desktop::x11
