/*
 * Converts a client window's geometry into its outer frame rectangle in global space, and converts
 * a wanted outer frame back into the move-resize values for the client.
 */
#include "x11/FrameGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace kadrel::desktop::x11 {

Rect outerFrame(const ClientGeometry& client, const FrameExtents& extents, RootPoint origin) {
  // Example: a client at 100,50 with border 1, left extent 4 and top extent 20 gives a frame
  // corner at 95,29 before the origin is subtracted.
  return {static_cast<double>(client.x - client.border - extents.left - origin.x),
          static_cast<double>(client.y - client.border - extents.top - origin.y),
          static_cast<double>(client.width + 2 * client.border + extents.left + extents.right),
          static_cast<double>(client.height + 2 * client.border + extents.top + extents.bottom)};
}

MoveResizeRequest moveResizeRequest(const Rect& frame, const FrameExtents& extents, std::int64_t border,
                                    RootPoint origin) {
  // X positions are 16-bit signed and sizes 16-bit unsigned; clamping first
  // also keeps the rounding defined for any finite input.
  const auto whole = [](double value) { return std::llround(std::clamp(value, -32768.0, 32767.0)); };
  const auto position = [](std::int64_t value) { return std::clamp<std::int64_t>(value, -32768, 32767); };
  const auto size = [](std::int64_t value) { return std::clamp<std::int64_t>(value, 1, 32767); };
  // Example: a frame width of 810, with left and right extents of 4 and border 1, gives a client
  // width of 800. A frame smaller than its decorations still asks for width 1.
  return {position(whole(frame.x) + origin.x), position(whole(frame.y) + origin.y),
          size(whole(frame.width) - extents.left - extents.right - 2 * border),
          size(whole(frame.height) - extents.top - extents.bottom - 2 * border)};
}

}  // namespace kadrel::desktop::x11
