/*
 * Implements global shortcuts as passive grabs on the root window. readModifiers learns which of
 * Mod1 to Mod5 Num Lock, Alt and Super set. take turns a shortcut's keysym into keycodes and grabs
 * each one with every Lock and Num Lock variant. note matches incoming key presses against
 * grabbed_ and queues them in pressed_, and deliver later hands them to the handler. A keyboard
 * mapping change releases everything and grabs wanted_ again.
 */
#include "x11/KeyGrabs.hpp"

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace kadrel::desktop::x11 {
namespace {

constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr std::array<xcb_keysym_t, 3> kAltKeys{0xffe9, 0xffea, 0xffe7};  // Alt_L, Alt_R, Meta_L
constexpr std::array<xcb_keysym_t, 2> kSuperKeys{0xffeb, 0xffec};        // Super_L, Super_R
// The modifier bits of a key event's state (the rest are mouse buttons).
constexpr std::uint16_t kModifierBits = 0xff;

// The keycodes that carry `keysym` in the current mapping.
std::vector<xcb_keycode_t> keycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
  // xcb_key_symbols_get_keycode returns a malloc'd list ended by XCB_NO_SYMBOL, or null when no
  // key carries the keysym; the list is freed here after copying.
  std::vector<xcb_keycode_t> keycodes;
  xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym);
  for (xcb_keycode_t* code = found; code != nullptr && *code != XCB_NO_SYMBOL; ++code) keycodes.push_back(*code);
  std::free(found);
  return keycodes;
}

}  // namespace

X11KeyGrabs::X11KeyGrabs(Connection& connection)
    : connection_(connection), symbols_(xcb_key_symbols_alloc(connection.get())) {
  readModifiers();
}

X11KeyGrabs::~X11KeyGrabs() {
  releaseAll();
  xcb_flush(connection_.get());
  xcb_key_symbols_free(symbols_);
}

void X11KeyGrabs::readModifiers() {
  Reply<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(connection_.get(), xcb_get_modifier_mapping(connection_.get()), nullptr));
  // If the mapping cannot be read, the masks found earlier, or the defaults, are kept.
  if (!mapping) return;
  const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
  const int perModifier = mapping->keycodes_per_modifier;
  // The first of Mod1 to Mod5 that one of `keysyms` sets; 0 when none does.
  const auto setBy = [&](std::initializer_list<xcb_keysym_t> keysyms) -> std::uint16_t {
    for (const xcb_keysym_t keysym : keysyms) {
      const std::vector<xcb_keycode_t> codes = keycodesOf(symbols_, keysym);
      // The mapping is eight rows of keycodes_per_modifier keycodes, and rows 3 to 7 are Mod1 to
      // Mod5. So Num Lock found in row 4 yields 1 << 4, the Mod2 mask. A keycode of 0 marks an
      // empty slot.
      for (int modifier = 3; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
          const xcb_keycode_t code = keycodes[modifier * perModifier + i];
          if (code != 0 && std::find(codes.begin(), codes.end(), code) != codes.end())
            return static_cast<std::uint16_t>(1U << modifier);
        }
      }
    }
    return 0;
  };
  // Num Lock drops to 0 when no key sets it, while Alt and Super keep their previous masks.
  numLock_ = setBy({kNumLock});
  if (const std::uint16_t alt = setBy({kAltKeys[0], kAltKeys[1], kAltKeys[2]})) alt_ = alt;
  if (const std::uint16_t super = setBy({kSuperKeys[0], kSuperKeys[1]})) super_ = super;
}

std::uint16_t X11KeyGrabs::maskOf(std::uint8_t modifiers) const {
  std::uint16_t mask = 0;
  if ((modifiers & KeyCombination::shift) != 0) mask |= XCB_MOD_MASK_SHIFT;
  if ((modifiers & KeyCombination::control) != 0) mask |= XCB_MOD_MASK_CONTROL;
  if ((modifiers & KeyCombination::alt) != 0) mask |= alt_;
  if ((modifiers & KeyCombination::super) != 0) mask |= super_;
  return mask;
}

