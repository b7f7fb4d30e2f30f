/*
 * Shrinks a monitor's edges by each strut block that overlaps it. Without struts it clips the
 * monitor to the work area instead. An empty result falls back to the whole monitor.
 */
#include "x11/UsableArea.hpp"

#include <algorithm>

namespace kadrel::desktop::x11 {
namespace {

double right(const Rect& rect) { return rect.x + rect.width; }
double bottom(const Rect& rect) { return rect.y + rect.height; }

// Whether the strut's reserved block overlaps the monitor (touching is not).
bool reaches(const Rect& block, const Rect& bounds) {
  // A strut of zero width, or one that only touches the monitor, has no area of overlap and is
  // ignored.
  return block.width > 0 && block.height > 0 && block.intersectionArea(bounds) > 0;
}

}  // namespace

Strut Strut::fromStrut(std::int64_t left, std::int64_t right, std::int64_t top, std::int64_t bottom,
                       std::int64_t screenWidth, std::int64_t screenHeight) {
  // The ranges run from 0 to size - 1 because ends are inclusive.
  return {{left, right, top, bottom, 0, screenHeight - 1, 0, screenHeight - 1, 0, screenWidth - 1, 0, screenWidth - 1}};
}

Rect usableArea(const Rect& bounds, std::int64_t screenWidth, std::int64_t screenHeight,
                const std::vector<Strut>& struts, const std::optional<Rect>& workArea) {
  if (struts.empty()) {
    if (!workArea) return bounds;
    const double left = std::max(bounds.x, workArea->x);
    const double top = std::max(bounds.y, workArea->y);
    const Rect clipped{left, top, std::min(right(bounds), right(*workArea)) - left,
                       std::min(bottom(bounds), bottom(*workArea)) - top};
    // A work area that does not overlap the monitor gives an invalid clip, and the whole monitor
    // is used.
    return clipped.valid() ? clipped : bounds;
  }

  double left = bounds.x;
  double top = bounds.y;
  double rightEdge = right(bounds);
  double bottomEdge = bottom(bounds);
  const auto w = static_cast<double>(screenWidth);
  const auto h = static_cast<double>(screenHeight);
  for (const Strut& strut : struts) {
    const auto& v = strut.values;
    // The ends are inclusive, so 0..1079 spans 1080 pixels.
    const auto span = [](std::int64_t start, std::int64_t end) { return static_cast<double>(end - start + 1); };
    const auto at = [](std::int64_t value) { return static_cast<double>(value); };
    // A left strut of 40 over y 0..1079 moves a monitor at x 0 to left = 40. A monitor at x 1920
    // does not intersect that block and keeps its edge.
    if (reaches({0, at(v[4]), at(v[0]), span(v[4], v[5])}, bounds)) left = std::max(left, at(v[0]));
    if (reaches({w - at(v[1]), at(v[6]), at(v[1]), span(v[6], v[7])}, bounds)) {
      rightEdge = std::min(rightEdge, w - at(v[1]));
    }
    if (reaches({at(v[8]), 0, span(v[8], v[9]), at(v[2])}, bounds)) top = std::max(top, at(v[2]));
    if (reaches({at(v[10]), h - at(v[3]), span(v[10], v[11]), at(v[3])}, bounds)) {
      bottomEdge = std::min(bottomEdge, h - at(v[3]));
    }
  }
  const Rect usable{left, top, rightEdge - left, bottomEdge - top};
  // Struts that meet or cross inside the monitor leave an invalid rectangle, so the whole monitor
  // is returned.
  return usable.valid() ? usable : bounds;
}

}  // namespace kadrel::desktop::x11
