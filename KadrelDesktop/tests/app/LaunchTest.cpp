// Recording and starting applications again. The whole executable runs in
// one temporary XDG environment, set before any test reads it: GIO reads the
// entry folders once per process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <kadrel/testing/Nobody.hpp>
#include <kadrel/testing/TemporaryDirectory.hpp>

#include "app/DesktopEntries.hpp"
#include "app/LaunchRecorder.hpp"
#include "app/Launcher.hpp"
#include "app/LiveDesktop.hpp"
#include "app/Relaunch.hpp"

namespace kadrel::desktop::testing {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/applications with a few
// entries; $HOME a folder of its own.
class XdgFolders : public ::testing::Environment {
 public:
  // Set in SetUp so tests can reach the folders after gtest has taken the environment.
  static XdgFolders* instance;

  void SetUp() override {
    instance = this;
    fs::create_directories(home() / "applications");
    fs::create_directories(system() / "applications");
    fs::create_directories(folders.path() / "home");
    // Term's StartupWMClass differs from its id. other.desktop claims the class XClock although
    // xclock.desktop has that id. hidden-app is marked Hidden and must not be found.
    entry(home(), "org.example.Term.desktop", "StartupWMClass=Termulator\n");
    entry(home(), "xclock.desktop", "");
    entry(home(), "hidden-app.desktop", "Hidden=true\n");
    entry(system(), "Viewer.desktop", "");
    entry(system(), "other.desktop", "StartupWMClass=XClock\n");
    // This entry's command creates a file, so a test can see the entry was started.
    entry(home(), "marker.desktop", "", "touch " + (folders.path() / "started-from-entry").string());
    ::setenv("XDG_DATA_HOME", home().c_str(), 1);
    ::setenv("XDG_DATA_DIRS", system().c_str(), 1);
    ::setenv("HOME", (folders.path() / "home").c_str(), 1);
  }

  fs::path home() const { return folders / "data-home"; }
  fs::path system() const { return folders / "data-dirs"; }
  kadrel::testing::TemporaryDirectory folders;

