#pragma once
// Pictures of windows through the Composite extension. Once the root's
// children are redirected (automatically: the server still draws the screen
// itself), each top-level frame keeps its own off-screen pixmap, so a covered
// window is captured with its own content, decorations included.
//
// Cost: redirection keeps one pixmap per mapped top-level window for as long
// as the connection lives, as any compositing manager does.

#include <cstdint>
#include <memory>
#include <optional>

#include <kadrel/Bitmap.hpp>

#include "x11/Connection.hpp"

namespace kadrel::desktop::x11 {

// Redirects the root's children; false when the server lacks Composite 0.2
// (pictures are then never available).
bool startCapturing(Connection& connection);

// The pixels of a window as the server gave them: 32 bits a pixel, rows
// without padding, in the server's byte order. Copies share the bytes.
struct WindowPixels {
  std::shared_ptr<const xcb_get_image_reply_t> image;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool hasAlpha = false;  // depth 32: premultiplied alpha in the top byte
  bool lsbFirst = true;
};

// The pixels of the frame holding client `window`. Nothing when they cannot
// be read: the window is unmapped (minimised) or gone, or the frame's pixel
// format is not 24- or 32-bit true colour.
std::optional<WindowPixels> capturePixels(Connection& connection, xcb_window_t window);

// The picture of `pixels`, shrunk so that its longer side is at most
// `longestSide`; nothing when `longestSide` is below 1 or the pixels are
// fewer than their size says. Pure: any thread may call it.
std::optional<Bitmap> pictureOf(const WindowPixels& pixels, std::int64_t longestSide);

// capturePixels, then pictureOf.
std::optional<Bitmap> capturePicture(Connection& connection, xcb_window_t window, std::int64_t longestSide);

}  // namespace kadrel::desktop::x11
