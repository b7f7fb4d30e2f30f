#pragma once
// When the displays last changed, as far as the application has looked. A
// change of monitors reaches the application at once, but the window manager
// moves its panels and publishes the new usable areas later (icewm most of a
// second later); a restore that began in between would scale windows into the
// old usable areas. So a restore begins only once the displays have stayed
// the same for kQuiet. Time comes from the caller, so nothing here waits.

#include <chrono>
#include <utility>
#include <vector>

#include <kadrel/Display.hpp>

namespace kadrel::desktop {

class DisplayChanges {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the displays stay the same before they count as settled.
  static constexpr std::chrono::milliseconds kQuiet{1000};
  // The longest a restore waits for that, so displays that keep changing
  // delay it but do not stop it.
  static constexpr std::chrono::milliseconds kLongest{4000};

  // The displays at start: no change.
  void start(std::vector<Display> displays) { displays_ = std::move(displays); }

  // Takes in the displays as they are at `now`; true when they differ from the
  // ones seen before, which makes `now` the last change.
  bool look(const std::vector<Display>& displays, Clock::time_point now);

  // How long from `now` until the displays count as settled; zero once they do.
  Clock::duration untilSettled(Clock::time_point now) const;

 private:
  std::vector<Display> displays_;
  Clock::time_point changedAt_{};  // the epoch: no change seen
};

}  // namespace kadrel::desktop