 private:
  // Writes a minimal desktop entry named by its id. Exec defaults to "true", which exits at once.
  static void entry(const fs::path& base, const std::string& id, const std::string& extra,
                    const std::string& exec = "true") {
    std::ofstream(base / "applications" / id)
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec << "\n"
        << extra;
  }
};
XdgFolders* XdgFolders::instance = nullptr;
// Registering at static initialisation runs SetUp before any test, as GIO needs.
[[maybe_unused]] ::testing::Environment* const kFolders = ::testing::AddGlobalTestEnvironment(new XdgFolders);

// Waits, boundedly, for `done`; the bound only keeps a broken launch from
// hanging the suite.
template <class Done>
bool eventually(Done done) {
  // At most 500 polls 10 ms apart, about five seconds, then one last check.
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DesktopEntries, FindsTheEntryByStartupClassThenIdWithoutRegardToCase) {
  struct Case {
    const char* className;
    const char* instance;
    std::optional<std::string> entry;
  };
  // Lookups ignore case ("TERMULATOR"). StartupWMClass beats an entry's id ("XClock"). The
  // instance is tried when the class finds nothing. Hidden entries and empty names find nothing.
  const Case cases[] = {
      {"Termulator", "termulator", "org.example.Term.desktop"},  // StartupWMClass
      {"TERMULATOR", "", "org.example.Term.desktop"},
      {"XClock", "xclock", "other.desktop"},    // StartupWMClass wins over the id
      {"Xclock2", "xclock", "xclock.desktop"},  // the instance, when the class finds nothing
      {"viewer", "v", "Viewer.desktop"},        // entries of XDG_DATA_DIRS count too
      {"Hidden-App", "hidden-app", std::nullopt},
      {"Nothing", "nothing", std::nullopt},
      {"", "", std::nullopt},
  };
  const DesktopEntries entries = DesktopEntries::installed();
  for (const Case& c : cases) {
    EXPECT_EQ(entries.find(c.className, c.instance), c.entry) << c.className << " " << c.instance;
  }
}

TEST(LaunchRecorder, RecordsTheEntryElseTheUsersOwnCommandLineAndFolder) {
  const DesktopEntries entries = DesktopEntries::installed();
  WindowInfo window;
  window.bundleID = "Termulator";
  window.pid = ::getpid();
  // A window whose class names an entry records only that entry, with no command line or folder.
  EXPECT_EQ(launchOf(window, entries), (WindowLaunch{"org.example.Term.desktop", std::nullopt, std::nullopt}));

  window.bundleID = "NoEntry";
  const std::optional<WindowLaunch> own = launchOf(window, entries);
  // With no entry, the launch is read from the process behind pid, here this test, so its program
  // and working folder come back.
  ASSERT_TRUE(own && own->arguments);
  EXPECT_EQ(fs::path(own->arguments->front()).filename(), fs::path(program_invocation_name).filename());
  EXPECT_EQ(own->workingDirectory, fs::current_path().string());

  // Pid 0 and a pid past any real process give nothing to record.
  window.pid = 0;
  EXPECT_EQ(launchOf(window, entries), std::nullopt);
  EXPECT_EQ(processLaunch(std::numeric_limits<std::int32_t>::max()), std::nullopt);  // no such process

  if (!kadrel::testing::canBecomeNobody()) GTEST_SKIP() << "another user's process needs root to test";
  // As nobody, this (root's) process is another user's; its own is not.
  const std::int32_t root = ::getpid();
  kadrel::testing::TemporaryDirectory scratch;
  // Run as nobody, the root process is another user's and gives nothing, while nobody's own
  // process does. Hence exactly "own".
  const std::string seen = kadrel::testing::asNobody(scratch.path(), [&] {
    return std::string(processLaunch(root) ? "root's " : "") + (processLaunch(::getpid()) ? "own" : "");
  });
  EXPECT_EQ(seen, "own");
}

TEST(Launcher, RunsTheCommandLineLiterallyInItsFolderWithoutAShell) {
  kadrel::testing::TemporaryDirectory folder;
  const Arguments tricky = {"a b", "$(touch pwned)", "; touch pwned2", "*", "'quoted'", "\"double\"", "back\\slash"};
  // The script prints the current folder and every argument on its own line. The "sh" after it
  // becomes $0, so the tricky strings are $1 onwards.
  Arguments arguments = {"sh", "-c", "pwd > cwd.txt; printf '%s\\n' \"$@\" > arguments.txt", "sh"};
  arguments.insert(arguments.end(), tricky.begin(), tricky.end());

  Launcher launcher;
  const Launcher::Started started = launcher.start(WindowLaunch{std::nullopt, arguments, folder.path().string()}, "sh");
  ASSERT_TRUE(started.ok) << started.failure;
  ASSERT_GT(started.pid, 0);
  // The files are read only after the process has exited.
  ASSERT_TRUE(eventually([&] { return !launcher.running(started.pid); }));
  std::string expected;
  for (const std::string& argument : tricky) expected += argument + "\n";
  EXPECT_EQ(contents(folder / "arguments.txt"), expected);
  EXPECT_EQ(contents(folder / "cwd.txt"), folder.path().string() + "\n");
  // Neither file exists unless some argument was run through a shell.
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  EXPECT_FALSE(fs::exists(folder / "pwned2"));

  // A folder that has gone: the home folder instead.
  const fs::path home = XdgFolders::instance->folders / "home";
  // The recorded folder is gone, so the command must run in $HOME, which SetUp pointed at
  // folders/home.
  const Launcher::Started elsewhere = launcher.start(
      WindowLaunch{std::nullopt, Arguments{"sh", "-c", "pwd > " + (folder / "home.txt").string()}, "/nonexistent/x"},
      "sh");
  ASSERT_TRUE(elsewhere.ok) << elsewhere.failure;
  ASSERT_TRUE(eventually([&] { return !launcher.running(elsewhere.pid); }));
  EXPECT_EQ(contents(folder / "home.txt"), home.string() + "\n");
}

TEST(Launcher, StartsADesktopEntryAndSaysWhyAStartFailed) {
  Launcher launcher;
  const Launcher::Started entry = launcher.start(WindowLaunch{"marker.desktop", std::nullopt, std::nullopt}, "Marker");
  ASSERT_TRUE(entry.ok) << entry.failure;
  // A start through a desktop entry reports no pid; the marker file shows it ran.
  EXPECT_EQ(entry.pid, 0);
  EXPECT_TRUE(eventually([] { return fs::exists(XdgFolders::instance->folders / "started-from-entry"); }));

  struct Case {
    WindowLaunch launch;
    const char* failure;
  };
  // Exact sentences: an entry no longer installed, a program that cannot be executed (with the
  // system's error text), and a launch with an empty command line.
  const Case cases[] = {
      {{"gone.desktop", std::nullopt, std::nullopt},
       "Could not start App: its desktop entry gone.desktop is no longer installed; start it by hand, then restore "
       "again."},
      {{std::nullopt, Arguments{"/nonexistent/program", "x"}, std::nullopt},
       "Could not start App with \"/nonexistent/program\" (No such file or directory); check that it is still "
       "installed, or start it by hand."},
      {{std::nullopt, Arguments{}, std::nullopt},
       "Could not start App: the scene does not record how; start it by hand."},
  };
  for (const Case& c : cases) {
    const Launcher::Started started = launcher.start(c.launch, "App");
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.failure, c.failure);
  }
}

