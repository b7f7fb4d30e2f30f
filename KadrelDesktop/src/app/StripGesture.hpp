#pragma once
// The touchpad's part in the scene strip: two-finger scrolling (or a swipe
// gesture) read as a swipe along the strip. Each movement goes into
// `StripSwipe` as the fingers moved (`physicalDelta`, with the device's
// natural-scrolling setting); the gesture ends when the fingers leave the
// pad or, for a device that never says so, once it has paused for `pause`,
// and it is judged at its last movement. A swipe that StripSwipe counts
// moves one card: fingers moving left bring the next card in.

#include <kadrel/StripSwipe.hpp>

#include "windowing/Overlay.hpp"

namespace kadrel::desktop {

class StripGesture {
 public:
  // Longer than the gap between two scroll events of moving fingers.
  static constexpr double pause = 0.15;

  // Takes in a scroll or scroll-end event (others are ignored); gives the
  // cards to move: +1 (next), -1 (previous) or 0.
  int feed(const OverlayEvent& event);
  // Ends a gesture that has paused since its last movement for `pause` by
  // `now`; gives the cards to move as `feed` does.
  int idle(double now);
  // Whether a gesture is under way (the strip then checks `idle` later).
  bool tracking() const { return swipe_.tracking(); }

 private:
  int finish();

  StripSwipe swipe_;
  double last_ = 0;  // the time of the latest movement
};

}  // namespace kadrel::desktop
