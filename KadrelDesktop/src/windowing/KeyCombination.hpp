#pragma once
// A key with the modifiers held down, as people write it ("Super+Alt+1",
// "Ctrl+Shift+F5", "Super+Alt+Space"). The key is a keysym in the X
// numbering, which xkbcommon shares, so every window system reads the same
// value; letters are their lower-case keysym, whatever Shift does.

#include <cstdint>
#include <string>
#include <string_view>

namespace kadrel::desktop {

struct KeyCombination {
  enum Modifier : std::uint8_t {
    shift = 1 << 0,
    control = 1 << 1,
    alt = 1 << 2,
    super = 1 << 3,
  };

  std::uint8_t modifiers = 0;  // Modifier flags
  std::uint32_t keysym = 0;

  // Reads "Mod+...+Key": modifiers Super, Alt, Ctrl (or Control), Shift, and
  // a key among the letters, the digits, Space, Return (or Enter), Escape,
  // Tab, BackSpace, Delete, Home, End, Page_Up, Page_Down, Left, Right, Up,
  // Down and F1 to F12; case does not matter. Throws std::invalid_argument
  // with a sentence for people naming the part it cannot read.
  static KeyCombination parse(std::string_view text);

  // The text `parse` reads back: modifiers in the order Super, Ctrl, Alt, Shift.
  std::string text() const;

  friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// Keysyms the application reads from the keyboard.
namespace Keysym {
inline constexpr std::uint32_t space = 0x0020;
inline constexpr std::uint32_t digit0 = 0x0030;  // '1' is digit0 + 1, and so on
inline constexpr std::uint32_t letterA = 0x0061;
inline constexpr std::uint32_t backSpace = 0xff08;
inline constexpr std::uint32_t tab = 0xff09;
inline constexpr std::uint32_t returnKey = 0xff0d;
inline constexpr std::uint32_t escape = 0xff1b;
inline constexpr std::uint32_t home = 0xff50;
inline constexpr std::uint32_t left = 0xff51;
inline constexpr std::uint32_t up = 0xff52;
inline constexpr std::uint32_t right = 0xff53;
inline constexpr std::uint32_t down = 0xff54;
inline constexpr std::uint32_t pageUp = 0xff55;
inline constexpr std::uint32_t pageDown = 0xff56;
inline constexpr std::uint32_t end = 0xff57;
inline constexpr std::uint32_t keypadEnter = 0xff8d;
inline constexpr std::uint32_t f1 = 0xffbe;  // F12 is f1 + 11
inline constexpr std::uint32_t deleteKey = 0xffff;
}  // namespace Keysym

}  // namespace kadrel::desktop
