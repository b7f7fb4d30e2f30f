/*
 * Captures window contents through Composite. startCapturing redirects the root's children once.
 * capturePixels checks that the client is mapped and not minimised, walks up to its top-level
 * frame, names the frame's off-screen pixmap and reads it with GetImage. pictureOf turns those raw
 * words into straight-alpha RGBA and scales them down without any X call, and capturePicture
 * chains the two.
 */
#include "x11/WindowPicture.hpp"

#include <xcb/composite.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <utility>

#include "platform/PremultipliedAlpha.hpp"
#include "x11/PictureScaling.hpp"

namespace kadrel::desktop::x11 {
namespace {

// The top-level ancestor of `window` (the manager's frame), or nothing when
// the window has gone.
std::optional<xcb_window_t> topLevel(Connection& connection, xcb_window_t window) {
  xcb_connection_t* c = connection.get();
  // The walk is bounded at 64 levels, and a deeper chain yields nothing; each level costs one
  // QueryTree round trip.
  for (int depth = 0; depth < 64; ++depth) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree) return std::nullopt;
    // The window whose parent is the root, or which has no parent, is the frame.
    if (tree->parent == connection.root() || tree->parent == XCB_NONE) return window;
    window = tree->parent;
  }
  return std::nullopt;
}

// Searches the visuals of every depth of the screen for `id`; gives nullptr when absent.
const xcb_visualtype_t* findVisual(const xcb_screen_t& screen, xcb_visualid_t id) {
  for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0; xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == id) return visuals.data;
    }
  }
  return nullptr;
}

// Gives the bits per pixel the server uses for `depth`, or 0 when that depth has no pixmap format.
std::uint8_t bitsPerPixel(xcb_connection_t* c, std::uint8_t depth) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == depth) return formats.data->bits_per_pixel;
  }
  return 0;
}

// Pixels of a 32-bit-per-pixel image in the usual 0xAARRGGBB layout, as RGBA.
std::optional<Bitmap> toBitmap(const xcb_get_image_reply_t* image, std::int64_t width, std::int64_t height,
                               bool hasAlpha, bool lsbFirst) {
  const auto size = static_cast<std::size_t>(width * height * 4);
  // Refuses an image whose data is shorter than width × height × 4 bytes.
  if (static_cast<std::size_t>(xcb_get_image_data_length(image)) < size) return std::nullopt;
  const std::uint8_t* in = xcb_get_image_data(image);
  Bitmap bitmap{width, height, std::vector<std::uint8_t>(size)};
  for (std::size_t i = 0; i < size; i += 4) {
    // Example: in least-significant-first order the bytes 0x10 0x20 0x30 0x80 make 0x80302010,
    // giving alpha 0x80, red 0x30, green 0x20 and blue 0x10.
    const std::uint32_t pixel = lsbFirst ? (in[i] | in[i + 1] << 8 | in[i + 2] << 16 | std::uint32_t{in[i + 3]} << 24)
                                         : (std::uint32_t{in[i]} << 24 | in[i + 1] << 16 | in[i + 2] << 8 | in[i + 3]);
    // ARGB windows hold premultiplied colour; bitmaps do not. Opaque ones
    // (most) skip the division.
    const auto alpha = hasAlpha ? static_cast<std::uint8_t>(pixel >> 24) : std::uint8_t{0xFF};
    // Without alpha the top byte is ignored, the channels pass through unchanged, and the pixel is
    // opaque.
    const auto colour = [&](std::uint32_t value) {
      const auto channel = static_cast<std::uint8_t>(value);
      return hasAlpha ? kadrel::image::straight(channel, alpha) : channel;
    };
    bitmap.pixels[i] = colour(pixel >> 16);
    bitmap.pixels[i + 1] = colour(pixel >> 8);
    bitmap.pixels[i + 2] = colour(pixel);
    bitmap.pixels[i + 3] = alpha;
  }
  return bitmap;
}

}  // namespace

