/*
 * Picks the wallpaper window of a display. A candidate must be on screen, have a trusted system
 * owner, sit at the desktop layer or one below it, and have a valid frame matching the display
 * within kFrameTolerance in position and size. Exactly one match is returned; no match or several
 * matches give nothing.
 */
#include "kadrel/DesktopWallpaperWindow.hpp"

#include <cmath>
#include <limits>

namespace kadrel::DesktopWallpaperWindow {
namespace {

bool within(double a, double b) { return std::fabs(a - b) <= kFrameTolerance; }

bool isDesktopLayer(std::int64_t layer, std::int64_t desktopLayer) {
  // The layer below the lowest one does not exist; no overflow to get there.
  return layer == desktopLayer ||
         (desktopLayer != std::numeric_limits<std::int64_t>::min() && layer == desktopLayer - 1);
}

bool matches(const Candidate& candidate, const Rect& display, std::int64_t desktopLayer) {
  const Rect& frame = candidate.frame;
  return candidate.onScreen && candidate.trustedSystemOwner && isDesktopLayer(candidate.layer, desktopLayer) &&
         frame.valid() && within(frame.x, display.x) && within(frame.y, display.y) &&
         within(frame.width, display.width) && within(frame.height, display.height);
}

}  // namespace

std::optional<std::uint32_t> select(const std::vector<Candidate>& candidates, const Rect& display,
                                    std::int64_t desktopLayer) {
  if (!display.valid()) return std::nullopt;
  std::optional<std::uint32_t> chosen;
  for (const Candidate& candidate : candidates) {
    if (!matches(candidate, display, desktopLayer)) continue;
    // A second match makes the choice ambiguous, so the search gives up.
    if (chosen) return std::nullopt;
    chosen = candidate.id;
  }
  return chosen;
}

}  // namespace kadrel::DesktopWallpaperWindow
