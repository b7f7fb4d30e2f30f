/*
 * Builds the shared root picture from the displays' wallpapers. prepareWallpapers pairs each
 * drawing with its display's bounds and prepares its image without any X call. paintWallpapers
 * opens its own connection and starts a screen-sized pixmap from the current root picture, or from
 * black. It fills each display's area with its fill colour, draws the resampled picture clipped to
 * display and screen, and publishes the pixmap as the root background, in both root-pixmap
 * properties and in the record. recordedWallpaper answers from that record only while the pixmap
 * it names is still the one shown.
 */
#include "x11/Wallpapers.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/PremultipliedAlpha.hpp"
#include "x11/PictureScaling.hpp"
#include "x11/WallpaperImage.hpp"
#include "x11/WallpaperRecord.hpp"

namespace kadrel::desktop::x11 {
namespace {

// A rectangle in root pixels held in 64 bits, so x + width is computed before any narrowing to X's
// 16-bit fields.
struct Box {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};

// Gives the overlap, with size 0 when the boxes are apart. Example: {0,0,100,100} and
// {50,-20,100,40} give left 50, top 0, right 100 and bottom 20, so {50,0,50,20}.
Box intersect(const Box& a, const Box& b) {
  const std::int64_t left = std::max(a.x, b.x);
  const std::int64_t top = std::max(a.y, b.y);
  const std::int64_t right = std::min(a.x + a.width, b.x + b.width);
  const std::int64_t bottom = std::min(a.y + a.height, b.y + b.height);
  return {left, top, std::max<std::int64_t>(0, right - left), std::max<std::int64_t>(0, bottom - top)};
}

// A global rectangle in whole root pixels; sizes at least 1.
Box rootBox(const Rect& rect, RootPoint origin) {
  // Far beyond any screen, and small enough that the arithmetic stays exact.
  const auto whole = [](double value) { return std::llround(std::clamp(value, -1e7, 1e7)); };
  // Both edges are rounded and the size is their difference, so neighbouring rectangles meet
  // without gap or overlap. Example: x 10.4, width 0.2 and origin 100 give x 110 and a right edge
  // of 11 + 100, so width 1; a width of 0 is also raised to 1.
  const std::int64_t x = whole(rect.x) + origin.x;
  const std::int64_t y = whole(rect.y) + origin.y;
  return {x, y, std::max<std::int64_t>(1, whole(rect.x + rect.width) + origin.x - x),
          std::max<std::int64_t>(1, whole(rect.y + rect.height) + origin.y - y)};
}

// Reads a PIXMAP-typed root property and takes its first value; an absent or empty property gives
// XCB_NONE.
xcb_pixmap_t rootPixmap(Connection& connection, xcb_atom_t property) {
  const std::vector<std::uint32_t> values =
      cardinals(connection.property(connection.requestProperty(connection.root(), property, XCB_ATOM_PIXMAP)).get());
  return values.empty() ? XCB_NONE : values.front();
}

// The record is read from the root's UTF8_STRING property and decoded line by line, so damaged
// lines drop out on their own.
WallpaperRecord readRecord(Connection& connection) {
  return decodeWallpaperRecord(
      bytes(connection
                .property(connection.requestProperty(connection.root(), connection.atoms().wallpapers,
                                                     connection.atoms().utf8String, 1 << 20))
                .get()));
}

// Waits for the checked request's answer. An X error becomes std::system_error naming `what` and
// the X error code, and a broken connection throws through throwIfBroken.
void throwIfFailed(Connection& connection, xcb_void_cookie_t cookie, const char* what) {
  if (Reply<xcb_generic_error_t> error(xcb_request_check(connection.get(), cookie)); error) {
    throw std::system_error(std::make_error_code(std::errc::not_enough_memory),
                            std::string(what) + " failed with X error " + std::to_string(error->error_code));
  }
  connection.throwIfBroken();
}

// Sends `pixels` (0xXXRRGGBB words in the server's byte order) to `box` of
// the pixmap in bands that fit the server's request limit.
void putPixels(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, std::uint8_t depth, const Box& box,
               const std::vector<std::uint8_t>& pixels) {
  const std::size_t rowBytes = static_cast<std::size_t>(box.width) * 4;
  // Request lengths are counted in 4-byte units, and 64 bytes are kept back for the PutImage
  // header. Example: a maximum of 262143 units gives 1048508 bytes, and a 1920-pixel row of 7680
  // bytes then gives bands of 136 rows.
  const std::size_t limit = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
  // A band holds at least one row.
  const std::int64_t band = std::max<std::int64_t>(1, static_cast<std::int64_t>(limit / rowBytes));
  for (std::int64_t row = 0; row < box.height; row += band) {
    const std::int64_t rows = std::min(band, box.height - row);
    // Each band goes to its own row offset in the pixmap and reads the matching rows of `pixels`,
    // which hold `box` row by row without padding.
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(box.width),
                  static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(box.x),
                  static_cast<std::int16_t>(box.y + row), 0, depth, static_cast<std::uint32_t>(rowBytes * rows),
                  pixels.data() + rowBytes * static_cast<std::size_t>(row));
  }
}

}  // namespace

