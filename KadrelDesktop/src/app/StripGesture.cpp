/*
 * Feeds scroll deltas into a StripSwipe and judges the swipe in three cases: when the fingers
 * lift, when a new movement follows a pause, or when idle finds the pause has run out.
 */
#include "app/StripGesture.hpp"

namespace kadrel::desktop {

int StripGesture::feed(const OverlayEvent& event) {
  switch (event.kind) {
    case OverlayEvent::scroll: {
      // A pause long enough ended the gesture before this movement.
      const int moved = swipe_.tracking() && event.time - last_ >= pause ? finish() : 0;
      swipe_.add(StripSwipe::physicalDelta(event.dx, event.inverted),
                 StripSwipe::physicalDelta(event.dy, event.inverted), event.time);
      last_ = event.time;
      return moved;
    }
    case OverlayEvent::scrollEnd: return swipe_.tracking() ? finish() : 0;
    default: return 0;
  }
}

int StripGesture::idle(double now) {
  if (!swipe_.tracking() || now - last_ < pause) return 0;
  return finish();
}

int StripGesture::finish() {
  // The swipe is judged toward the right on the original and toward the left on a copy, so each
  // judgement starts from the same recorded movements.
  StripSwipe towardRight = swipe_;
  if (swipe_.finish(true, last_)) return 1;
  return towardRight.finish(false, last_) ? -1 : 0;
}

}  // namespace kadrel::desktop
