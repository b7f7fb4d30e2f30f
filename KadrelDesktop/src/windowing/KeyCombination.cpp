/*
 * Turns shortcut text such as "Ctrl+Shift+F5" into modifier flags and a keysym, and back. `parse`
 * splits the text at every '+' and reads all parts but the last as modifiers through
 * `modifierNamed`, and the last as the key through `keyNamed`. `text` writes the set modifiers in
 * `kModifiers` order, then the key through `keyName`. Names are compared without regard to ASCII
 * case, so "super+alt+z" and "Super+Alt+Z" give the same value.
 */
#include "windowing/KeyCombination.hpp"

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kadrel::desktop {
namespace {

struct Name {
  std::string_view text;
  std::uint32_t value;
};

// This order is the order in which `text` writes modifiers.
constexpr std::array<Name, 4> kModifiers{{
    {"Super", KeyCombination::super},
    {"Ctrl", KeyCombination::control},
    {"Alt", KeyCombination::alt},
    {"Shift", KeyCombination::shift},
}};

// Named keys; the first spelling of a keysym is the one `text` writes.
constexpr std::array<Name, 15> kKeys{{
    {"Space", Keysym::space},
    {"Return", Keysym::returnKey},
    {"Enter", Keysym::returnKey},
    {"Escape", Keysym::escape},
    {"Tab", Keysym::tab},
    {"BackSpace", Keysym::backSpace},
    {"Delete", Keysym::deleteKey},
    {"Home", Keysym::home},
    {"End", Keysym::end},
    {"Page_Up", Keysym::pageUp},
    {"Page_Down", Keysym::pageDown},
    {"Left", Keysym::left},
    {"Right", Keysym::right},
    {"Up", Keysym::up},
    {"Down", Keysym::down},
}};

// Lowers ASCII capitals only; every other byte is returned unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::uint8_t> modifierNamed(std::string_view part) {
  // "Control" is accepted on input only; `text` always writes "Ctrl".
  if (sameText(part, "Control")) return KeyCombination::control;
  for (const Name& name : kModifiers) {
    if (sameText(part, name.text)) return static_cast<std::uint8_t>(name.value);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> keyNamed(std::string_view part) {
  // A single letter maps to its lower-case keysym whatever its case: "Z" becomes letterA + 25, and
  // "7" becomes digit0 + 7. A lone "F" is therefore the letter f, not a function key.
  if (part.size() == 1) {
    const char c = lower(part[0]);
    if (c >= 'a' && c <= 'z') return Keysym::letterA + static_cast<std::uint32_t>(c - 'a');
    if (c >= '0' && c <= '9') return Keysym::digit0 + static_cast<std::uint32_t>(c - '0');
  }
  for (const Name& name : kKeys) {
    if (sameText(part, name.text)) return name.value;
  }
  // "F12" reads 12 and gives f1 + 11; "F0", "F13", "F123" and "Fx" give nothing.
  if (part.size() >= 2 && part.size() <= 3 && lower(part[0]) == 'f') {
    int number = 0;
    for (const char c : part.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number >= 1 && number <= 12) return Keysym::f1 + static_cast<std::uint32_t>(number - 1);
  }
  return std::nullopt;
}

std::string keyName(std::uint32_t keysym) {
  // Letters are written in upper case although the keysym is the lower-case one: letterA + 25 is
  // written "Z".
  if (keysym >= Keysym::letterA && keysym < Keysym::letterA + 26)
    return std::string(1, static_cast<char>('A' + (keysym - Keysym::letterA)));
  if (keysym >= Keysym::digit0 && keysym < Keysym::digit0 + 10)
    return std::string(1, static_cast<char>('0' + (keysym - Keysym::digit0)));
  if (keysym >= Keysym::f1 && keysym < Keysym::f1 + 12) return "F" + std::to_string(keysym - Keysym::f1 + 1);
  // For a keysym with two spellings, the first in `kKeys` is written: returnKey is written
  // "Return", not "Enter".
  for (const Name& name : kKeys) {
    if (name.value == keysym) return std::string(name.text);
  }
  // The fallback for keysyms no name covers, such as keypadEnter; `parse` cannot read this text
  // back.
  return "keysym " + std::to_string(keysym);
}

}  // namespace

KeyCombination KeyCombination::parse(std::string_view text) {
  std::vector<std::string_view> parts;
  // "Super+Alt+1" splits into {"Super", "Alt", "1"}. An empty text gives one empty part,
  // "Super++A" gives an empty middle part, and a trailing '+' gives an empty key. Each of these
  // empty parts is then rejected.
  for (std::size_t start = 0;;) {
    const std::size_t plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  KeyCombination combination;
  // With a single part there are no modifiers, and the combination is just the key.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::optional<std::uint8_t> modifier = modifierNamed(parts[i]);
    if (!modifier) {
      throw std::invalid_argument("\"" + std::string(parts[i]) + "\" in the shortcut \"" + std::string(text) +
                                  "\" is not a modifier; use Super, Ctrl, Alt or Shift.");
    }
    // "Ctrl+Control+A" is rejected here, since both names map to the same flag.
    if ((combination.modifiers & *modifier) != 0) {
      throw std::invalid_argument("The shortcut \"" + std::string(text) + "\" names " + std::string(parts[i]) +
                                  " twice; name each modifier once.");
    }
    combination.modifiers |= *modifier;
  }
  const std::optional<std::uint32_t> key = keyNamed(parts.back());
  if (!key) {
    throw std::invalid_argument("The shortcut \"" + std::string(text) +
                                "\" does not end with a key Kadrel knows; end it with a letter, a digit, F1 to F12 "
                                "or a key name such as Space.");
  }
  combination.keysym = *key;
  return combination;
}

std::string KeyCombination::text() const {
  std::string text;
  for (const Name& name : kModifiers) {
    // Modifiers alt|super with the keysym for z give "Super+Alt+Z".
    if ((modifiers & name.value) != 0) text.append(name.text).push_back('+');
  }
  return text + keyName(keysym);
}

}  // namespace kadrel::desktop
