/*
 * Turns RandR monitor records into displays in a global space anchored at the primary monitor's
 * top-left corner.
 */
#include "x11/MonitorLayout.hpp"

#include <algorithm>

namespace kadrel::desktop::x11 {

DisplayLayout layoutDisplays(const std::vector<MonitorRecord>& monitors, std::int64_t screenWidth,
                             std::int64_t screenHeight, const std::vector<Strut>& struts,
                             const std::optional<Rect>& workArea) {
  std::vector<MonitorRecord> ordered;
  std::copy_if(monitors.begin(), monitors.end(), std::back_inserter(ordered),
               [](const MonitorRecord& monitor) { return monitor.width > 0 && monitor.height > 0; });
  // When no monitor has positive size, one primary record covering the whole screen from 0,0 is
  // used instead.
  if (ordered.empty()) ordered.push_back({kWholeScreenID, true, 0, 0, screenWidth, screenHeight});
  // A stable partition keeps the server's order behind the primary.
  std::stable_partition(ordered.begin(), ordered.end(), [](const MonitorRecord& monitor) { return monitor.primary; });

  DisplayLayout layout;
  // When several monitors are flagged primary, the first of them sets the origin; when none is,
  // the server's first monitor does. Example: a primary at 1920,0 and another monitor at 0,0 give
  // origin 1920,0 and an x of -1920 for the other display's bounds.
  layout.origin = {ordered.front().x, ordered.front().y};
  for (const MonitorRecord& monitor : ordered) {
    const Rect bounds{static_cast<double>(monitor.x), static_cast<double>(monitor.y),
                      static_cast<double>(monitor.width), static_cast<double>(monitor.height)};
    // The usable area is computed in root pixels, and then the same shift is applied to both
    // rectangles.
    Rect usable = usableArea(bounds, screenWidth, screenHeight, struts, workArea);
    const auto shift = [&](Rect rect) {
      rect.x -= static_cast<double>(layout.origin.x);
      rect.y -= static_cast<double>(layout.origin.y);
      return rect;
    };
    layout.displays.push_back({monitor.name, monitor.name, shift(bounds), shift(usable)});
  }
  return layout;
}

}  // namespace kadrel::desktop::x11