bool X11KeyGrabs::take(const KeyCombination& key) {
  const std::uint16_t modifiers = maskOf(key.modifiers);
  // There are two lock variants, or four when Num Lock has a modifier, so the shortcut fires with
  // any mix of Caps Lock and Num Lock on.
  std::vector<std::uint16_t> locks{0, XCB_MOD_MASK_LOCK};
  if (numLock_ != 0) locks.insert(locks.end(), {numLock_, static_cast<std::uint16_t>(numLock_ | XCB_MOD_MASK_LOCK)});
  const std::vector<xcb_keycode_t> keycodes = keycodesOf(symbols_, key.keysym);
  xcb_connection_t* connection = connection_.get();
  const xcb_window_t root = connection_.root();
  bool taken = false;
  for (const xcb_keycode_t keycode : keycodes) {
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t lock : locks) {
      // The grabs are checked requests, all sent before any is checked, so their errors come back
      // through xcb_request_check and not the event queue.
      cookies.push_back(xcb_grab_key_checked(connection, 1, root, modifiers | lock, keycode, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (const xcb_void_cookie_t cookie : cookies) {
      // BadAccess: another client holds this combination.
      if (Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie)); error) refused = true;
    }
    if (refused) {
      // Half a shortcut (working only with Caps Lock on, say) would puzzle
      // people more than none.
      for (const std::uint16_t lock : locks) xcb_ungrab_key(connection, keycode, root, modifiers | lock);
      continue;
    }
    // Each keycode taken becomes its own entry, so a shortcut carried by two keys is matched from
    // either one.
    grabbed_.push_back({key, keycode, modifiers});
    taken = true;
  }
  return taken;
}

std::vector<KeyCombination> X11KeyGrabs::grab(const std::vector<KeyCombination>& keys) {
  std::vector<KeyCombination> refused;
  for (const KeyCombination& key : keys) {
    // Refused shortcuts still go into wanted_, so a later mapping change tries them again.
    wanted_.push_back(key);
    if (!take(key)) refused.push_back(key);
  }
  xcb_flush(connection_.get());
  connection_.throwIfBroken();
  return refused;
}

void X11KeyGrabs::releaseAll() {
  for (const Grabbed& grabbed : grabbed_) {
    // Uses the current numLock_, which must still be the mask the grabs were made with.
    for (const std::uint16_t lock : {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_LOCK}, numLock_,
                                     static_cast<std::uint16_t>(numLock_ | XCB_MOD_MASK_LOCK)}) {
      xcb_ungrab_key(connection_.get(), grabbed.keycode, connection_.root(), grabbed.modifiers | lock);
    }
  }
  grabbed_.clear();
  wanted_.clear();
  pressed_.clear();
}

void X11KeyGrabs::onPressed(std::function<void(const KeyCombination&)> pressed) { handler_ = std::move(pressed); }

void X11KeyGrabs::note(const xcb_generic_event_t& event) {
  // Masking off 0x80 drops the flag that marks events sent by another client.
  switch (event.response_type & ~0x80) {
    case XCB_KEY_PRESS: {
      const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
      // Lock and Num Lock are dropped, so Control pressed with Num Lock on matches a grab stored
      // as Control alone. kModifierBits drops the mouse button bits.
      const std::uint16_t held = press.state & kModifierBits & ~(XCB_MOD_MASK_LOCK | numLock_);
      for (const Grabbed& grabbed : grabbed_) {
        if (grabbed.keycode == press.detail && grabbed.modifiers == held) {
          pressed_.push_back(grabbed.key);
          break;
        }
      }
      return;
    }
    case XCB_MAPPING_NOTIFY: {
      // The event is copied because xcb_refresh_keyboard_mapping takes a non-const pointer.
      auto mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
      xcb_refresh_keyboard_mapping(symbols_, &mapping);
      if (mapping.request == XCB_MAPPING_POINTER || wanted_.empty()) return;
      // The shortcuts may sit on other keys now: take them again there.
      std::vector<KeyCombination> wanted = wanted_;
      releaseAll();
      readModifiers();
      grab(wanted);
      return;
    }
    default: return;
  }
}

void X11KeyGrabs::deliver() {
  // pressed_ is emptied before any handler runs; presses noted while no handler is set are
  // dropped.
  std::vector<KeyCombination> pressed = std::exchange(pressed_, {});
  if (!handler_) return;
  for (const KeyCombination& key : pressed) handler_(key);
}

}  // namespace kadrel::desktop::x11
