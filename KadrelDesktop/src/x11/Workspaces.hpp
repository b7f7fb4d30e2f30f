#pragma once
// The EWMH desktops as workspaces: how many there are (_NET_NUMBER_OF_DESKTOPS),
// which is shown (_NET_CURRENT_DESKTOP) and their names (_NET_DESKTOP_NAMES),
// read from the root in one round trip when asked; they change rarely and
// are asked for once per recording or restore.

#include <string>
#include <string_view>
#include <vector>

#include "windowing/WindowSystem.hpp"
#include "x11/Connection.hpp"

namespace kadrel::desktop::x11 {

Workspaces readWorkspaces(Connection& connection);

// The names in a _NET_DESKTOP_NAMES value: UTF-8 texts, each ended by a
// NUL (the last one's may be missing), made valid UTF-8. Pure.
std::vector<std::string> desktopNames(std::string_view value);

}  // namespace kadrel::desktop::x11
