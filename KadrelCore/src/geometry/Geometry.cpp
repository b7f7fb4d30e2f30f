#include "kadrel/Geometry.hpp"

#include <cmath>

namespace kadrel {
namespace {

// The origin along one axis of a span of `size` placed inside
// [boundsStart, boundsStart + boundsSize].
double clampedStart(double start, double size, double boundsStart, double boundsSize) {
  const double lo = start <= boundsStart ? boundsStart : start;
  const double hi = boundsStart + boundsSize - size;
  return hi < lo ? hi : lo;
}

// The length of the overlap of two spans; NaN and negative overlaps give 0.
double overlap(double start, double size, double otherStart, double otherSize) {
  const double end = start + size;
  const double otherEnd = otherStart + otherSize;
  const double right = otherEnd < end ? otherEnd : end;
  const double left = start <= otherStart ? otherStart : start;
  const double length = right - left;
  return length >= 0 ? length : 0;
}

}  // namespace

bool Rect::valid() const {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && width > 0 &&
         height > 0;
}

Rect Rect::clamped(const Rect& bounds) const {
  const double w = bounds.width < width ? bounds.width : width;
  const double h = bounds.height < height ? bounds.height : height;
  return Rect{clampedStart(x, w, bounds.x, bounds.width), clampedStart(y, h, bounds.y, bounds.height), w, h};
}

double Rect::intersectionArea(const Rect& other) const {
  return overlap(x, width, other.x, other.width) * overlap(y, height, other.y, other.height);
}

Rect Rect::fromAppKit(const Rect& rect, double primaryTop) {
  return Rect{rect.x, (primaryTop - rect.y) - rect.height, rect.width, rect.height};
}

}  // namespace kadrel
