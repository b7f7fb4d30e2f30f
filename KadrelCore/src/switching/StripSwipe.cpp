/*
 * Judges a horizontal swipe from offset samples. update records position, extremes and the latest
 * step's velocity, and it locks an axis once the offset reaches axisLockDistance. finish decides
 * and always resets. A non-finite sample resets tracking.
 */
#include "kadrel/StripSwipe.hpp"

#include <algorithm>
#include <cmath>

namespace kadrel {

void StripSwipe::update(double x, double y, double time) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(time)) {
    reset();
    return;
  }
  if (!tracking_) {
    tracking_ = true;
    lastTime_ = time;
  }
  if (x != x_) {
    movementTime_ = time;
    const double elapsed = time - lastTime_;
    // Velocity comes from the last step only, and it is zero when that step took longer than
    // velocitySampleWindow; an unchanged x keeps the old velocity.
    velocityX_ = elapsed > 0 && elapsed < velocitySampleWindow ? (x - x_) / elapsed : 0;
  }
  x_ = x;
  y_ = y;
  minX_ = std::min(minX_, x);
  maxX_ = std::max(maxX_, x);
  lastTime_ = time;
  if (axis_ == Axis::undecided && std::sqrt(x * x + y * y) >= axisLockDistance) {
    if (std::abs(x) >= horizontalDominance * std::abs(y)) {
      axis_ = Axis::horizontal;
      initialDirection_ = x < 0 ? -1 : 1;
    } else {
      axis_ = Axis::vertical;
    }
  }
}

bool StripSwipe::finish(bool towardLeft, double time) {
  bool counts = false;
  if (tracking_ && axis_ == Axis::horizontal) {
    const double sign = towardLeft ? -1 : 1;
    const double travel = sign * x_;
    const double furthest = towardLeft ? -minX_ : maxX_;
    const double velocity = time - movementTime_ <= velocityFreshness ? sign * velocityX_ : 0;
    // Counts only a swipe that started toward the requested side and was not pulled back too far,
    // then commits by distance or by speed.
    counts = initialDirection_ == sign && travel >= minimumTravel && furthest - travel < maximumPullBack &&
             velocity > reverseVelocityLimit && (travel >= commitTravel || velocity >= commitVelocity);
  }
  reset();
  return counts;
}

}  // namespace kadrel
