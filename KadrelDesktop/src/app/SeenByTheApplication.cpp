/*
 * Copies the window system's windows and displays into the management protocol's shapes, one entry
 * per input in the same order, adding only each window's display (from displayOf on its frame) and
 * each display's primary flag.
 */
#include "app/SeenByTheApplication.hpp"

#include "app/LiveDesktop.hpp"

namespace kadrel::desktop {

std::vector<SeenWindow> seenWindows(const std::vector<WindowInfo>& windows, const std::vector<Display>& displays) {
  std::vector<SeenWindow> seen;
  seen.reserve(windows.size());
  for (const WindowInfo& window : windows) {
    seen.push_back({window.id, window.appName, window.bundleID, window.title, displayOf(window.frame, displays),
                    window.frame, window.minimized, window.workspace});
  }
  return seen;
}

std::vector<SeenDisplay> seenDisplays(const std::vector<Display>& displays) {
  std::vector<SeenDisplay> seen;
  seen.reserve(displays.size());
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const Display& display = displays[i];
    // The first display in the list is marked primary; an empty list gives no primary at all.
    seen.push_back({display.id, display.name, display.bounds, display.usable, i == 0});
  }
  return seen;
}

}  // namespace kadrel::desktop
