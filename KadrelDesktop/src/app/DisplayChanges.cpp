/*
 * Compares each reported display list with the last one seen and stamps the time of any
 * difference. untilSettled() then reports how much of kQuiet remains after that stamp.
 */
#include "app/DisplayChanges.hpp"

#include <algorithm>

namespace kadrel::desktop {

bool DisplayChanges::look(const std::vector<Display>& displays, Clock::time_point now) {
  if (displays == displays_) return false;
  displays_ = displays;
  changedAt_ = now;
  return true;
}

DisplayChanges::Clock::duration DisplayChanges::untilSettled(Clock::time_point now) const {
  if (changedAt_ == Clock::time_point{}) return Clock::duration::zero();
  // A change at t with now at t+300ms leaves 700ms; at any time after t+1000ms, max clamps the
  // result to zero.
  return std::max(Clock::duration::zero(), changedAt_ + kQuiet - now);
}

}  // namespace kadrel::desktop
