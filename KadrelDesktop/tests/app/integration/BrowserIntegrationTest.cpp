// kadrel-desktop and a real, headed Chromium on a private X server: the
// bridge installed with `kadrel bridge install`, the extension loaded into
// Chromium's default user folder under a temporary home, and scenes that keep
// and bring back the browser's windows with their tabs and groups.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <kadrel/BrowserAssociation.hpp>
#include <kadrel/BrowserProtocolError.hpp>
#include <kadrel/BuildSettings.hpp>
#include <kadrel/LocalSocket.hpp>
#include <kadrel/NativeFrame.hpp>
#include <kadrel/SceneStore.hpp>
#include <kadrel/desktop/testing/ClientWindow.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/desktop/testing/Xdotool.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "../../cli/RunKadrel.hpp"
#include "DesktopProcess.hpp"
#include "common/DesktopPaths.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kChromium = "/usr/lib/chromium/chromium";

bool near(const Rect& a, const Rect& b, double tolerance = 4) { return Scene::layoutMatches({a}, {b}, tolerance); }

// The pages the tabs show, served from 127.0.0.1 by Python's server.
struct Pages {
  explicit Pages(XServer& server, const fs::path& folder) : folder(folder) {
    fs::create_directories(folder);
    for (const char* page : {"a", "b", "c", "d", "e"}) {
      std::ofstream(folder / (std::string(page) + ".html"))
          << "<html><head><title>Page " << page << "</title></head><body>" << page << "</body></html>";
    }
    const fs::path portFile = folder.parent_path() / "port";
    server.launch({"python3", "-c",
                   "import http.server, functools, sys\n"
                   "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
                   "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
                   "open(sys.argv[2] + '.new', 'w').write(str(server.server_port))\n"
                   "import os; os.rename(sys.argv[2] + '.new', sys.argv[2])\n"
                   "server.serve_forever()\n",
                   folder.string(), portFile.string()});
    EXPECT_TRUE(waitUntil([&] { return fs::exists(portFile); }, 10s));
    std::ifstream(portFile) >> port;
  }
  std::string url(const char* page) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + page + ".html"; }
  fs::path folder;
  int port = 0;
};

class BrowserIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kChromium)) GTEST_SKIP() << "Chromium is not installed (scripts/setup.sh chromium)";
    fs::create_directories(home.path() / ".config" / "chromium");
  }

  // Starts Chromium as a user would, with the installed extension loaded;
  // waits until its extension has said hello.
  pid_t startChromium(const DesktopProcess& app, std::vector<std::string> urls = {}) {
    std::vector<std::string> command{kChromium};
    if (::geteuid() == 0) command.push_back("--no-sandbox");
    for (const char* flag : {"--no-first-run", "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
                             "--disable-background-networking", "--disable-component-update"}) {
      command.emplace_back(flag);
    }
    command.push_back("--load-extension=" + (paths::kadrelFolder() / "ChromeExtension").string());
    command.insert(command.end(), urls.begin(), urls.end());
    const pid_t pid = server.launch(command);
    EXPECT_TRUE(waitUntil([&] { return !profiles(app).empty(); }, 30s)) << "the extension never said hello";
    return pid;
  }

  static std::vector<std::string> profiles(const DesktopProcess& app) {
    return app.manage(ManagementRequest::browsers()).browsers.value_or(std::vector<std::string>{});
  }

  std::vector<WindowInfo> chromeWindows() {
    view.dispatchPending([](Change) {});
    std::vector<WindowInfo> found;
    for (const WindowInfo& window : view.windows()) {
      if (window.bundleID == BrowserAssociation::browserBundleID) found.push_back(window);
    }
    return found;
  }

  std::optional<WindowInfo> chromeWindow(std::string_view title) {
    for (const WindowInfo& window : chromeWindows()) {
      if (window.title == title) return window;
    }
    return std::nullopt;
  }

  Scene stored(const Uuid& id) {
    for (const Scene& scene : SceneStore(paths::scenesFolder()).load().scenes) {
      if (scene.id == id) return scene;
    }
    ADD_FAILURE() << "scene " << id.text() << " is not stored";
    return {};
  }

  RestoreOutcome restore(const DesktopProcess& app, const Scene& scene) {
    const LocalCommandResponse response =
        app.command(LocalCommandRequest(Uuid::random(), LocalCommand::restore, scene.id));
    EXPECT_TRUE(response.outcome) << toJson(response);
    return response.outcome.value_or(RestoreOutcome{});
  }

  // Two browser windows, one on each monitor, with a pinned tab and a group.
  Scene seed(const Pages& pages) {
    const std::vector<Display> displays = view.displays();
    const std::string profile = Uuid::random().text();
    const auto window = [&](const char* title, Rect frame, BrowserTabList tabs,
                            std::vector<BrowserGroup> groups, std::int64_t selected) {
      BrowserWindowSnapshot browser{profile,         Uuid::random().text(), title,   frame,
                                    std::move(tabs), std::move(groups),     selected};
      const std::string display = frame.x < 1920 ? "KADREL-LEFT" : "KADREL-RIGHT";
      SavedWindow saved(Uuid::random(), std::string(BrowserAssociation::browserBundleID), "Chromium", "browser",
                        std::string(title) + " - Chromium", display, frame);
      saved.browser = std::move(browser);
      return saved;
    };
    const std::string reading = Uuid::random().text();
    std::vector<SavedWindow> windows{
        window("Page b", Rect{100, 100, 900, 700},
               {{Uuid::random().text(), pages.url("a"), true, std::nullopt},
                {Uuid::random().text(), pages.url("b"), false, reading},
                {Uuid::random().text(), pages.url("c"), false, reading}},
               {{reading, "Reading", "blue", false}}, 1),
        window("Page d", Rect{2100, 150, 1000, 700},
               {{Uuid::random().text(), pages.url("d"), false, std::nullopt},
                {Uuid::random().text(), pages.url("e"), false, std::nullopt}},
               {}, 0),
    };
    return Scene{Uuid::random(), "Seed", Date::now(), displays, std::move(windows), std::nullopt, std::nullopt};
  }

  kadrel::testing::TemporaryHome home;
  XServer server;
  x11::X11WindowSystem view{server.display()};
};

