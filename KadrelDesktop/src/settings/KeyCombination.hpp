#pragma once
// A keyboard shortcut as people write it: modifiers and one key joined by
// '+', as in "Super+Alt+Z". Modifiers are Super, Alt, Ctrl (or Control) and
// Shift, in any order and case, each at most once, and at least one of them,
// since a shortcut of the whole desktop must not take a key from typing.
// The key is a letter, a digit, F1 to F35, a punctuation character other than
// '+', or a named key (Space, Tab, Return, Escape, Left, PageUp, Plus, ...).

#include <string>
#include <string_view>
#include <vector>

namespace kadrel::desktop {

struct KeyCombination {
  std::string text;                    // as written
  std::vector<std::string> modifiers;  // "Super", "Alt", "Control", "Shift", as written in order
  std::string keysym;                  // the X keysym's name: "z", "1", "space", "F5", "Prior"

  // Throws std::invalid_argument with a sentence for people naming what is
  // wrong with `text`.
  static KeyCombination parse(std::string_view text);

  // Whether both press the same keys, whatever the order or spelling.
  bool sameKeys(const KeyCombination& other) const;

  friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

}  // namespace kadrel::desktop
