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

}  // namespace kadrel::desktop
