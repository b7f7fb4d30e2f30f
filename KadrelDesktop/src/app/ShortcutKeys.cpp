/*
 * Grabs the scene, undo and strip keys through KeyGrabs and routes each press: undo and strip go
 * to their own commands, and a scene key selects the scene at the same place in the current list.
 * The destructor clears the press callback, which captures this, before releasing the keys.
 */
#include "app/ShortcutKeys.hpp"

#include <utility>

namespace kadrel::desktop {

ShortcutKeys::ShortcutKeys(KeyGrabs& grabs, Shortcuts shortcuts, SceneCommands& commands,
                           std::function<void()> openStrip)
    : grabs_(grabs), shortcuts_(std::move(shortcuts)), commands_(commands), openStrip_(std::move(openStrip)) {}

ShortcutKeys::~ShortcutKeys() {
  grabs_.onPressed(nullptr);
  grabs_.releaseAll();
}

std::vector<std::string> ShortcutKeys::start() {
  std::vector<KeyCombination> keys = shortcuts_.scenes;
  keys.push_back(shortcuts_.undo);
  keys.push_back(shortcuts_.strip);
  grabs_.onPressed([this](const KeyCombination& key) { pressed(key); });
  std::vector<std::string> refusals;
  // grab gives back the keys it could not take, and each becomes one sentence; the other keys'
  // results are not reported.
  for (const KeyCombination& key : grabs_.grab(keys)) {
    refusals.push_back("The shortcut " + key.text() +
                       " is taken by another program (or on no key of this keyboard), so it does nothing in Kadrel; "
                       "free it there, or choose another shortcut.");
  }
  return refusals;
}

void ShortcutKeys::pressed(const KeyCombination& key) {
  // A key set for both undo and strip does undo only, because undo is checked first.
  if (key == shortcuts_.undo) return commands_.undo();
  if (key == shortcuts_.strip) {
    if (openStrip_) openStrip_();
    return;
  }
  // The list is read at press time, so place 2 selects whichever scene is third now; a key whose
  // place has no scene does nothing.
  for (std::size_t place = 0; place < shortcuts_.scenes.size(); ++place) {
    if (key != shortcuts_.scenes[place]) continue;
    const std::vector<LocalSceneEntry> scenes = commands_.scenes();
    if (place < scenes.size()) return commands_.select(scenes[place].id);
    return;
  }
}

}  // namespace kadrel::desktop
