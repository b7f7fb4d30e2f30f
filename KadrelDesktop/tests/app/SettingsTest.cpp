// The settings file: what it may hold, the one line a bad file gets, and how
// the running application takes new settings (reload, SIGHUP, auto-save).

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>

#include <kadrel/testing/HostProcess.hpp>

#include "DesktopFixture.hpp"
#include "app/SettingsReloader.hpp"
#include "settings/SettingsFile.hpp"

namespace kadrel::desktop::testing {
namespace {

namespace fs = std::filesystem;

// Truncates the file and returns its path, so a test can write and read in one expression; the
// temporary stream is destroyed, flushing the text, before the path is returned.
fs::path writeFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::trunc) << text;
  return file;
}

// The message a bad file gets, or "" when it is read.
std::string errorOf(const fs::path& file) {
  try {
    SettingsFile::read(file);
    return "";
  } catch (const SettingsError& error) {
    // Only SettingsError is turned into text; any other exception escapes and fails the calling
    // test.
    return error.what();
  }
}

// A missing file is not an error: it reads as Settings{}, whose values the following checks pin
// down, including the eleven default shortcuts.
TEST(SettingsFile, NoFileGivesTheDefaultsAndEveryKeyIsRead) {
  const kadrel::testing::TemporaryDirectory folder;
  const Settings defaults = SettingsFile::read(folder / "absent.toml");
  EXPECT_EQ(defaults, Settings{});
  EXPECT_EQ(defaults.restoreWait, 20);
  EXPECT_EQ(defaults.workspaces, WorkspaceBehaviour::saved);
  EXPECT_TRUE(defaults.autoSave);
  EXPECT_TRUE(defaults.pairIdenticalWindows);
  EXPECT_EQ(defaults.shortcuts.size(), 11u);
  EXPECT_EQ(defaults.shortcuts.at("select-9").text(), "Super+Alt+9");
  EXPECT_EQ(defaults.shortcuts.at("strip").keysym, Keysym::space);

  // Moving a default away frees its keys for another action.
  const Settings read = SettingsFile::read(writeFile(folder / "config.toml", R"(
restore-wait = 2.5
workspaces = "current"
auto-save = false
pair-identical-windows = false

[shortcuts]
undo = "Super+Alt+1"
select-1 = "ctrl+shift+F12"
)"));
  // Fractions are accepted, since 2.5 lies within the allowed 1 to 600 seconds.
  EXPECT_EQ(read.restoreWait, 2.5);
  EXPECT_EQ(read.workspaces, WorkspaceBehaviour::current);
  EXPECT_FALSE(read.autoSave);
  EXPECT_FALSE(read.pairIdenticalWindows);
  EXPECT_EQ(read.shortcuts.at("undo"), KeyCombination::parse("Super+Alt+1"));
  // Modifier names match regardless of case, so "ctrl+shift+F12" parses to the same combination as
  // "Ctrl+Shift+F12".
  EXPECT_EQ(read.shortcuts.at("select-1"), KeyCombination::parse("Ctrl+Shift+F12"));
  // A shortcut the file does not name keeps its default.
  EXPECT_EQ(read.shortcuts.at("strip"), defaults.shortcuts.at("strip"));
}

// Each fault is one line: the file, the line the fault is on, the problem.
TEST(SettingsFile, ABadFileIsOneLineNamingTheFileTheLineAndTheProblem) {
  const kadrel::testing::TemporaryDirectory folder;
  // An empty problem matches any message, since find("") returns 0, so the syntax case checks only
  // the file and line prefix.
  const struct {
    const char* text;
    int line;
    const char* problem;
  } cases[] = {
      {"auto-save = true\nrestore-wait = [", 2, ""},  // syntax: toml++'s own description
      {"auto-save = true\n\nworkspace = \"saved\"", 3, "unknown key \"workspace\""},
      {"restore-wait = \"20\"", 1, "restore-wait must be a number of seconds from 1 to 600"},
      {"restore-wait = 0.5", 1, "restore-wait must be a number of seconds from 1 to 600"},
      {"restore-wait = 601", 1, "restore-wait must be a number of seconds from 1 to 600"},
      {"restore-wait = nan", 1, "restore-wait must be a number of seconds from 1 to 600"},
      {"workspaces = \"Saved\"", 1, "workspaces must be \"saved\" or \"current\""},
      {"auto-save = 1", 1, "auto-save must be true or false"},
      {"pair-identical-windows = \"yes\"", 1, "pair-identical-windows must be true or false"},
      {"shortcuts = \"Super+Alt+Z\"", 1, "shortcuts must be a table"},
      {"[shortcuts]\nselect-10 = \"Super+Alt+0\"", 2, "unknown shortcut \"select-10\""},
      {"[shortcuts]\nundo = 5", 2, "the shortcut undo must be a text"},
      {"[shortcuts]\nundo = \"Z\"", 2, "needs a modifier"},
      {"[shortcuts]\nundo = \"Super+Alt+\"", 2, "does not end with a key Kadrel knows"},
      {"[shortcuts]\nundo = \"Super+Super+Z\"", 2, "names Super twice"},
      {"[shortcuts]\nundo = \"Hyper+Z\"", 2, "is not a modifier"},
      {"[shortcuts]\nundo = \"Super+Alt+Zed\"", 2, "does not end with a key Kadrel knows"},
      {"[shortcuts]\nundo = \"Super+F36\"", 2, "does not end with a key Kadrel knows"},
      {"[shortcuts]\n\nundo = \"alt+super+2\"", 3, "undo is Super+Alt+2, which select-2 has already"},
  };
  for (const auto& c : cases) {
    const fs::path file = writeFile(folder / "config.toml", c.text);
    const std::string error = errorOf(file);
    const std::string where = file.string() + ":" + std::to_string(c.line) + ": ";
    // rfind from position 0 can only match at the start, so this is a starts-with test.
    EXPECT_EQ(error.rfind(where, 0), 0u) << c.text << "\n -> " << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << c.text << "\n -> " << error;
    // Text must follow the prefix; a bare location is not enough.
    EXPECT_GT(error.size(), where.size()) << c.text;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.back(), '.') << error;  // a reload adds to the line
  }
}

