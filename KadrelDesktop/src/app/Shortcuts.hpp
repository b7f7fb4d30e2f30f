#pragma once
// Which keys do what, session-wide: the global shortcuts of the scenes, of
// taking back the last switch, and of the scene strip. The settings file
// fills it in; `defaults()` is what holds without one.

#include <map>
#include <string>
#include <vector>

#include "windowing/KeyCombination.hpp"

namespace kadrel::desktop {

struct Shortcuts {
  std::vector<KeyCombination> scenes;  // the n-th selects the n-th scene of the list
  KeyCombination undo;                 // takes back the last switch
  KeyCombination strip;                // opens the scene strip

  // Super+Alt+1 to 9 for the scenes, Super+Alt+Z to undo, Super+Alt+Space
  // for the strip.
  static Shortcuts defaults();
  // The shortcuts the settings name by action ("select-1" to "select-9",
  // "undo", "strip"); an action they leave out keeps its default.
  static Shortcuts from(const std::map<std::string, KeyCombination>& byAction);

  friend bool operator==(const Shortcuts&, const Shortcuts&) = default;
};

}  // namespace kadrel::desktop
