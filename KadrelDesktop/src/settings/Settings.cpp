/*
 * Builds the list of actions that take a shortcut and the default shortcut map. Every default goes
 * through KeyCombination::parse, so defaults follow the same rules as shortcuts people write.
 */
#include "settings/Settings.hpp"

namespace kadrel::desktop {

const std::vector<std::string>& Settings::shortcutActions() {
  // Built once on the first call; the returned reference stays valid for the rest of the program.
  static const std::vector<std::string> actions = [] {
    std::vector<std::string> names;
    for (int scene = 1; scene <= 9; ++scene) names.push_back("select-" + std::to_string(scene));
    names.push_back("undo");
    names.push_back("strip");
    return names;
  }();
  return actions;
}

std::map<std::string, KeyCombination> Settings::defaultShortcuts() {
  std::map<std::string, KeyCombination> shortcuts;
  for (int scene = 1; scene <= 9; ++scene) {
    shortcuts.emplace("select-" + std::to_string(scene), KeyCombination::parse("Super+Alt+" + std::to_string(scene)));
  }
  shortcuts.emplace("undo", KeyCombination::parse("Super+Alt+Z"));
  shortcuts.emplace("strip", KeyCombination::parse("Super+Alt+Space"));
  return shortcuts;
}

std::string_view workspaceText(WorkspaceBehaviour behaviour) {
  // Any value other than current reads as "saved".
  return behaviour == WorkspaceBehaviour::current ? "current" : "saved";
}

}  // namespace kadrel::desktop
