/*
 * Converts between the window system's workspace numbers and the scene's workspace record.
 * `record` keeps a window's index and name. `target` looks the name up among the workspaces there
 * are now, then falls back to the clamped index. `sceneWorkspaces` applies `target` to each saved
 * window. `onWorkspaces` filters open windows by that set, where nothing means no filter.
 */
#include "app/WorkspacePlacement.hpp"

#include <algorithm>

namespace kadrel::desktop::WorkspacePlacement {

std::optional<WindowWorkspace> record(const WindowInfo& window, const Workspaces& workspaces) {
  if (!window.workspace || workspaces.count <= 0) return std::nullopt;
  if (*window.workspace == WindowInfo::kEveryWorkspace) return WindowWorkspace{};
  const std::int64_t index = *window.workspace;
  // An index outside what the record can hold drops the workspace entirely.
  if (index < 0 || index > WindowWorkspace::kMaximumIndex) return std::nullopt;
  WindowWorkspace recorded{index, std::nullopt};
  if (static_cast<std::size_t>(index) < workspaces.names.size() && !workspaces.names[index].empty()) {
    recorded.name = workspaces.names[index];
  }
  if (!recorded.valid()) recorded.name.reset();  // a name the record cannot hold is left out, not the workspace
  return recorded;
}

std::optional<std::int64_t> target(const std::optional<WindowWorkspace>& saved, const Workspaces& workspaces,
                                   WorkspaceBehaviour choice) {
  if (!saved || workspaces.count <= 0) return std::nullopt;
  if (saved->onEveryWorkspace()) return WindowInfo::kEveryWorkspace;
  if (choice == WorkspaceBehaviour::current) return workspaces.current;
  if (saved->name && !saved->name->empty()) {
    // Only names of workspaces that exist now are searched: with 3 workspaces and 5 names, the
    // last 2 names are ignored.
    const std::size_t named = std::min(workspaces.names.size(), static_cast<std::size_t>(workspaces.count));
    const auto found = std::find(workspaces.names.begin(), workspaces.names.begin() + named, *saved->name);
    if (found != workspaces.names.begin() + named) return found - workspaces.names.begin();
  }
  // With no name found, the index is capped. For example, index 7 with 4 workspaces goes to 3.
  return std::clamp<std::int64_t>(*saved->index, 0, workspaces.count - 1);
}

std::optional<std::set<std::int64_t>> sceneWorkspaces(const Scene& scene, const Workspaces& workspaces,
                                                      WorkspaceBehaviour choice) {
  if (workspaces.count <= 0) return std::nullopt;
  std::set<std::int64_t> used;
  for (const SavedWindow& window : scene.windows) {
    // A window recorded without one stays where it is: it counts as shown.
    const std::int64_t workspace = target(window.workspace, workspaces, choice).value_or(workspaces.current);
    if (workspace != WindowInfo::kEveryWorkspace) used.insert(workspace);
  }
  // When every window is on every workspace, the set stays empty; nothing is returned, which means
  // every workspace.
  if (used.empty()) return std::nullopt;
  return used;
}

std::vector<WindowInfo> onWorkspaces(std::vector<WindowInfo> open, const std::optional<std::set<std::int64_t>>& used) {
  if (!used) return open;
  std::erase_if(open, [&](const WindowInfo& window) {
    // Kept: a window that reports no workspace, or is on every workspace.
    return window.workspace && *window.workspace != WindowInfo::kEveryWorkspace && !used->contains(*window.workspace);
  });
  return open;
}

}  // namespace kadrel::desktop::WorkspacePlacement
