#pragma once
// Global shortcuts on X11: passive key grabs on the root window, one for
// each combination of the shortcut's modifiers with Caps Lock and Num Lock,
// so a shortcut works whichever of the two is on.
//
// Keysyms become keycodes through the server's keyboard mapping (every key
// that carries the keysym is grabbed); a new mapping (MappingNotify) grabs
// the same shortcuts again on the keys that now carry them. A grab another
// client holds fails with BadAccess: that shortcut is reported and left out,
// the others stand.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "windowing/KeyGrabs.hpp"
#include "x11/Connection.hpp"

struct _XCBKeySymbols;

namespace kadrel::desktop::x11 {

class X11KeyGrabs final : public KeyGrabs {
 public:
  explicit X11KeyGrabs(Connection& connection);
  ~X11KeyGrabs() override;
  X11KeyGrabs(const X11KeyGrabs&) = delete;
  X11KeyGrabs& operator=(const X11KeyGrabs&) = delete;

  std::vector<KeyCombination> grab(const std::vector<KeyCombination>& keys) override;
  void releaseAll() override;
  void onPressed(std::function<void(const KeyCombination&)> pressed) override;

  // Takes in one event of the connection: key presses of grabbed keys and
  // keyboard mapping changes; ignores the rest.
  void note(const xcb_generic_event_t& event);
  // Whether presses wait for `deliver`.
  bool pending() const { return !pressed_.empty(); }
  // Hands the presses noted so far to the handler.
  void deliver();

 private:
  struct Grabbed {
    KeyCombination key;
    xcb_keycode_t keycode;
    std::uint16_t modifiers;  // the X modifier mask without Lock and Num Lock
  };

  // The X modifier mask of `modifiers`.
  std::uint16_t maskOf(std::uint8_t modifiers) const;
  // Reads which modifiers the Num Lock, Alt and Super keys set.
  void readModifiers();
  // Grabs `key` on every keycode that carries it; false when none was taken.
  bool take(const KeyCombination& key);

  Connection& connection_;
  _XCBKeySymbols* symbols_ = nullptr;
  std::uint16_t numLock_ = 0;             // the modifier Num Lock sets; 0 when none does
  std::uint16_t alt_ = XCB_MOD_MASK_1;    // the modifier the Alt keys set
  std::uint16_t super_ = XCB_MOD_MASK_4;  // the modifier the Super keys set
  std::vector<KeyCombination> wanted_;
  std::vector<Grabbed> grabbed_;
  std::vector<KeyCombination> pressed_;
  std::function<void(const KeyCombination&)> handler_;
};

}  // namespace kadrel::desktop::x11
