#pragma once
// Pictures of windows through the Composite extension. Once the root's
// children are redirected (automatically: the server still draws the screen
// itself), each top-level frame keeps its own off-screen pixmap, so a covered
// window is captured with its own content, decorations included.
//
// Cost: redirection keeps one pixmap per mapped top-level window for as long
// as the connection lives, as any compositing manager does.

#include <cstdint>
#include <optional>

#include <kadrel/Bitmap.hpp>

#include "x11/Connection.hpp"

namespace kadrel::desktop::x11 {

// Redirects the root's children; false when the server lacks Composite 0.2
// (pictures are then never available).
bool startCapturing(Connection& connection);

// The picture of the frame holding client `window`, shrunk so that its longer
// side is at most `longestSide`. Nothing when it cannot be taken: the window
// is unmapped (minimised) or gone, `longestSide` is below 1, or the frame's
// pixel format is not 24- or 32-bit true colour.
std::optional<Bitmap> capturePicture(Connection& connection, xcb_window_t window, std::int64_t longestSide);

}  // namespace kadrel::desktop::x11
