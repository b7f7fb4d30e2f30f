#pragma once
// Where a managed window's outer frame lies, and what to ask the window
// manager for so that it lands somewhere, from the client window's geometry
// and the decorations the manager reports (_NET_FRAME_EXTENTS). Pure
// arithmetic, no X calls.

#include <cstdint>

#include <kadrel/Geometry.hpp>

namespace kadrel::desktop::x11 {

// A point in root-window pixels.
struct RootPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;

  friend bool operator==(const RootPoint&, const RootPoint&) = default;
};

// The decorations' widths around the client window.
struct FrameExtents {
  std::int64_t left = 0;
  std::int64_t right = 0;
  std::int64_t top = 0;
  std::int64_t bottom = 0;

  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// The client window as the server reports it: the root position of its
// inside top-left corner (translate_coordinates of 0,0), its inside size and
// its own border width.
struct ClientGeometry {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t border = 0;

  friend bool operator==(const ClientGeometry&, const ClientGeometry&) = default;
};

// The outer frame (client, its border and the decorations) in the global
// space whose origin is `origin` in root pixels.
Rect outerFrame(const ClientGeometry& client, const FrameExtents& extents, RootPoint origin);

// The _NET_MOVERESIZE_WINDOW values that put the outer frame at `frame`
// under north-west gravity: x and y are the frame's root position (rounded to
// whole pixels), width and height the client's inside size, at least 1. Values
// are clamped to what the protocol can carry; `frame` must be finite.
struct MoveResizeRequest {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const MoveResizeRequest&, const MoveResizeRequest&) = default;
};
MoveResizeRequest moveResizeRequest(const Rect& frame, const FrameExtents& extents, std::int64_t border,
                                    RootPoint origin);

}  // namespace kadrel::desktop::x11