// An unreadable path gives an error, not the defaults. The two cases are a directory standing
// where the file should be, and a file of maximumBytes plus three bytes.
TEST(SettingsFile, AFileThatCannotBeReadIsAnErrorNotTheDefaults) {
  const kadrel::testing::TemporaryDirectory folder;
  fs::create_directory(folder / "config.toml");
  EXPECT_NE(errorOf(folder / "config.toml").find("cannot be read"), std::string::npos);
  writeFile(folder / "big.toml", "# " + std::string(SettingsFile::maximumBytes, 'x') + "\n");
  EXPECT_NE(errorOf(folder / "big.toml").find("cannot be read"), std::string::npos);
}

// Before it needs a display: the file's fault is the one line it writes.
TEST(SettingsFile, KadrelDesktopRefusesToStartWithABadFile) {
  const kadrel::testing::TemporaryDirectory home;
  const fs::path file = home / ".config" / "kadrel" / "config.toml";
  fs::create_directories(file.parent_path());
  writeFile(file, "# settings\nrestore-wait = -3\n");
  kadrel::testing::HostProcess process(KADREL_DESKTOP_EXECUTABLE, {"--display", ":4094"}, home.path());
  EXPECT_EQ(process.waitForExit(std::chrono::seconds(20)), std::optional<int>(1));
  EXPECT_EQ(process.standardError(),
            "kadrel-desktop: error: " + file.string() + ":2: restore-wait must be a number of seconds from 1 to 600\n");
}

// Adds the settings path inside the fixture's folder; each test writes the file itself before
// reloading.
class SettingsReload : public DesktopFixture {
 protected:
  fs::path file = folder / "config.toml";
};

// A good file replaces the settings; a bad one keeps them, and the answer
// says why, with the file's line.
TEST_F(SettingsReload, AGoodFileIsTakenAndABadOneKeepsTheSettingsInUse) {
  SettingsReloader reloader(context, file, desktop);
  writeFile(file, "restore-wait = 45\n");
  // reload reads the file at once and answers with a ManagementResponse whose first notice names
  // the file.
  ManagementResponse answer = reloader.reload();
  ASSERT_TRUE(answer.ok) << answer.error.value_or("");
  ASSERT_TRUE(answer.notices);
  EXPECT_NE(answer.notices->front().find(file.string()), std::string::npos);
  EXPECT_EQ(desktop->settings().restoreWait, 45);

  writeFile(file, "restore-wait = 45\nauto-save = maybe\n");
  answer = reloader.reload();
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error.value_or("").find(file.string() + ":2: "), std::string::npos) << *answer.error;
  EXPECT_NE(answer.error.value_or("").find("kept the settings in use"), std::string::npos) << *answer.error;
  EXPECT_EQ(desktop->settings().restoreWait, 45);
  EXPECT_TRUE(desktop->settings().autoSave);
}

TEST_F(SettingsReload, SighupReadsTheFileAgain) {
  SettingsReloader reloader(context, file, desktop);
  // The reloader is started before the signal is raised and stopped at the end of the test.
  reloader.start();
  writeFile(file, "workspaces = \"current\"\n");
  ASSERT_EQ(std::raise(SIGHUP), 0);
  // Runs the loop in 10 ms steps, for at most 100 rounds, until the reloaded setting shows up.
  for (int round = 0; round < 100 && desktop->settings().workspaces != WorkspaceBehaviour::current; ++round) {
    runFor(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(desktop->settings().workspaces, WorkspaceBehaviour::current);
  reloader.stop();
}

// Turned off, a selected scene's moved windows are not saved; turned off
// while watching, it stops at once.
TEST_F(SettingsReload, AutoSaveOffLeavesTheSceneAsRecorded) {
  // Auto-save follows the settings at once: useSettings with autoSave false turns watching into
  // disabled without a new select.
  const std::uint32_t window = windows.open("org.a", "editor", Rect{10, 30, 200, 200});
  const Scene scene = create("Work", std::vector<std::string>{"A"});
  select(scene);
  EXPECT_EQ(desktop->autoSaveState(), "watching");
  Settings off;
  off.autoSave = false;
  desktop->useSettings(off);
  EXPECT_EQ(desktop->autoSaveState(), "disabled");

  select(scene);
  EXPECT_EQ(desktop->autoSaveState(), "disabled");
  // The window is moved and the events handled, then the fixture's clock advances two seconds and
  // a windows change is reported. Even so, the book's scene must still match the recorded windows.
  windows.move(window, Rect{40, 50, 260, 220});
  handleEvents();
  now.seconds += 2;
  desktop->changed(Change::windows);
  waitWhileBusy();
  EXPECT_EQ(desktop->autoSaveState(), "disabled");
  EXPECT_EQ(desktop->book().find(scene.id)->windows, scene.windows);

  // Settings{} has autoSave true, so selecting again brings back watching.
  desktop->useSettings(Settings{});
  select(scene);
  EXPECT_EQ(desktop->autoSaveState(), "watching");
}

}  // namespace
}  // namespace kadrel::desktop::testing
