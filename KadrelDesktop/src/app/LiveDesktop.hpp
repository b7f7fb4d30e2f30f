#pragma once
// How the application names and sorts what the window system reports: window
// keys for the core's matcher and switch policy, the display a window is on,
// and the descriptions those rule sets take. Pure functions over values.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <kadrel/Display.hpp>
#include <kadrel/Matcher.hpp>
#include <kadrel/SceneSwitchPolicy.hpp>

#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

// The key of a window in the matcher's and the switch policy's records: its
// window-system handle in decimal.
std::string windowKey(std::uint32_t window);

// The id of the display that holds the largest part of `frame`; nothing when
// the frame lies on no display.
std::optional<std::string> displayOf(const Rect& frame, const std::vector<Display>& displays);

// The windows as the matcher sees them, in the same order.
std::vector<LiveWindow> liveWindows(const std::vector<WindowInfo>& windows);

// The windows as the switch policy sees them; a window on no display gets an
// empty display id, so no display's clearing takes it.
std::vector<SceneWindowState> switchStates(const std::vector<WindowInfo>& windows,
                                           const std::vector<Display>& displays);

// The window with `key`, if it is open.
const WindowInfo* findWindow(const std::vector<WindowInfo>& windows, const std::string& key);

}  // namespace kadrel::desktop
