// The desktop picture: painted per display into the shared root pixmap, kept
// after the application ends, and recorded so it can be read back.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <kadrel/WallpaperFailure.hpp>
#include <kadrel/testing/TemporaryDirectory.hpp>

#include "kadrel/desktop/testing/XServer.hpp"
#include "platform/Image.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::x11 {
namespace {

using testing::XServer;

// A PNG file of one colour in `folder`.
std::filesystem::path filled(const std::filesystem::path& folder, std::int64_t width, std::int64_t height,
                             std::uint32_t rgb) {
  // RGBA order, four bytes per pixel with alpha 255. A 3840x2160 picture makes 33,177,600 bytes.
  std::vector<std::uint8_t> pixels;
  for (std::int64_t i = 0; i < width * height; ++i) {
    pixels.insert(pixels.end(), {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                 static_cast<std::uint8_t>(rgb), 255});
  }
  // The name comes from the colour in decimal and the size, so 0xFF0000 at 2x1 becomes
  // "16711680-2x1.png". A second call with the same colour and size overwrites that file.
  const std::filesystem::path file =
      folder / (std::to_string(rgb) + "-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned.
  std::ofstream(file, std::ios::binary) << *image::encodePng(width, height, pixels);
  return file;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  // With only_if_exists 0, the atom is created if it does not exist yet; xcb replies are freed
  // with std::free.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply->atom;
}

// Reads one 32-bit PIXMAP item from the root window. Returns 0 when the property is absent, has
// another type or is not exactly 4 bytes.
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
  // A 1x1 Z-pixmap read from the current root pixmap with every plane (~0u); when there is no root
  // pixmap, the request fails and the reply is null.
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rootPixmap(server), static_cast<std::int16_t>(x),
                                        static_cast<std::int16_t>(y), 1, 1, ~0u),
                          nullptr),
      &std::free);
  if (!image) return std::nullopt;
  const std::uint8_t* data = xcb_get_image_data(image.get());
  // Takes bytes 0, 1 and 2 as blue, green and red: the bytes FF 00 00 give 0x0000FF.
  return std::uint32_t{data[2]} << 16 | std::uint32_t{data[1]} << 8 | data[0];
}

TEST(X11Wallpapers, EachDisplayIsPaintedAndRecordedAndOthersKeepTheirs) {
  XServer server;
  const kadrel::testing::TemporaryDirectory folder;
  // Twice the display's size: read at half size while decoding.
  const std::filesystem::path red = filled(folder.path(), 3840, 2160, 0xFF0000);
  const std::filesystem::path green = filled(folder.path(), 2, 1, 0x00FF00);
  const std::filesystem::path blue = filled(folder.path(), 4, 4, 0x0000FF);
  {
    X11WindowSystem system(server.display());
    // The probes at 960 and 2880 are the centres of two 1920x1080 displays side by side; the 2x1
    // green file is stretched over the right one.
    system.drawWallpapers({{"KADREL-LEFT", red, {}}, {"KADREL-RIGHT", green, {}}});
    EXPECT_NE(rootPixmap(server), 0u);
    // Both root properties must name the one pixmap that was painted.
    EXPECT_EQ(rootPixmap(server, "ESETROOT_PMAP_ID"), rootPixmap(server));
    EXPECT_EQ(rootPixel(server, 960, 540), 0xFF0000u);
    EXPECT_EQ(rootPixel(server, 2880, 540), 0x00FF00u);
    EXPECT_EQ(system.wallpaperFile("KADREL-LEFT"), red);

    // A square picture fitted on the left only: centred, the fill colour
    // around it, and the right display keeps its picture and its record.
    const WallpaperOptions fitted{3, false, std::vector<double>{1, 1, 0, 1}};
    // (100,100) lies outside a centred square, which is at most as wide as the display is tall.
    // There the fill {1,1,0,1} shows as 0xFFFF00.
    system.drawWallpapers({{"KADREL-LEFT", blue, fitted}});
    EXPECT_EQ(rootPixel(server, 960, 540), 0x0000FFu);
    EXPECT_EQ(rootPixel(server, 100, 100), 0xFFFF00u);
    EXPECT_EQ(rootPixel(server, 2880, 540), 0x00FF00u);
    EXPECT_EQ(system.wallpaperFile("KADREL-LEFT"), blue);
    EXPECT_EQ(system.wallpaperFile("KADREL-RIGHT"), green);
    // A name that was never drawn has no record.
    EXPECT_EQ(system.wallpaperFile("ELSEWHERE"), std::nullopt);
  }
  // The picture and its record outlive the application's connection.
  EXPECT_EQ(rootPixel(server, 2880, 540), 0x00FF00u);
  // A fresh instance on the same display reports the earlier record.
  X11WindowSystem again(server.display());
  EXPECT_EQ(again.wallpaperFile("KADREL-RIGHT"), green);
}

TEST(X11Wallpapers, BadDrawingsChangeNothingAndAnotherProgramsPictureIsNotOurs) {
  XServer server;
  const kadrel::testing::TemporaryDirectory folder;
  const std::filesystem::path red = filled(folder.path(), 1, 1, 0xFF0000);
  const std::filesystem::path white = filled(folder.path(), 1, 1, 0xFFFFFF);
  // A file with a .png name but text content.
  std::ofstream(folder.path() / "text.png") << "not a picture";
  X11WindowSystem system(server.display());
  // UNPLUGGED names no display: this call does not throw, and nothing is recorded for it.
  system.drawWallpapers({{"KADREL-LEFT", red, {}}, {"UNPLUGGED", folder.path() / "gone.png", {}}});
  // Kept to show that the failed drawings below replace nothing.
  const std::uint32_t shown = rootPixmap(server);
  EXPECT_EQ(rootPixel(server, 2880, 540), 0x000000u);  // nothing for a display that is not there
  EXPECT_EQ(system.wallpaperFile("UNPLUGGED"), std::nullopt);

  // An undecodable file, a missing file, and options holding 7. Each follows a valid right-hand
  // drawing in the same call. A missing file fails here, unlike for UNPLUGGED above.
  for (const WallpaperDrawing& bad : {WallpaperDrawing{"KADREL-LEFT", folder.path() / "text.png", {}},
                                      WallpaperDrawing{"KADREL-LEFT", folder.path() / "gone.png", {}},
                                      WallpaperDrawing{"KADREL-LEFT", white, WallpaperOptions{7, {}, {}}}}) {
    // Streaming bad.file names the failing case in the test output.
    EXPECT_THROW(system.drawWallpapers({{"KADREL-RIGHT", white, {}}, bad}), WallpaperFailure) << bad.file;
  }
  EXPECT_EQ(rootPixmap(server), shown);
  EXPECT_EQ(rootPixel(server, 960, 540), 0xFF0000u);
  EXPECT_EQ(system.wallpaperFile("KADREL-LEFT"), red);

  // Another program sets its own root picture: our record no longer applies.
  xcb_connection_t* c = server.connection();
  const xcb_pixmap_t theirs = xcb_generate_id(c);
  // An 8x8 pixmap at the root depth, which the next step publishes as another program would.
  xcb_create_pixmap(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root_depth, theirs, server.root(), 8, 8);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, server.root(), atom(c, "_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1,
                      &theirs);
  // The requests on this connection must be processed before `system` reads the property on its
  // own connection.
  server.sync();
  EXPECT_EQ(system.wallpaperFile("KADREL-LEFT"), std::nullopt);
}

}  // namespace
}  // namespace kadrel::desktop::x11
