/*
 * Turns each device's running valuator totals into per-motion scroll movement: `describe` sets a
 * device's axes and clears its totals, and `motion` subtracts each axis's stored total from the
 * new value, scales it to pixels and stores the new total for the next motion.
 */
#include "x11/ScrollValuators.hpp"

#include <cmath>

namespace kadrel::desktop::x11 {

void ScrollValuators::describe(std::uint16_t source, std::vector<Axis> axes, bool natural) {
  devices_[source] = Device{std::move(axes), natural, {}};
}

std::optional<OverlayEvent> ScrollValuators::motion(std::uint16_t source,
                                                    const std::vector<std::pair<std::uint16_t, double>>& values,
                                                    double time) {
  const auto device = devices_.find(source);
  if (device == devices_.end()) return std::nullopt;
  // A device that does not scroll naturally gets `inverted` set.
  OverlayEvent event{.kind = OverlayEvent::scroll, .inverted = !device->second.natural, .time = time};
  bool moved = false;
  for (const auto& [number, value] : values) {
    // A non-finite value is skipped and leaves that axis's stored total as it was.
    if (!std::isfinite(value)) continue;
    for (const Axis& axis : device->second.axes) {
      if (axis.number != number) continue;
      const auto total = device->second.totals.find(number);
      if (total != device->second.totals.end()) {
        // For example, increment 120, stored 240 and new value 360 give (360 - 240) / 120 * 15 =
        // 15 pixels.
        const double delta = (value - total->second) / (axis.increment > 0 ? axis.increment : 1) * pixelsPerIncrement;
        (axis.horizontal ? event.dx : event.dy) += delta;
        moved = moved || delta != 0;
      }
      // Stored even when no total existed yet, so an axis's first value yields no movement.
      device->second.totals[number] = value;
    }
  }
  if (!moved) return std::nullopt;
  return event;
}

}  // namespace kadrel::desktop::x11
