#pragma once
// The global shortcuts at work: grabs their keys for the whole session while
// it lives, and turns each press into its scene command. A key another
// program holds is left to it: `start` names it in a sentence for people,
// and the other shortcuts work all the same. Lives on the main executor.

#include <functional>
#include <string>
#include <vector>

#include "app/SceneCommands.hpp"
#include "app/Shortcuts.hpp"
#include "windowing/KeyGrabs.hpp"

namespace kadrel::desktop {

class ShortcutKeys {
 public:
  // `openStrip` runs on the strip's shortcut (nothing happens without one).
  ShortcutKeys(KeyGrabs& grabs, Shortcuts shortcuts, SceneCommands& commands, std::function<void()> openStrip);
  // Releases every key it grabbed.
  ~ShortcutKeys();
  ShortcutKeys(const ShortcutKeys&) = delete;
  ShortcutKeys& operator=(const ShortcutKeys&) = delete;

  // Grabs the keys; gives one sentence for each shortcut it could not take.
  std::vector<std::string> start();

  const Shortcuts& shortcuts() const { return shortcuts_; }

  // What a press of `key` does.
  void pressed(const KeyCombination& key);

 private:
  KeyGrabs& grabs_;
  Shortcuts shortcuts_;
  SceneCommands& commands_;
  std::function<void()> openStrip_;
};

}  // namespace kadrel::desktop
