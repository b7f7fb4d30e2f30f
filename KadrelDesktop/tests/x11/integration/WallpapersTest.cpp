// The desktop picture: painted per display into the shared root pixmap, kept
// after the application ends, and recorded so it can be read back.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kadrel/desktop/testing/XServer.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::x11 {
namespace {

using testing::XServer;

Bitmap filled(std::int64_t width, std::int64_t height, std::uint32_t rgb) {
  Bitmap bitmap{width, height, {}};
  for (std::int64_t i = 0; i < width * height; ++i) {
    bitmap.pixels.insert(bitmap.pixels.end(),
                         {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb), 255});
  }
  return bitmap;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply->atom;
}

std::uint32_t rootPixmap(const XServer& server, const char* property = "_XROOTPMAP_ID") {
  xcb_connection_t* c = server.connection();
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, server.root(), atom(c, property), XCB_ATOM_PIXMAP, 0, 1),
                             nullptr),
      &std::free);
  if (!reply || xcb_get_property_value_length(reply.get()) != 4) return 0;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// The root picture's pixel at a root position, as 0xRRGGBB.
std::optional<std::uint32_t> rootPixel(const XServer& server, int x, int y) {
  xcb_connection_t* c = server.connection();
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rootPixmap(server), static_cast<std::int16_t>(x),
                                        static_cast<std::int16_t>(y), 1, 1, ~0u),
                          nullptr),
      &std::free);
  if (!image) return std::nullopt;
  const std::uint8_t* data = xcb_get_image_data(image.get());
  return std::uint32_t{data[2]} << 16 | std::uint32_t{data[1]} << 8 | data[0];
}

const Rect kLeft{0, 0, 1920, 1080};
const Rect kRight{1920, 0, 1920, 1080};

TEST(X11Wallpapers, EachDisplayIsPaintedAndRecordedAndOthersKeepTheirs) {
  XServer server;
  {
    X11WindowSystem system(server.display());
    system.drawWallpapers({{"KADREL-LEFT", "/pictures/red.png", filled(4, 4, 0xFF0000), kLeft},
                           {"KADREL-RIGHT", "/pictures/green.png", filled(2, 1, 0x00FF00), kRight}});
    EXPECT_NE(rootPixmap(server), 0u);
    EXPECT_EQ(rootPixmap(server, "ESETROOT_PMAP_ID"), rootPixmap(server));
    EXPECT_EQ(rootPixel(server, 960, 540), 0xFF0000u);
    EXPECT_EQ(rootPixel(server, 2880, 540), 0x00FF00u);
    EXPECT_EQ(system.wallpaperFile("KADREL-LEFT"), "/pictures/red.png");

    // A fitted picture on the left only: centred, black margins, and the
    // right display keeps its picture and its record.
    system.drawWallpapers({{"KADREL-LEFT", "/pictures/blue.png", filled(16, 9, 0x0000FF), {480, 270, 960, 540}}});
    EXPECT_EQ(rootPixel(server, 960, 540), 0x0000FFu);
    EXPECT_EQ(rootPixel(server, 100, 100), 0x000000u);
    EXPECT_EQ(rootPixel(server, 2880, 540), 0x00FF00u);
    EXPECT_EQ(system.wallpaperFile("KADREL-LEFT"), "/pictures/blue.png");
    EXPECT_EQ(system.wallpaperFile("KADREL-RIGHT"), "/pictures/green.png");
    EXPECT_EQ(system.wallpaperFile("ELSEWHERE"), std::nullopt);
  }
  // The picture and its record outlive the application's connection.
  EXPECT_EQ(rootPixel(server, 2880, 540), 0x00FF00u);
  X11WindowSystem again(server.display());
  EXPECT_EQ(again.wallpaperFile("KADREL-RIGHT"), "/pictures/green.png");
}

TEST(X11Wallpapers, BadDrawingsChangeNothingAndAnotherProgramsPictureIsNotOurs) {
  XServer server;
  X11WindowSystem system(server.display());
  system.drawWallpapers({{"KADREL-LEFT", "/pictures/red.png", filled(1, 1, 0xFF0000), kLeft},
                         {"UNPLUGGED", "/pictures/gone.png", filled(1, 1, 0x00FF00), kRight}});
  const std::uint32_t shown = rootPixmap(server);
  EXPECT_EQ(rootPixel(server, 2880, 540), 0x000000u);  // nothing for a display that is not there
  EXPECT_EQ(system.wallpaperFile("UNPLUGGED"), std::nullopt);

  EXPECT_THROW(system.drawWallpapers({{"KADREL-RIGHT", "/p.png", filled(1, 1, 0xFFFFFF), kRight},
                                      {"KADREL-LEFT", "/q.png", Bitmap{2, 2, std::vector<std::uint8_t>(3)}, kLeft}}),
               std::invalid_argument);
  EXPECT_THROW(system.drawWallpapers({{"KADREL-LEFT", "/q.png", filled(1, 1, 0xFFFFFF), {0, 0, 0, 1080}}}),
               std::invalid_argument);
  EXPECT_EQ(rootPixmap(server), shown);
  EXPECT_EQ(rootPixel(server, 960, 540), 0xFF0000u);
  EXPECT_EQ(system.wallpaperFile("KADREL-LEFT"), "/pictures/red.png");

  // Another program sets its own root picture: our record no longer applies.
  xcb_connection_t* c = server.connection();
  const xcb_pixmap_t theirs = xcb_generate_id(c);
  xcb_create_pixmap(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root_depth, theirs, server.root(), 8, 8);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, server.root(), atom(c, "_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1,
                      &theirs);
  server.sync();
  EXPECT_EQ(system.wallpaperFile("KADREL-LEFT"), std::nullopt);
}

}  // namespace
}  // namespace kadrel::desktop::x11
