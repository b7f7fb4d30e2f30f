#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kadrel {

// One live window as the application sees it during a scene switch.
struct SceneWindowState {
  std::string id;                 // the window's key, chosen by the application
  std::string displayID;          // the display the window is on
  std::optional<bool> minimized;  // absent when it could not be determined
  bool appHidden = false;
  bool fullScreen = false;

  friend bool operator==(const SceneWindowState&, const SceneWindowState&) = default;
};

// A change made to a window's visibility, kept so that it can be undone.
struct VisibilityChange {
  std::string id;
  bool wasMinimized = false;

  friend bool operator==(const VisibilityChange&, const VisibilityChange&) = default;
};

// The decisions of a scene switch, as pure functions over what the
// application read from the window server. Texts compare by canonical
// equivalence; the sets of window keys and display ids may hold any spelling,
// and the set given back holds NFC forms.
namespace SceneSwitchPolicy {

// The display a scene belongs to: `existing` while it is among `available`
// and nothing once it is not (`invoked` is then not consulted); without
// `existing`, `invoked` when available, else the first of `available`.
std::optional<std::string> defaultDisplay(const std::optional<std::string>& existing,
                                          const std::optional<std::string>& invoked,
                                          const std::vector<std::string>& available);

// The keys of the windows a new scene takes by default: those known to be on
// screen, that is neither minimized nor of a hidden application. A window of
// unknown minimized state is left out.
std::set<std::string> defaultMembers(const std::vector<SceneWindowState>& windows);

// Whether a switch went well enough to clear away the windows outside the
// scene: every one of a non-empty scene restored, none failed or skipped, and
// the association, stability and focus checks all passed.
bool canClear(std::int64_t total, std::int64_t restored, std::int64_t failed, std::int64_t skipped, bool associated,
              bool stable, bool focusVerified);

// The windows to clear, in input order: on one of `displayIDs`, not in
// `members`, of a visible application and not known to be minimized (a
// window of unknown state is cleared). Nothing unless `verified`.
std::vector<SceneWindowState> nonmembers(const std::vector<SceneWindowState>& windows,
                                         const std::set<std::string>& members, const std::set<std::string>& displayIDs,
                                         bool verified);

// The changes to undo, in input order, each window once with its first
// change: that one holds the state from before the switch.
std::vector<VisibilityChange> undoVisibility(const std::vector<VisibilityChange>& changes);

}  // namespace SceneSwitchPolicy
}  // namespace kadrel
