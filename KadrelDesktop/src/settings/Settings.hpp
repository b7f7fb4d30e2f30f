#pragma once
// The application's own settings, with the defaults that apply without a
// settings file (SettingsFile reads one). The core has none: these belong to
// the desktop application alone.

#include <map>
#include <string>
#include <vector>

#include "windowing/KeyCombination.hpp"

namespace kadrel::desktop {

// Which workspace a restored window goes to.
enum class WorkspaceBehaviour {
  saved,    // the one it was recorded on
  current,  // the one shown now
};

struct Settings {
  static constexpr double minimumRestoreWait = 1;
  static constexpr double maximumRestoreWait = 600;

  // Seconds a restore waits for a scene's windows to appear.
  double restoreWait = 20;
  WorkspaceBehaviour workspaces = WorkspaceBehaviour::saved;
  // Whether the selected scene's layout is saved again after a window moves.
  bool autoSave = true;
  // Whether windows that look identical (same application and title) are
  // paired with the saved ones in order rather than left unmatched.
  bool pairIdenticalWindows = true;
  // Each action's shortcut, by the action's name (shortcutActions()).
  std::map<std::string, KeyCombination> shortcuts = defaultShortcuts();

  // The actions that take a shortcut: "select-1" to "select-9", "undo",
  // "strip".
  static const std::vector<std::string>& shortcutActions();
  // Select-N is Super+Alt+N, undo Super+Alt+Z, strip Super+Alt+Space.
  static std::map<std::string, KeyCombination> defaultShortcuts();

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The setting's text in the file: "saved" or "current".
std::string_view workspaceText(WorkspaceBehaviour behaviour);

}  // namespace kadrel::desktop
