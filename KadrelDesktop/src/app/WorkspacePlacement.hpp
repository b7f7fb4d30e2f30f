#pragma once
// Which workspace a window is recorded on and which it goes back to. A saved
// workspace is found again by its name first, as workspaces may have been
// added or reordered since, then by its number, capped at the last workspace
// there is now. Pure functions over values.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include <kadrel/Scene.hpp>
#include <kadrel/WindowWorkspace.hpp>

#include "app/RestoreOptions.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop::WorkspacePlacement {

// What to record of `window`'s workspace; nothing when the window system has
// no workspaces or the window does not say.
std::optional<WindowWorkspace> record(const WindowInfo& window, const Workspaces& workspaces);

// The workspace a window saved on `saved` goes to now (counted from 0, or
// WindowInfo::kEveryWorkspace); nothing when the scene did not record one or
// there are no workspaces now. With `Workspaces::current`, a window not
// shown on every workspace comes to the one shown.
std::optional<std::int64_t> target(const std::optional<WindowWorkspace>& saved, const Workspaces& workspaces,
                                   WorkspaceBehaviour choice);

// The workspaces `scene`'s windows go to: the workspace shown for a window
// recorded without one, none for a window on every workspace. Nothing, for
// every workspace, when there are no workspaces or the windows name none.
std::optional<std::set<std::int64_t>> sceneWorkspaces(const Scene& scene, const Workspaces& workspaces,
                                                      WorkspaceBehaviour choice);

// The windows of `open` on one of `used` (a window on every workspace, or on
// none it says, is on each).
std::vector<WindowInfo> onWorkspaces(std::vector<WindowInfo> open, const std::optional<std::set<std::int64_t>>& used);

}  // namespace kadrel::desktop::WorkspacePlacement