// Which applications a restore starts, and how the windows they open are
// taken in: each application once, only where none of its windows is open,
// a browser with tabs for the browser's own reopening, and a failure said for
// each window that cannot come.
TEST(Relaunch, StartsEachMissingApplicationOnceAndTakesInItsWindowsAsTheyAppear) {
  kadrel::testing::TemporaryDirectory folder;
  const fs::path starts = folder / "starts";
  const Arguments countStart{"sh", "-c", "echo started >> " + starts.string()};
  const auto window = [](const char* bundle, const char* title, std::optional<WindowLaunch> launch) {
    SavedWindow saved(Uuid::random(), bundle, bundle, std::nullopt, title, "D", Rect{0, 0, 100, 100});
    saved.launch = std::move(launch);
    return saved;
  };
  const WindowLaunch counted{std::nullopt, countStart, std::nullopt};
  const WindowLaunch harmless{std::nullopt, Arguments{"true"}, std::nullopt};
  Scene scene;
  scene.windows = {
      window("Open", "open", harmless),  // open: nothing to start
      window("Two", "two-a", counted),   // two windows, one start
      window("Two", "two-b", std::nullopt),
      window("Unknown", "unknown", std::nullopt),  // nothing recorded: skipped
      window("Gone", "gone", WindowLaunch{std::nullopt, Arguments{"/nonexistent/gone"}, std::nullopt}),
      window("Renamed", "saved title", harmless),                // opens under another title
      window("com.google.Chrome", "Mail - Chromium", harmless),  // the browser reopens it
  };
  // Browser tabs on the last window make it the browser's to reopen, so it is started but not
  // waited for.
  scene.windows.back().browser =
      BrowserWindowSnapshot{Uuid::random().text(), Uuid::random().text(), "Mail", Rect{0, 0, 100, 100}, {}, {}, 0};
  const auto id = [&](std::size_t i) { return scene.windows[i].id; };
  const auto live = [](std::uint32_t handle, const char* bundle, const char* title) {
    WindowInfo info;
    info.id = handle;
    info.bundleID = bundle;
    info.appName = bundle;
    info.title = title;
    return info;
  };
  const std::vector<WindowInfo> before{live(1, "Open", "open")};
  // Saved window 0 is already paired with open window 1, so Open is not started.
  const std::map<Uuid, std::string> pairs{{id(0), windowKey(1)}};

  Relaunch relaunch(scene, pairs, before);
  // Waited for: both Two windows, Gone and Renamed. Unknown records no launch; Open is paired; the
  // browser window is left to the browser.
  EXPECT_EQ(relaunch.waitingWindows(), (std::set<Uuid>{id(1), id(2), id(4), id(5)}));
  Launcher launcher;
  relaunch.start(launcher);
  // Two is started once for its two windows. Gone's start fails and is not counted.
  EXPECT_EQ(relaunch.started(), 3);  // Two, Renamed and the browser
  EXPECT_TRUE(relaunch.startedBrowser());
  // Gone stops being waited for once its failure is recorded.
  EXPECT_EQ(relaunch.waitingWindows(), (std::set<Uuid>{id(1), id(2), id(5)}));
  ASSERT_EQ(relaunch.failures().size(), 1u);
  EXPECT_NE(relaunch.failures().at(id(4)).find("Could not start Gone"), std::string::npos);
  // Only Two's start writes to the file, and a single line shows it started once.
  ASSERT_TRUE(eventually([&] { return contents(starts) == "started\n"; })) << contents(starts);

  // One of Two's windows appears, Renamed's only window under another title
  // (not taken for the saved one: a guess), and a window of an application
  // that was not started is nobody's.
  const std::vector<WindowInfo> after{live(1, "Open", "open"), live(2, "Two", "two-a"),
                                      live(3, "Renamed", "another title"), live(4, "Unknown", "unknown")};
  // Window 1 is already taken. Window 2 matches two-a by application and title. Renamed's window
  // has another title and Unknown was not started, so neither is paired.
  const WindowPairs appeared = relaunch.appeared(after, {windowKey(1)}, RestoreOptions{});
  EXPECT_EQ(appeared.pairs, (std::map<Uuid, std::string>{{id(1), windowKey(2)}}));
  // Once window 2 is taken too, nothing is left to pair.
  EXPECT_TRUE(relaunch.appeared(after, {windowKey(1), windowKey(2)}, RestoreOptions{}).pairs.empty());

  // Giving up reports each window still waited for, with the wait in seconds: two-b never
  // appeared, and Renamed showed only other titles.
  EXPECT_EQ(relaunch.giveUp(std::chrono::milliseconds(3000)),
            (std::vector<std::string>{
                "Kadrel started Two, but \"two-b\" (Two) did not appear within 3 seconds.",
                "Kadrel started Renamed, but within 3 seconds it showed no window titled \"saved title\", only "
                "others, and Kadrel does not guess which is which."}));
  EXPECT_FALSE(relaunch.waiting());
}

}  // namespace
}  // namespace kadrel::desktop::testing
