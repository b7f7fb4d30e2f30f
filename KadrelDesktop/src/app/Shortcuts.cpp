/*
 * Builds the default key table, then lays the settings' per-action choices over it.
 */
#include "app/Shortcuts.hpp"

#include <string>

namespace kadrel::desktop {

Shortcuts Shortcuts::defaults() {
  Shortcuts shortcuts;
  for (int place = 1; place <= 9; ++place)
    shortcuts.scenes.push_back(KeyCombination::parse("Super+Alt+" + std::to_string(place)));
  shortcuts.undo = KeyCombination::parse("Super+Alt+Z");
  shortcuts.strip = KeyCombination::parse("Super+Alt+Space");
  return shortcuts;
}

Shortcuts Shortcuts::from(const std::map<std::string, KeyCombination>& byAction) {
  Shortcuts shortcuts = defaults();
  // Only actions found in the map replace a default, and other names are ignored; there are nine
  // scene places, so "select-10" has no effect.
  const auto take = [&](const std::string& action, KeyCombination& key) {
    if (const auto found = byAction.find(action); found != byAction.end()) key = found->second;
  };
  for (std::size_t place = 0; place < shortcuts.scenes.size(); ++place) {
    take("select-" + std::to_string(place + 1), shortcuts.scenes[place]);
  }
  take("undo", shortcuts.undo);
  take("strip", shortcuts.strip);
  return shortcuts;
}

}  // namespace kadrel::desktop
