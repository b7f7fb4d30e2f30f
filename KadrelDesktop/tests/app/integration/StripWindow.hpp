#pragma once
// The scene strip's window as another client sees it: found among the root
// window's children by its WM_CLASS instance, "kadrel-strip".

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include <kadrel/Geometry.hpp>

namespace kadrel::desktop::testing {

// The strip's frame in root pixels while it shows; nothing otherwise.
std::optional<Rect> shownStrip(xcb_connection_t* connection, xcb_window_t root);

// The colour 0xRRGGBB of the root window's pixel at (x, y).
std::uint32_t pixelAt(xcb_connection_t* connection, xcb_window_t root, int x, int y);

}  // namespace kadrel::desktop::testing
