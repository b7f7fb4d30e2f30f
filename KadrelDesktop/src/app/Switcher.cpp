/*
 * Keeps the log of one scene switch and turns it into minimise and unminimise requests. `begin`
 * takes back the previous switch and shows the members. `clear` then minimises the non-members,
 * reading `expected_`, which `begin` filled, and empties it. `undo` takes back the whole log.
 * `asked_` keeps the last request per window key, so `reached` can tell a lagging report from a
 * state already wanted.
 */
#include "app/Switcher.hpp"

#include <optional>

#include "app/LiveDesktop.hpp"

namespace kadrel::desktop {

void Switcher::request(const WindowInfo& window, bool minimized) {
  if (minimized) {
    windows_.minimize(window.id);
  } else {
    windows_.unminimize(window.id);
  }
  // Recorded so that `reached` does not trust a report that still shows the old state.
  asked_[windowKey(window.id)] = minimized;
}

bool Switcher::reached(const WindowInfo& window, bool minimized) const {
  const auto asked = asked_.find(windowKey(window.id));
  // A report alone counts only when nothing else was last asked. For example, a window reported
  // minimised but last asked to show is not reached, so it is asked again.
  return window.minimized == minimized && (asked == asked_.end() || asked->second == minimized);
}

std::map<std::uint32_t, bool> Switcher::begin(const std::vector<WindowInfo>& open,
                                              const std::set<std::string>& members) {
  if (!windows_.capabilities().minimize) return {};
  // Each window's state from before the previous switch, where it changed one.
  std::map<std::string, bool> before;
  for (const VisibilityChange& change : SceneSwitchPolicy::undoVisibility(changes_)) {
    before.emplace(change.id, change.wasMinimized);
  }
  // Starts from the undo of the previous switch, so each window it changed goes back unless a
  // member below overrides it.
  std::map<std::string, bool> target = before;
  std::vector<VisibilityChange> next;
  for (const std::string& key : members) {
    const WindowInfo* window = findWindow(open, key);
    if (window == nullptr) continue;
    const auto undone = before.find(key);
    // A member the previous switch changed logs its state from before that switch, not the one it
    // left, so an undo returns it to where the user had it.
    const bool wasMinimized = undone != before.end() ? undone->second : window->minimized;
    if (wasMinimized) next.push_back(VisibilityChange{key, true});
    target[key] = false;
  }

  // Requests for windows that have closed are of no more use.
  std::erase_if(asked_, [&](const auto& entry) { return findWindow(open, entry.first) == nullptr; });
  std::map<std::uint32_t, bool> asked;
  for (const auto& [key, minimized] : target) {
    const WindowInfo* window = findWindow(open, key);
    if (window == nullptr || reached(*window, minimized)) continue;
    request(*window, minimized);
    asked.emplace(window->id, minimized);
  }
  changes_ = std::move(next);
  expected_ = std::move(target);
  return asked;
}

std::vector<std::uint32_t> Switcher::clear(const std::vector<WindowInfo>& open, const std::vector<Display>& displays,
                                           const std::set<std::string>& members,
                                           const std::set<std::string>& displayIDs, bool verified) {
  if (!windows_.capabilities().minimize) return {};
  std::vector<SceneWindowState> states = switchStates(open, displays);
  for (SceneWindowState& state : states) {
    // The window manager may not have applied `begin`'s requests yet, so the asked state stands in
    // for the report.
    if (const auto expected = expected_.find(state.id); expected != expected_.end()) state.minimized = expected->second;
  }
  std::vector<std::uint32_t> asked;
  for (const SceneWindowState& state : SceneSwitchPolicy::nonmembers(states, members, displayIDs, verified)) {
    const WindowInfo* window = findWindow(open, state.id);
    if (window == nullptr) continue;
    // Logged as shown before, so `undo` unminimises it.
    changes_.push_back(VisibilityChange{state.id, false});
    request(*window, true);
    asked.push_back(window->id);
  }
  // `expected_` only bridges `begin` and `clear`.
  expected_.clear();
  return asked;
}

std::map<std::uint32_t, bool> Switcher::undo(const std::vector<WindowInfo>& open) {
  std::map<std::uint32_t, bool> asked;
  for (const VisibilityChange& change : SceneSwitchPolicy::undoVisibility(changes_)) {
    const WindowInfo* window = findWindow(open, change.id);
    if (window == nullptr || reached(*window, change.wasMinimized)) continue;
    request(*window, change.wasMinimized);
    asked.emplace(window->id, change.wasMinimized);
  }
  changes_.clear();
  expected_.clear();
  return asked;
}

}  // namespace kadrel::desktop
