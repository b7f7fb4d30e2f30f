// Shortcuts as people write them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/Shortcuts.hpp"
#include "windowing/KeyCombination.hpp"

namespace kadrel::desktop {
namespace {

TEST(KeyCombination, ReadsModifiersAndKeysInAnyCaseAndWritesThemBackInOneOrder) {
  struct Case {
    const char* text;
    std::uint8_t modifiers;
    std::uint32_t keysym;
    const char* written;
  };
  // Keysyms are offsets from the first of a run: 'z' is letterA + 25, F12 is f1 + 11.
  const Case cases[] = {
      {"Super+Alt+1", KeyCombination::super | KeyCombination::alt, Keysym::digit0 + 1, "Super+Alt+1"},
      {"alt+SUPER+z", KeyCombination::super | KeyCombination::alt, Keysym::letterA + 25, "Super+Alt+Z"},
      {"Control+Shift+F12", KeyCombination::control | KeyCombination::shift, Keysym::f1 + 11, "Ctrl+Shift+F12"},
      {"Super+Alt+space", KeyCombination::super | KeyCombination::alt, Keysym::space, "Super+Alt+Space"},
      {"Ctrl+Enter", KeyCombination::control, Keysym::returnKey, "Ctrl+Return"},
      {"Page_Down", 0, Keysym::pageDown, "Page_Down"},
  };
  // Modifiers are read in any case and order, and are written back as Super, Ctrl, Alt or Shift in
  // a fixed order. Enter is written as Return and space as Space.
  for (const Case& c : cases) {
    const KeyCombination key = KeyCombination::parse(c.text);
    EXPECT_EQ(key, (KeyCombination{c.modifiers, c.keysym})) << c.text;
    EXPECT_EQ(key.text(), c.written) << c.text;
    // Reading the written text must give the same combination back.
    EXPECT_EQ(KeyCombination::parse(key.text()), key) << c.text;
  }
}

TEST(KeyCombination, RefusesWhatItCannotReadWithASentenceNamingThePart) {
  // Covered: empty text, a trailing or doubled '+', an unknown modifier, function keys outside F1
  // to F12, and a key of two letters. Each must throw invalid_argument quoting the whole text.
  for (const char* text : {"", "Super+", "Hyper+1", "Super+Alt+F13", "Super+Alt+F0", "Super+ab", "+1", "Super++1"}) {
    try {
      KeyCombination::parse(text);
      ADD_FAILURE() << "read \"" << text << "\"";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("shortcut \"" + std::string(text) + "\""), std::string::npos)
          << error.what();
    }
  }
}

TEST(Shortcuts, DefaultsAreSuperAltDigitsZAndSpace) {
  const Shortcuts shortcuts = Shortcuts::defaults();
  // The nine scene shortcuts are indexed 0 to 8 and use the digits 1 to 9.
  ASSERT_EQ(shortcuts.scenes.size(), 9u);
  EXPECT_EQ(shortcuts.scenes[0].text(), "Super+Alt+1");
  EXPECT_EQ(shortcuts.scenes[8].text(), "Super+Alt+9");
  EXPECT_EQ(shortcuts.undo.text(), "Super+Alt+Z");
  EXPECT_EQ(shortcuts.strip.text(), "Super+Alt+Space");
}

}  // namespace
}  // namespace kadrel::desktop
