/*
 * Turns window-system values into the core's records. Window ids become decimal keys that
 * findWindow parses back, and a window's display is the one its frame overlaps most.
 */
#include "app/LiveDesktop.hpp"

#include <charconv>

namespace kadrel::desktop {

std::string windowKey(std::uint32_t window) { return std::to_string(window); }

std::optional<std::string> displayOf(const Rect& frame, const std::vector<Display>& displays) {
  const Display* best = nullptr;
  double bestArea = 0;
  for (const Display& display : displays) {
    const double area = frame.intersectionArea(display.bounds);
    // The strict comparison keeps the first of equally overlapping displays, and a zero overlap
    // never counts, so a frame off every display yields nothing.
    if (area > bestArea) {
      best = &display;
      bestArea = area;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->id;
}

std::vector<LiveWindow> liveWindows(const std::vector<WindowInfo>& windows) {
  std::vector<LiveWindow> live;
  live.reserve(windows.size());
  for (const WindowInfo& window : windows) {
    live.push_back(LiveWindow{windowKey(window.id), window.bundleID, window.identifier, window.title});
  }
  return live;
}

std::vector<SceneWindowState> switchStates(const std::vector<WindowInfo>& windows,
                                           const std::vector<Display>& displays) {
  std::vector<SceneWindowState> states;
  states.reserve(windows.size());
  for (const WindowInfo& window : windows) {
    // The two trailing fields are set to false for every window here.
    states.push_back(SceneWindowState{windowKey(window.id), displayOf(window.frame, displays).value_or(""),
                                      window.minimized, false, false});
  }
  return states;
}

const WindowInfo* findWindow(const std::vector<WindowInfo>& windows, const std::string& key) {
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
  // Rejects a key that from_chars does not consume whole, such as "12a", " 12" or a value beyond
  // uint32. So a key never matches by its prefix.
  if (error != std::errc() || end != key.data() + key.size()) return nullptr;
  for (const WindowInfo& window : windows) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

}  // namespace kadrel::desktop
