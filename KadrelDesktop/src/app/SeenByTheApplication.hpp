#pragma once
// What `kadrel windows` and `kadrel displays` show: the window system's
// windows and displays now, as the management protocol carries them. Pure
// functions over the window system's answers.

#include <vector>

#include "common/ManagementProtocol.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

// The managed windows, bottom to top, each with the display that holds most
// of it.
std::vector<SeenWindow> seenWindows(const std::vector<WindowInfo>& windows, const std::vector<Display>& displays);

// The displays, primary first (as the window system lists them).
std::vector<SeenDisplay> seenDisplays(const std::vector<Display>& displays);

}  // namespace kadrel::desktop