std::unique_ptr<X11Wallpapers> prepareWallpapers(const std::vector<WallpaperDrawing>& drawings,
                                                 const std::vector<Display>& displays) {
  auto prepared = std::make_unique<X11Wallpapers>();
  for (const WallpaperDrawing& drawing : drawings) {
    const auto display =
        std::find_if(displays.begin(), displays.end(), [&](const Display& d) { return d.id == drawing.displayID; });
    // A drawing whose display is not among `displays` is never prepared, so paintWallpapers never
    // sees it.
    if (display == displays.end()) continue;
    prepared->drawings.emplace_back(drawing, prepareWallpaper(drawing.file, drawing.options, display->bounds));
  }
  return prepared;
}

void paintWallpapers(Connection& connection, const DisplayLayout& layout, const X11Wallpapers& prepared) {
  // A connection of its own: closing it in RetainPermanent mode keeps the
  // pixmap and nothing else of ours.
  Connection painter(connection.displayName());
  xcb_connection_t* c = painter.get();
  const xcb_screen_t& screen = painter.screen();
  const std::uint8_t depth = screen.root_depth;
  bool supported = false;
  // Only the pixmap format of the root depth counts here: it needs 32 bits per pixel, because the
  // pixel words below are four bytes each.
  for (auto formats = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == depth) supported = formats.data->bits_per_pixel == 32 && (depth == 24 || depth == 32);
  }
  if (!supported) {
    throw std::system_error(std::make_error_code(std::errc::not_supported),
                            "the root window's pixel format is not 24- or 32-bit true colour");
  }
  // The server's image byte order decides how each pixel's four bytes are laid out below.
  const bool lsbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  const Box screenBox{0, 0, screen.width_in_pixels, screen.height_in_pixels};
  const xcb_window_t root = painter.root();

  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  // Created checked, so a refusal by the server throws here instead of failing later.
  throwIfFailed(painter,
                xcb_create_pixmap_checked(c, depth, pixmap, root, screen.width_in_pixels, screen.height_in_pixels),
                "creating the root picture");
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const std::uint32_t black = screen.black_pixel;
  // The GC starts with the screen's black pixel, which is used for the fill when nothing can be
  // copied.
  xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &black);

  // Start from the picture shown now, so other displays keep theirs.
  const xcb_pixmap_t previous = rootPixmap(painter, painter.atoms().rootPixmap);
  // Read before it is replaced below; later, a match with the _XROOTPMAP_ID value decides whether
  // the old pixmap's client is killed.
  const xcb_pixmap_t previousEsetroot = rootPixmap(painter, painter.atoms().esetrootPixmap);
  bool copied = false;
  if (previous != XCB_NONE) {
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, previous), nullptr));
    // The old picture is copied only when its size and depth equal the screen's, because CopyArea
    // needs matching depth; in every other case the pixmap is filled with black.
    if (geometry && geometry->width == screen.width_in_pixels && geometry->height == screen.height_in_pixels &&
        geometry->depth == depth) {
      xcb_copy_area(c, previous, pixmap, gc, 0, 0, 0, 0, screen.width_in_pixels, screen.height_in_pixels);
      copied = true;
    }
  }
  if (!copied) {
    const xcb_rectangle_t whole{0, 0, screen.width_in_pixels, screen.height_in_pixels};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &whole);
  }

  // Entries for displays not repainted now stay in the record, so it keeps naming the files still
  // shown from the copied picture.
  WallpaperRecord record = readRecord(painter);
  // A record about someone else's picture says nothing about the new one.
  if (record.pixmap != previous) record.files.clear();

  for (const auto& entry : prepared.drawings) {
    // Named apart, not bound: clang 14 captures no structured binding.
    const WallpaperDrawing& drawing = entry.first;
    const PreparedWallpaper& wallpaper = entry.second;
    const auto display = std::find_if(layout.displays.begin(), layout.displays.end(),
                                      [&](const Display& d) { return d.id == drawing.displayID; });
    if (display == layout.displays.end()) continue;
    // These are the picture's placement, the display's area limited to the screen, and their
    // overlap; only the overlap is drawn.
    const Box destination = rootBox(wallpaper.destination, layout.origin);
    const Box area = intersect(rootBox(display->bounds, layout.origin), screenBox);
    const Box clip = intersect(destination, area);
    // The file is recorded even when none of the picture lands on screen.
    record.files[drawing.displayID] = drawing.file;
    // What the picture leaves uncovered (a fitted picture's margins) shows the fill colour.
    const xcb_rectangle_t margins{static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                                  static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height)};
    // The display's whole area is filled first and the picture drawn over it, so only the
    // uncovered parts keep the fill.
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &wallpaper.fill);
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &margins);
    // A picture wholly off screen leaves its display with just the fill.
    if (clip.width == 0 || clip.height == 0) continue;

    // Resamples to the full destination size but computes only the clipped part, given in
    // destination coordinates. Example: a destination at x -100 with the clip at x 0 asks for
    // columns from 100 on.
    const Bitmap part = resample(wallpaper.image, {destination.width, destination.height},
                                 {clip.x - destination.x, clip.y - destination.y, clip.width, clip.height});
    std::vector<std::uint8_t> words(part.pixels.size());
    for (std::size_t i = 0; i < part.pixels.size(); i += 4) {
      // Drawn over black: the desktop has nothing behind it.
      const std::uint8_t alpha = part.pixels[i + 3];
      const auto over = [&](std::uint8_t value) { return kadrel::image::premultiplied(value, alpha); };
      const std::uint8_t r = over(part.pixels[i]), g = over(part.pixels[i + 1]), b = over(part.pixels[i + 2]);
      // Each pixel becomes the word 0xFFRRGGBB: least-significant-first order stores it as B, G,
      // R, 0xFF, and the other order as 0xFF, R, G, B.
      if (lsbFirst) {
        words[i] = b, words[i + 1] = g, words[i + 2] = r, words[i + 3] = 0xFF;
      } else {
        words[i] = 0xFF, words[i + 1] = r, words[i + 2] = g, words[i + 3] = b;
      }
    }
    putPixels(c, pixmap, gc, depth, clip, words);
  }
  xcb_free_gc(c, gc);

  // The pixmap becomes the root's background, and ClearArea with zero width and height repaints
  // the whole root with it.
  xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_clear_area(c, 0, root, 0, 0, 0, 0);
  // Both properties name the new pixmap, for programs that read either one.
  for (xcb_atom_t property : {painter.atoms().rootPixmap, painter.atoms().esetrootPixmap}) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, property, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  }
  // Tying the record to the new pixmap makes recordedWallpaper and the next paint accept it.
  record.pixmap = pixmap;
  const std::string text = encodeWallpaperRecord(record);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, painter.atoms().wallpapers, painter.atoms().utf8String, 8,
                      static_cast<std::uint32_t>(text.size()), text.data());
  // Sent after the new pixmap is published in the background and in both properties.
  if (previous != XCB_NONE && previous == previousEsetroot) xcb_kill_client(c, previous);
  // Set before the connection closes, so the server keeps the pixmap once the painter is gone.
  xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  // Everything handled before the connection closes, so readers on other
  // connections see the new picture and record from now on.
  painter.sync();
}

std::optional<std::filesystem::path> recordedWallpaper(Connection& connection, const std::string& displayID) {
  const WallpaperRecord record = readRecord(connection);
  // A record with no pixmap, or whose pixmap is no longer the shown root picture, answers nothing.
  if (record.pixmap == XCB_NONE || record.pixmap != rootPixmap(connection, connection.atoms().rootPixmap)) {
    return std::nullopt;
  }
  const auto file = record.files.find(displayID);
  if (file == record.files.end()) return std::nullopt;
  return file->second;
}

}  // namespace kadrel::desktop::x11
