#pragma once
// Keys taken for the application from the whole session, whichever window
// has the focus: the global shortcuts. A window system that can grab keys
// offers this beside its `WindowSystem` (X11: passive grabs on the root
// window), on the same connection and thread.
//
// A grabbed key's presses are reported by the window system's
// `dispatchPending`, after the changes, so a handler never runs inside
// another call of the window system.

#include <functional>
#include <vector>

#include "windowing/KeyCombination.hpp"

namespace kadrel::desktop {

class KeyGrabs {
 public:
  virtual ~KeyGrabs() = default;

  // Grabs `keys`, in addition to those grabbed before, whatever the state of
  // Caps Lock and Num Lock; gives the ones it could not take: held by
  // another program, or on no key of the keyboard. Those are not grabbed.
  virtual std::vector<KeyCombination> grab(const std::vector<KeyCombination>& keys) = 0;
  // Lets go of every key grabbed here.
  virtual void releaseAll() = 0;
  // `pressed` is called with each grabbed key pressed from now on.
  virtual void onPressed(std::function<void(const KeyCombination&)> pressed) = 0;
};

}  // namespace kadrel::desktop