std::vector<std::string> urls(const BrowserWindowSnapshot& window) {
  std::vector<std::string> result;
  for (const BrowserTabView tab : window.tabs) result.emplace_back(tab.url);
  return result;
}

// The host process that Chromium started for the extension.
std::optional<pid_t> hostProcess() {
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
    if (!error && exe.filename() == "KadrelChromeHost") return std::stoi(entry.path().filename().string());
  }
  return std::nullopt;
}

TEST_F(BrowserIntegration, AChromiumSceneKeepsItsTabsAndComesBackAfterChromiumRestarts) {
  // The bridge as a user installs it: the manifest lands in Chromium's folder.
  const cli_test::Result installed =
      cli_test::runProgram(KADREL_CLI, {"bridge", "install", "--bundle", KADREL_BUNDLE_DIR, "--skip-signature-check"});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_TRUE(fs::is_regular_file(home.path() / ".config" / "chromium" / "NativeMessagingHosts" /
                                  (std::string(BuildSettings::bundleIdentifier) + ".json")));

  const Pages pages(server, home.path() / "pages");
  const Scene seeded = seed(pages);
  fs::create_directories(paths::scenesFolder());
  SceneStore(paths::scenesFolder()).save({seeded});
  const DesktopProcess app(server.display());
  pid_t chromium = startChromium(app);
  ASSERT_TRUE(waitUntil([&] { return chromeWindows().size() == 1; }, 20s));
  const WindowInfo startup = chromeWindows().front();

  // The extension opens the seeded windows with their tabs and groups; the
  // application finds them and places them.
  const RestoreOutcome opened = restore(app, seeded);
  EXPECT_EQ(opened.restored, 2) << ::testing::PrintToString(opened.details);
  EXPECT_EQ(opened.failed, 0);
  for (const SavedWindow& saved : seeded.windows) {
    const std::optional<WindowInfo> live = chromeWindow(saved.title);
    ASSERT_TRUE(live) << saved.title;
    EXPECT_TRUE(near(live->frame, saved.frame)) << toJson(live->frame);
  }
  // Chromium's own first window goes, so that what is recorded below is
  // exactly the seeded windows.
  xdotool(server, {"windowactivate", "--sync", std::to_string(startup.id), "key", "--clearmodifiers", "ctrl+w"});
  ASSERT_TRUE(waitUntil([&] { return chromeWindows().size() == 2; }, 10s));

  // A connection that does not say hello properly is closed; the browser's
  // own keeps working.
  {
    const LocalSocket::Descriptor rude = LocalSocket::connectToApp(LocalSocket::path());
    LocalSocket::write(rude, asBytes(R"({"version":1,"type":"hello","profileID":"not a uuid"})"));
    const LocalSocket::Descriptor mute = LocalSocket::connectToApp(LocalSocket::path());
    EXPECT_THROW(LocalSocket::read(rude, NativeFrame::maximum, 5.0), BrowserProtocolError);
    EXPECT_THROW(LocalSocket::read(mute, NativeFrame::maximum, 10.0), BrowserProtocolError);
    ::close(rude);
    ::close(mute);
  }

  // Recorded by `kadrel new`: both windows with their tabs, groups and
  // selected tab.
  const ManagementResponse created = app.manage(ManagementRequest::create("Web"));
  ASSERT_TRUE(created.ok) << created.error.value_or("");
  const Scene web = stored(created.scene->id);
  std::vector<const SavedWindow*> browsers;
  for (const SavedWindow& window : web.windows) {
    if (window.browser) browsers.push_back(&window);
  }
  ASSERT_EQ(browsers.size(), 2u) << toJson(web);
  for (const SavedWindow* window : browsers) {
    if (window->title == "Page b - Chromium") {
      EXPECT_EQ(urls(*window->browser), (std::vector{pages.url("a"), pages.url("b"), pages.url("c")}));
      EXPECT_TRUE(window->browser->tabs[0].pinned);
      ASSERT_EQ(window->browser->groups.size(), 1u);
      EXPECT_EQ(window->browser->groups[0].title, "Reading");
      EXPECT_EQ(window->browser->groups[0].color, "blue");
      EXPECT_EQ(window->browser->tabs[1].group, window->browser->groups[0].token);
      EXPECT_EQ(window->browser->selectedIndex, 1);
    } else {
      EXPECT_EQ(window->title, "Page d - Chromium");
      EXPECT_EQ(urls(*window->browser), (std::vector{pages.url("d"), pages.url("e")}));
    }
  }

  // A host that stops answering costs the recording a bounded wait, and says so.
  if (const std::optional<pid_t> host = hostProcess()) {
    ::kill(*host, SIGSTOP);
    const auto started = std::chrono::steady_clock::now();
    const ManagementResponse frozen = app.manage(ManagementRequest::create("Frozen"));
    EXPECT_TRUE(frozen.ok) << frozen.error.value_or("");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_TRUE(frozen.notices && !frozen.notices->empty());
    ::kill(*host, SIGKILL);
  } else {
    ADD_FAILURE() << "no host process found";
  }

  // Chromium quits and starts again with an empty window; the restore
  // brings both windows back, and leaves the empty one alone.
  server.stop(chromium);
  ASSERT_TRUE(waitUntil([&] { return chromeWindows().empty(); }, 20s));
  chromium = startChromium(app);
  ASSERT_TRUE(waitUntil([&] { return chromeWindows().size() == 1; }, 20s));
  const WindowInfo empty = chromeWindows().front();

  const RestoreOutcome back = restore(app, web);
  EXPECT_EQ(back.restored, static_cast<std::int64_t>(web.windows.size())) << ::testing::PrintToString(back.details);
  EXPECT_EQ(back.failed, 0);
  for (const SavedWindow* window : browsers) {
    const std::optional<WindowInfo> live = chromeWindow(window->title);
    ASSERT_TRUE(live) << window->title;
    EXPECT_TRUE(near(live->frame, window->frame)) << toJson(live->frame) << " for " << toJson(window->frame);
  }
  const std::vector<WindowInfo> now = chromeWindows();
  EXPECT_EQ(now.size(), 3u);
  const auto stillThere = std::find_if(now.begin(), now.end(), [&](const WindowInfo& w) { return w.id == empty.id; });
  ASSERT_NE(stillThere, now.end());
  EXPECT_EQ(stillThere->frame, empty.frame);
  // What the browser holds now is what was saved.
  const ManagementResponse again = app.manage(ManagementRequest::create("Again"));
  ASSERT_TRUE(again.ok);
  for (const SavedWindow& window : stored(again.scene->id).windows) {
    if (!window.browser) continue;
    const auto saved =
        std::find_if(browsers.begin(), browsers.end(), [&](const SavedWindow* w) { return w->title == window.title; });
    ASSERT_NE(saved, browsers.end()) << window.title;
    EXPECT_EQ(urls(*window.browser), urls(*(*saved)->browser));
    EXPECT_EQ(window.browser->groups.size(), (*saved)->browser->groups.size());
  }

  // Chromium killed in the middle of a restore: a clear outcome, and the
  // application carries on.
  server.stop(chromium);
  ASSERT_TRUE(waitUntil([&] { return chromeWindows().empty(); }, 20s));
  chromium = startChromium(app);
  std::future<RestoreOutcome> interrupted = std::async(std::launch::async, [&] { return restore(app, web); });
  std::this_thread::sleep_for(300ms);
  ::kill(-chromium, SIGKILL);
  const RestoreOutcome cut = interrupted.get();
  EXPECT_EQ(cut.failed + cut.skipped, 2) << ::testing::PrintToString(cut.details);
  EXPECT_TRUE(app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status)).ok);

  // Chromium not running at all: the restore starts it with the command line
  // the scene recorded, waits for its extension, and has it reopen the tabs.
  ASSERT_TRUE(waitUntil([&] { return chromeWindows().empty() && profiles(app).empty(); }, 20s));
  const RestoreOutcome started = restore(app, web);
  EXPECT_EQ(started.restored, 2) << ::testing::PrintToString(started.details);
  EXPECT_NE(std::find(started.details.begin(), started.details.end(), "Started Chromium, which had no open window."),
            started.details.end())
      << ::testing::PrintToString(started.details);
  for (const SavedWindow* window : browsers) {
    const std::optional<WindowInfo> live = chromeWindow(window->title);
    EXPECT_TRUE(live && near(live->frame, window->frame)) << window->title;
  }
  // The Chromium the application started is its child; it ends with the test.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error) == fs::path(kChromium)) {
      ::kill(std::stoi(entry.path().filename().string()), SIGKILL);
    }
  }
}

}  // namespace
}  // namespace kadrel::desktop::testing
