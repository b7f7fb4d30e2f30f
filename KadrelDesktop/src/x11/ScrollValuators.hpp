#pragma once
// Smooth scrolling as XInput 2 reports it: a device's scroll valuators hold
// running totals, so each motion's values become the movement since that
// device's previous motion. One increment (a wheel click's worth) counts as
// 15 pixels, libinput's touchpad scale. Pure: the X side reads the devices'
// scroll classes and the motions' values.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "windowing/Overlay.hpp"

namespace kadrel::desktop::x11 {

class ScrollValuators {
 public:
  static constexpr double pixelsPerIncrement = 15;

  struct Axis {
    std::uint16_t number = 0;  // the valuator
    bool horizontal = false;
    double increment = 0;  // the value of one wheel click; 0 or less is taken as 1
  };

  // The scroll axes of device `source` (its scroll classes) and whether it
  // scrolls naturally; forgets the totals read before.
  void describe(std::uint16_t source, std::vector<Axis> axes, bool natural);
  bool knows(std::uint16_t source) const { return devices_.contains(source); }

  // A motion of `source` (a device described before) with the valuator
  // values it carries (valuator number, value); gives the scroll movement
  // as an OverlayEvent::scroll at `time`, or nothing when no scroll axis
  // moved. A device's first motion only sets its totals.
  std::optional<OverlayEvent> motion(std::uint16_t source, const std::vector<std::pair<std::uint16_t, double>>& values,
                                     double time);

 private:
  struct Device {
    std::vector<Axis> axes;
    bool natural = false;
    std::map<std::uint16_t, double> totals;  // the last value of each scroll valuator
  };
  std::map<std::uint16_t, Device> devices_;
};

}  // namespace kadrel::desktop::x11
