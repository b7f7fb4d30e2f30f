/*
 * Interpolates a window frame between two rects with a cubic ease-out, clamping progress to [0, 1]
 * and refusing invalid rects or progress.
 */
#include "kadrel/WindowMotion.hpp"

#include <cmath>

namespace kadrel::WindowMotion {

std::optional<Rect> frame(const Rect& from, const Rect& to, double progress) {
  if (!from.valid() || !to.valid() || !std::isfinite(progress)) return std::nullopt;
  if (progress <= 0) return from;
  if (progress >= 1) return to;
  const double remaining = 1 - progress;
  // Progress 0.5 leaves 0.125 remaining, so eased is 0.875 and the frame is 87.5% of the way.
  const double eased = 1 - remaining * remaining * remaining;
  const auto between = [eased](double start, double end) { return start + (end - start) * eased; };
  const Rect result{between(from.x, to.x), between(from.y, to.y), between(from.width, to.width),
                    between(from.height, to.height)};
  if (!result.valid()) return std::nullopt;
  return result;
}

}  // namespace kadrel::WindowMotion
