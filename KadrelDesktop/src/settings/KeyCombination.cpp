/*
 * Parses a written shortcut into modifier names and an X keysym name. parse splits the text on
 * '+'. Every token but the last goes through modifier() and the last through keysymOf(). The first
 * fault found throws std::invalid_argument with a sentence for people. sameKeys compares two
 * parsed combinations whatever their modifier order.
 */
#include "settings/KeyCombination.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kadrel::desktop {
namespace {

// Passing each char as unsigned char keeps std::tolower defined for bytes above 127.
std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Any case is accepted, and "ctrl" and "control" both become "Control", so the two spellings
// compare equal.
std::optional<std::string> modifier(std::string_view token) {
  const std::string name = lower(token);
  if (name == "super") return "Super";
  if (name == "alt") return "Alt";
  if (name == "ctrl" || name == "control") return "Control";
  if (name == "shift") return "Shift";
  return std::nullopt;
}

// Named keys and punctuation, by their lower-case spelling, with the X
// keysym each presses.
constexpr std::array<std::pair<std::string_view, std::string_view>, 45> kNamedKeys{{
    {"space", "space"},
    {"tab", "Tab"},
    {"return", "Return"},
    {"enter", "Return"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Prior"},
    {"page_up", "Prior"},
    {"pagedown", "Next"},
    {"page_down", "Next"},
    {"left", "Left"},
    {"right", "Right"},
    {"up", "Up"},
    {"down", "Down"},
    {"print", "Print"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"equal", "equal"},
    {"comma", "comma"},
    {"period", "period"},
    {"slash", "slash"},
    {"backslash", "backslash"},
    {"semicolon", "semicolon"},
    {"apostrophe", "apostrophe"},
    {"grave", "grave"},
    {"bracketleft", "bracketleft"},
    {"bracketright", "bracketright"},
    {"-", "minus"},
    {"=", "equal"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {"\\", "backslash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {"`", "grave"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"menu", "Menu"},
    {"pause", "Pause"},
}};

std::optional<std::string> keysymOf(std::string_view token) {
  // A single letter or digit is its own keysym in lower case: "Z" gives "z", and "1" gives "1".
  if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0]))) return lower(token);
  const std::string name = lower(token);
  // Matches 'f' followed by one or two digits, so std::stoi below cannot throw.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int number = std::stoi(name.substr(1));
    // Leading zeros and numbers outside 1 to 35 are refused: "f12" gives "F12", while "F05" and
    // "F40" fall through to the named keys, where neither is found.
    if (number >= 1 && number <= 35 && name[1] != '0') return "F" + std::to_string(number);
  }
  // Aliases share one keysym: "esc" and "escape" both give "Escape".
  for (const auto& [spelling, sym] : kNamedKeys) {
    if (spelling == name) return std::string(sym);
  }
  return std::nullopt;
}

}  // namespace

KeyCombination KeyCombination::parse(std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  std::vector<std::string_view> tokens;
  // Splits on every '+': "Super+Alt+Z" gives three tokens, while "Super++" gives "Super", "" and
  // "", so '+' itself cannot be the key and must be written as Plus.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('+', start);
    tokens.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Empty text yields one empty token, so it is refused here too.
  if (std::any_of(tokens.begin(), tokens.end(), [](std::string_view token) { return token.empty(); })) {
    throw std::invalid_argument(quoted + " is not a key combination: write modifiers and one key joined by '+', " +
                                "as in \"Super+Alt+Z\"");
  }
  KeyCombination combination{std::string(text), {}, {}};
  // Every token but the last must be a modifier.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    std::optional<std::string> name = modifier(tokens[i]);
    if (!name) {
      throw std::invalid_argument(quoted + ": \"" + std::string(tokens[i]) +
                                  "\" is not a modifier; use Super, Alt, Ctrl or Shift before the key");
    }
    // Duplicates are found after spellings are unified, so "Ctrl+Control+A" is refused for naming
    // Control twice.
    if (std::find(combination.modifiers.begin(), combination.modifiers.end(), *name) != combination.modifiers.end()) {
      throw std::invalid_argument(quoted + " names " + *name + " twice");
    }
    combination.modifiers.push_back(std::move(*name));
  }
  std::optional<std::string> key = keysymOf(tokens.back());
  if (!key) {
    throw std::invalid_argument(quoted + ": \"" + std::string(tokens.back()) +
                                "\" is not a key; use a letter, a digit, F1 to F35, punctuation or a named key "
                                "such as Space, Tab, Return, Escape, Left or PageUp");
  }
  // The key is checked before the missing modifier, so "Foo" is reported as a bad key, and only a
  // valid lone key such as "Q" reaches this message.
  if (combination.modifiers.empty()) {
    throw std::invalid_argument(quoted + " has no modifier; add at least one of Super, Alt, Ctrl or Shift");
  }
  combination.keysym = std::move(*key);
  return combination;
}

bool KeyCombination::sameKeys(const KeyCombination& other) const {
  // The lists are sorted copies, so "Alt+Super+z" and "super+alt+Z" press the same keys even
  // though their texts, and so operator==, differ.
  std::vector<std::string> mine = modifiers;
  std::vector<std::string> theirs = other.modifiers;
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  return mine == theirs && keysym == other.keysym;
}

}  // namespace kadrel::desktop
