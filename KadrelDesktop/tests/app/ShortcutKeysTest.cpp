// The global shortcuts on a fake window system: what each press does, and
// that it goes the command line's way (the router's select, the management
// undo), refusals included.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DesktopFixture.hpp"
#include "app/SceneCommands.hpp"
#include "app/ShortcutKeys.hpp"

namespace kadrel::desktop::testing {
namespace {

// Key grabs that refuse the keys another program is said to hold.
class FakeKeyGrabs final : public KeyGrabs {
 public:
  std::vector<KeyCombination> grab(const std::vector<KeyCombination>& keys) override {
    std::vector<KeyCombination> refused;
    for (const KeyCombination& key : keys) (held.contains(key.text()) ? refused : grabbed).push_back(key);
    return refused;
  }
  void releaseAll() override { grabbed.clear(); }
  void onPressed(std::function<void(const KeyCombination&)> pressed) override { handler = std::move(pressed); }

  void press(const char* key) {
    for (const KeyCombination& grabbedKey : grabbed) {
      if (grabbedKey == KeyCombination::parse(key)) return handler(grabbedKey);
    }
    ADD_FAILURE() << key << " is not grabbed";
  }

  std::set<std::string> held;
  std::vector<KeyCombination> grabbed;
  std::function<void(const KeyCombination&)> handler;
};

class ShortcutKeysTest : public DesktopFixture {
 protected:
  std::vector<std::string> reports;
  FakeKeyGrabs grabs;
};

TEST_F(ShortcutKeysTest, PressesSelectUndoAndOpenAsTheCommandLineWouldAndAreRefusedWhileBusy) {
  const std::uint32_t editor = windows.open("com.example.editor", "Editor", Rect{10, 30, 400, 300});
  create("First");
  const Scene second = create("Second");
  SceneCommands commands(context.get_executor(), desktop, [&](const std::string& line) { reports.push_back(line); });
  int opened = 0;
  grabs.held = {"Super+Alt+9"};
  {
    ShortcutKeys shortcuts(grabs, Shortcuts::defaults(), commands, [&] { ++opened; });
    const std::vector<std::string> refusals = shortcuts.start();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find("Super+Alt+9"), std::string::npos) << refusals[0];
    EXPECT_EQ(grabs.grabbed.size(), 10u);

    // Moved away, the window takes the switch a while to bring back.
    windows.move(editor, Rect{500, 300, 400, 300});
    grabs.press("Super+Alt+2");
    context.restart();
    while (!desktop->commandStatus().busy) context.run_one();
    EXPECT_EQ(desktop->selected(), second.id);
    // While the switch runs, a select is refused as the router refuses it.
    grabs.press("Super+Alt+1");
    while (reports.empty() && desktop->commandStatus().busy) context.run_one();
    waitWhileBusy();
    EXPECT_EQ(desktop->selected(), second.id);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("already performing an operation"), std::string::npos) << reports[0];
    waitWhileBusy();

    grabs.press("Super+Alt+Z");
    handleEvents();
    EXPECT_EQ(desktop->selected(), std::nullopt);
    // Undo with nothing selected says so, as kadrel undo does.
    grabs.press("Super+Alt+Z");
    handleEvents();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find("no switch to undo"), std::string::npos) << reports[1];

    grabs.press("Super+Alt+Space");
    EXPECT_EQ(opened, 1);
    // A place with no scene does nothing.
    grabs.press("Super+Alt+3");
    handleEvents();
    EXPECT_EQ(desktop->selected(), std::nullopt);
    EXPECT_EQ(reports.size(), 2u);
  }
  // Gone, its keys are let go.
  EXPECT_TRUE(grabs.grabbed.empty());
}

}  // namespace
}  // namespace kadrel::desktop::testing
