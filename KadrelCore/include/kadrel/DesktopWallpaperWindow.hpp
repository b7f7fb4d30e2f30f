#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kadrel/Geometry.hpp"

// Picks the one window that draws the desktop picture on a display, from
// the windows the window server lists; answers only when that is
// unambiguous.
namespace kadrel::DesktopWallpaperWindow {

struct Candidate {
  std::uint32_t id = 0;  // the window server's window number
  Rect frame;            // in the coordinates of the display rectangle
  std::int64_t layer = 0;
  bool onScreen = false;
  bool trustedSystemOwner = false;  // established by the caller

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

// How far, in points, each of x, y, width and height may stray.
inline constexpr double kFrameTolerance = 1.0;

// The id of the one on-screen, trusted candidate at `desktopLayer` or the
// layer directly below whose valid frame matches `display`; nothing when the
// display is invalid or none or several candidates (duplicate ids included)
// qualify.
std::optional<std::uint32_t> select(const std::vector<Candidate>& candidates, const Rect& display,
                                    std::int64_t desktopLayer);

}  // namespace kadrel::DesktopWallpaperWindow