bool startCapturing(Connection& connection) {
  xcb_connection_t* c = connection.get();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_composite_id);
  // Without Composite nothing is redirected and the caller gets false.
  if (extension == nullptr || extension->present == 0) return false;
  Reply<xcb_composite_query_version_reply_t> version(
      xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
  // Version 0.4 is asked for, and any answer from 0.2 up is accepted, 0.2 being the version that
  // brings NameWindowPixmap.
  if (!version || (version->major_version == 0 && version->minor_version < 2)) return false;
  // With automatic redirection the server keeps drawing the screen from the off-screen pixmaps.
  xcb_composite_redirect_subwindows(c, connection.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  return true;
}

std::optional<WindowPixels> capturePixels(Connection& connection, xcb_window_t window) {
  xcb_connection_t* c = connection.get();
  // A minimised window's frame may still be on screen for a moment (the
  // manager animates it away); its picture would be a sliver of title bar.
  const xcb_ewmh_connection_t& ewmh = connection.ewmh();
  // All three requests go out before any reply is read, so these checks cost one round trip.
  const auto netState = connection.requestProperty(window, ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 64);
  const auto wmState = connection.requestProperty(window, connection.atoms().wmState, connection.atoms().wmState, 1);
  const auto clientAttributes = xcb_get_window_attributes(c, window);
  const std::vector<std::uint32_t> states = cardinals(connection.property(netState).get());
  const std::vector<std::uint32_t> icccm = cardinals(connection.property(wmState).get());
  Reply<xcb_get_window_attributes_reply_t> client(xcb_get_window_attributes_reply(c, clientAttributes, nullptr));
  // A client that is unmapped, carries _NET_WM_STATE_HIDDEN or is ICCCM Iconic yields nothing.
  if (!client || client->map_state != XCB_MAP_STATE_VIEWABLE ||
      std::find(states.begin(), states.end(), ewmh._NET_WM_STATE_HIDDEN) != states.end() ||
      (!icccm.empty() && icccm.front() == XCB_ICCCM_WM_STATE_ICONIC)) {
    return std::nullopt;
  }
  const auto frame = topLevel(connection, window);
  if (!frame) return std::nullopt;

  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *frame), nullptr));
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  const xcb_visualtype_t* visual = findVisual(connection.screen(), attributes->visual);
  // Only true colour with 8-bit channels at masks 0xFF0000, 0xFF00 and 0xFF matches the byte
  // layout toBitmap reads.
  if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
    return std::nullopt;
  }

  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  // Checked, so a frame that is not redirected fails here.
  if (Reply<xcb_generic_error_t> error(
          xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, *frame, pixmap)));
      error) {
    return std::nullopt;  // not redirected, or unmapped meanwhile
  }
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
  std::optional<WindowPixels> pixels;
  // The pixmap needs depth 24 or 32 at 32 bits per pixel, the layout toBitmap reads; depth 32
  // marks premultiplied alpha.
  if (geometry && geometry->width > 0 && geometry->height > 0 && bitsPerPixel(c, geometry->depth) == 32 &&
      (geometry->depth == 24 || geometry->depth == 32)) {
    // A plane mask of ~0u reads every plane.
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, geometry->width, geometry->height, ~0u), nullptr));
    if (image) {
      pixels = WindowPixels{std::shared_ptr<const xcb_get_image_reply_t>(std::move(image)), geometry->width,
                            geometry->height, geometry->depth == 32,
                            xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST};
    }
  }
  // Freed whether or not the image was read, since the reply already holds the pixels.
  xcb_free_pixmap(c, pixmap);
  return pixels;
}

std::optional<Bitmap> pictureOf(const WindowPixels& pixels, std::int64_t longestSide) {
  if (longestSide < 1 || !pixels.image) return std::nullopt;
  // pictureSize gives the shrunk size; when it gives none, so does this.
  const auto size = pictureSize(pixels.width, pixels.height, longestSide);
  if (!size) return std::nullopt;
  std::optional<Bitmap> picture =
      toBitmap(pixels.image.get(), pixels.width, pixels.height, pixels.hasAlpha, pixels.lsbFirst);
  // A picture already at the wanted size is returned without resampling.
  if (!picture || (size->width == picture->width && size->height == picture->height)) return picture;
  return resample(*picture, *size);
}

std::optional<Bitmap> capturePicture(Connection& connection, xcb_window_t window, std::int64_t longestSide) {
  // Checked first, so a useless size costs no server round trips.
  if (longestSide < 1) return std::nullopt;
  const std::optional<WindowPixels> pixels = capturePixels(connection, window);
  if (!pixels) return std::nullopt;
  return pictureOf(*pixels, longestSide);
}

}  // namespace kadrel::desktop::x11
