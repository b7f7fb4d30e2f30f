/*
 * Looks at the scene strip from another X client: it walks the root window's direct children,
 * picks the first whose WM_CLASS begins with the strip's instance name, and reports that window's
 * geometry only while it is viewable. Separately it reads one pixel of the root window as
 * 0xRRGGBB. Every xcb reply is held in a Reply so it is freed on each return path.
 */
#include "StripWindow.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace kadrel::desktop::testing {
namespace {

// xcb allocates replies with malloc, so the owning pointer releases them with free rather than
// delete.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Thirteen bytes: the 12-character instance name plus its NUL. WM_CLASS holds the instance then
// the class, each NUL-terminated, so matching the NUL rejects a longer instance that merely begins
// with the same text.
constexpr std::string_view kInstance{"kadrel-strip\0", 13};

bool isStrip(xcb_connection_t* connection, xcb_window_t window) {
  Reply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 16), nullptr));
  // A window whose property cannot be read counts as not the strip.
  if (!wmClass) return false;
  const std::string_view value(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())));
  return value.starts_with(kInstance);
}

}  // namespace

std::optional<Rect> shownStrip(xcb_connection_t* connection, xcb_window_t root) {
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!tree) return std::nullopt;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  // Only the first matching child counts: if it is not viewable or its attributes or geometry
  // fail, the result is empty without looking at later children.
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    if (!isStrip(connection, children[i])) continue;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr));
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    // Geometry is relative to the parent, here the root, so these are root coordinates.
    return Rect{static_cast<double>(geometry->x), static_cast<double>(geometry->y),
                static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
  }
  return std::nullopt;
}

std::uint32_t pixelAt(xcb_connection_t* connection, xcb_window_t root, int x, int y) {
  Reply<xcb_get_image_reply_t> image(
      xcb_get_image_reply(connection,
                          xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x),
                                        static_cast<std::int16_t>(y), 1, 1, ~0U),
                          nullptr));
  // A missing reply or fewer than four bytes gives 0, the same as a black pixel.
  if (!image || xcb_get_image_data_length(image.get()) < 4) return 0;
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, xcb_get_image_data(image.get()), 4);
  // Drops the top byte and keeps the low 24 bits that the tests compare as 0xRRGGBB.
  return pixel & 0xffffff;
}

}  // namespace kadrel::desktop::testing
