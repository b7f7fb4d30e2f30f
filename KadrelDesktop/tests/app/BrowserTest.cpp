// The application and the browser bridge: hosts connecting to the browser
// socket, tabs kept at a recording, browser windows found or reopened at a
// restore.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include <kadrel/BrowserAssociation.hpp>
#include <kadrel/SceneStore.hpp>

#include "DesktopFixture.hpp"
#include "FakeHost.hpp"
#include "app/BrowserHub.hpp"
#include "app/BrowserWindows.hpp"

namespace kadrel::desktop::testing {
namespace {

using namespace std::chrono_literals;

// Windows opened with this bundle id are the ones the application pairs with browser snapshots.
const std::string kChrome(BrowserAssociation::browserBundleID);

// Each call makes a new token and new tab and group ids, so two snapshots never share them. There
// is a pinned tab and two grouped ones with an escaped query and a fragment, and the second tab is
// selected.
BrowserWindowSnapshot browserWindow(std::string profile, std::string title, Rect frame) {
  BrowserWindowSnapshot window;
  window.profileID = std::move(profile);
  window.token = Uuid::random().text();
  window.title = std::move(title);
  window.frame = frame;
  const std::string group = Uuid::random().text();
  // Tab fields in order: id, URL, pinned, and the group it belongs to, if any.
  window.tabs = {{Uuid::random().text(), "https://example.org/pinned", true, std::nullopt},
                 {Uuid::random().text(), "https://example.org/a?q=%20x", false, group},
                 {Uuid::random().text(), "https://example.org/b#part", false, group}};
  window.groups = {{group, "Reading", "blue", false}};
  window.selectedIndex = 1;
  return window;
}

// Runs the loop until `done` or `limit`.
bool runUntil(asio::io_context& context, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // One deadline for the whole wait, checked before each slice.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    // run_for leaves the context stopped once it runs out of work. Without restart, every later
    // run_for would return at once and nothing would be handled.
    context.restart();
    // Short slices let `done` be checked often.
    context.run_for(10ms);
  }
  return true;
}

class BrowserTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    desktop->browsers().start();
    desktop->browserTabs().setLimits({300ms, 2000ms, 400ms});
  }

  // A host for `profile` that answers as `answer` says, once the
  // application knows it.
  std::unique_ptr<FakeHost> connect(std::string profile, FakeHost::Answer answer) {
    // Connects to the hub's socket in the fixture's folder under `profile`.
    auto host = std::make_unique<FakeHost>((folder / "browser.sock").string(), profile, std::move(answer));
    // EXPECT rather than ASSERT: the host is still returned so the test goes on and reports its
    // own failures.
    EXPECT_TRUE(runUntil(
        context,
        [&] {
          const std::vector<std::string> known = desktop->browsers().profiles();
          return std::find(known.begin(), known.end(), profile) != known.end();
        },
        2s));
    return host;
  }

  // A profile of its own for each test, so hosts from other tests do not collide.
  const std::string profile = Uuid::random().text();
};

// The extension's capture: the windows it has now.
FakeHost::Answer reporting(std::function<std::vector<BrowserWindowSnapshot>()> windows) {
  // Only capture requests are answered; any other request gets no reply.
  return [windows = std::move(windows)](const BrowserMessage& request) -> std::optional<BrowserMessage> {
    if (request.command == BrowserCommand::capture) return FakeHost::response(request, windows());
    return std::nullopt;
  };
}

TEST(BrowserWindows, ReadsAChromiumTitleAsChromesAndLeavesOthers) {
  // Only " - Chromium" as its own dash-separated part is read as Chrome, and with two such parts
  // only the last one changes. "Chromium2", a bare "Chromium" and the empty title stay as they
  // are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Docs - Chromium", "Docs - Google Chrome"},
      {"Docs - Chromium - Work", "Docs - Google Chrome - Work"},
      {"Why I like - Chromium - Chromium", "Why I like - Chromium - Google Chrome"},
      {"Docs - Chromium2", "Docs - Chromium2"},
      {"Docs - Google Chrome", "Docs - Google Chrome"},
      {"Chromium", "Chromium"},
      {"", ""},
  };
  for (const auto& [title, read] : cases) EXPECT_EQ(associationTitle(title), read) << title;
}

TEST_F(BrowserTest, ARecordingKeepsTheTabsOfTheBrowserWindowsItCanPair) {
  const Rect docsFrame{10, 30, 600, 400};
  windows.open(kChrome, "Docs - Chromium", docsFrame);
  windows.open(kChrome, "Mail - Chromium", Rect{300, 200, 500, 400});
  // A non-browser window, which never gets a snapshot.
  windows.open("XTerm", "shell", Rect{100, 100, 300, 200});
  const BrowserWindowSnapshot docs = browserWindow(profile, "Docs", docsFrame);
  // Reported by the browser, but no window on the desktop has its frame.
  const BrowserWindowSnapshot elsewhere = browserWindow(profile, "Mail", Rect{900, 200, 500, 400});
  const auto host = connect(profile, reporting([&] { return std::vector{docs, elsewhere}; }));

  // Recording reports no notices, even though the browser reported a window that could not be
  // paired.
  const ManagementResponse response = manage(ManagementRequest::create("Web"));
  ASSERT_TRUE(response.ok) << response.error.value_or("");
  EXPECT_FALSE(response.notices);
  const Scene scene = *desktop->book().find(response.scene->id);
  ASSERT_EQ(scene.windows.size(), 3u);
  BrowserWindowSnapshot expected = docs;
  // The stored snapshot equals the reported one except for preferredFocus, which is set on the one
  // paired window.
  expected.preferredFocus = true;
  EXPECT_EQ(scene.windows[0].browser, expected);
  // The Mail window's title matches a reported window, but its frame does not, so it stays
  // unpaired.
  EXPECT_FALSE(scene.windows[1].browser) << "nothing is guessed";
  EXPECT_FALSE(scene.windows[2].browser);
  // The scene saved on disk equals the one in memory.
  EXPECT_EQ(SceneStore(folder / "Scenes").load().scenes, std::vector<Scene>{scene});
}

TEST_F(BrowserTest, ABrowserThatDoesNotAnswerCostsABoundedWaitAndKeepsWhatWasSaved) {
  const Rect frame{10, 30, 600, 400};
  windows.open(kChrome, "Docs - Chromium", frame);
  const BrowserWindowSnapshot docs = browserWindow(profile, "Docs", frame);
  // The host answers the first recording and is silent for the second.
  std::atomic<bool> answering = true;
  const auto host = connect(profile, [&](const BrowserMessage& request) -> std::optional<BrowserMessage> {
    if (!answering) return std::nullopt;
    return FakeHost::response(request, std::vector{docs});
  });
  const Scene scene = create("Web");
  ASSERT_TRUE(scene.windows[0].browser);

  answering = false;
  const auto started = std::chrono::steady_clock::now();
  const ManagementResponse again = manage(ManagementRequest::record(scene.id));
  ASSERT_TRUE(again.ok) << again.error.value_or("");
  // The silent browser delays the recording by the limits set in SetUp, well under five seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_TRUE(again.notices);
  ASSERT_EQ(again.notices->size(), 1u);
  EXPECT_NE(again.notices->front().find("did not report its tabs in time"), std::string::npos);
  // The snapshot from the earlier recording is kept instead of being dropped.
  EXPECT_EQ(desktop->book().find(scene.id)->windows[0].browser, scene.windows[0].browser);

  const ManagementResponse fresh = manage(ManagementRequest::create("Web 2"));
  ASSERT_TRUE(fresh.ok);
  // A new scene has no earlier snapshot to keep, so its browser window records none.
  EXPECT_FALSE(desktop->book().find(fresh.scene->id)->windows[0].browser);
}

TEST_F(BrowserTest, ARestoreHasTheBrowserReopenAClosedWindowAndPlacesIt) {
  const Rect frame{10, 30, 600, 400};
  const std::uint32_t original = windows.open(kChrome, "Docs - Chromium", frame);
  const BrowserWindowSnapshot docs = browserWindow(profile, "Docs", frame);
  std::atomic<bool> open = true;
  const Rect reopenedAt{200, 200, 600, 400};
  const auto host = connect(profile, [&](const BrowserMessage& request) -> std::optional<BrowserMessage> {
    if (request.command == BrowserCommand::capture) {
      // Captures report the window while it is open and nothing once it is closed, so the restore
      // has to reopen it.
      return FakeHost::response(request, open ? std::vector{docs} : std::vector<BrowserWindowSnapshot>{});
    }
    if (request.command != BrowserCommand::restore) return std::nullopt;
    // The browser opens the window where it likes; the application moves it.
    asio::post(context, [&] { windows.open(kChrome, "Docs - Chromium", reopenedAt); });
    BrowserWindowSnapshot now = request.windows->front();
    now.frame = reopenedAt;
    // The result carries the window's token, success, no reason, and the snapshot at its new
    // frame.
    return FakeHost::response(request, std::nullopt, std::vector{BrowserWindowResult{now.token, true, {}, now}});
  });
  const Scene scene = create("Web");
  windows.close(original);
  // After this, neither the desktop nor the browser has the window.
  open = false;

  const std::optional<RestoreOutcome> outcome = restore(scene);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->restored, 1) << ::testing::PrintToString(outcome->details);
  EXPECT_EQ(outcome->failed, 0);
  EXPECT_TRUE(mentions(outcome->details, "The browser reopened 1 window."));
  const std::vector<BrowserMessage> requests = host->requests();
  const auto reopen = std::find_if(requests.begin(), requests.end(),
                                   [](const BrowserMessage& r) { return r.command == BrowserCommand::restore; });
  ASSERT_NE(reopen, requests.end());
  ASSERT_TRUE(reopen->windows);
  // The reopen request carries the saved tabs and a cancellation id.
  EXPECT_EQ(reopen->windows->front().tabs, docs.tabs);
  EXPECT_TRUE(reopen->cancellationID);
  std::vector<WindowInfo> now = windows.windows();
  ASSERT_EQ(now.size(), 1u);
  // The one window is the reopened one, moved from reopenedAt back to the saved frame.
  EXPECT_EQ(now[0].frame, frame);
}

TEST_F(BrowserTest, AWindowTheBrowserCannotBringBackFailsWithItsReason) {
  const Rect frame{10, 30, 600, 400};
  struct Case {
    const char* name;
    std::function<std::optional<BrowserMessage>(const BrowserMessage&)> reopen;
    const char* detail;
  };
  // Three ways to fail: the browser refuses with a reason, it accepts but no window shows up, or
  // it never answers. Each has its own detail text.
  const std::vector<Case> cases = {
      {"refused",
       [](const BrowserMessage& r) {
         return FakeHost::response(r, std::nullopt,
                                   std::vector{BrowserWindowResult{r.windows->front().token, false,
                                                                   "None of the window's tabs could be opened."}});
       },
       "could not reopen \"Docs - Chromium\": None of the window's tabs could be opened."},
      {"never shows",
       [](const BrowserMessage& r) {
         return FakeHost::response(r, std::nullopt, std::vector{BrowserWindowResult{r.windows->front().token, true}});
       },
       "did not appear on the desktop in time"},
      {"silent", [](const BrowserMessage&) { return std::optional<BrowserMessage>(); }, "did not reopen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A profile of its own: the last case's host may not have left yet.
    const std::string own = Uuid::random().text();
    const BrowserWindowSnapshot docs = browserWindow(own, "Docs", frame);
    const std::uint32_t original = windows.open(kChrome, "Docs - Chromium", frame);
    std::atomic<bool> open = true;
    const auto host = connect(own, [&](const BrowserMessage& request) -> std::optional<BrowserMessage> {
      if (request.command == BrowserCommand::capture) {
        return FakeHost::response(request, open ? std::vector{docs} : std::vector<BrowserWindowSnapshot>{});
      }
      if (request.command == BrowserCommand::restore) return c.reopen(request);
      return std::nullopt;
    });
    // Each case records its own scene while its window is open, then closes the window so the
    // restore has to ask for it again.
    const Scene scene = create(c.name);
    windows.close(original);
    open = false;
    const std::optional<RestoreOutcome> outcome = restore(scene);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failed, 1);
    // A failed reopen counts as failed, not skipped.
    EXPECT_EQ(outcome->skipped, 0);
    EXPECT_TRUE(mentions(outcome->details, c.detail)) << ::testing::PrintToString(outcome->details);
  }
}

TEST_F(BrowserTest, AnOpenWindowIsFoundByTheTokenItWasSavedWith) {
  const Rect frame{10, 30, 600, 400};
  const std::uint32_t window = windows.open(kChrome, "Docs - Chromium", frame);
  BrowserWindowSnapshot docs = browserWindow(profile, "Docs", frame);
  // Guards `docs`, which the test changes after the recording while the host's capture answer
  // reads it.
  std::mutex lock;
  const auto host = connect(profile, reporting([&] {
                              const std::lock_guard guard(lock);
                              return std::vector{docs};
                            }));
  const Scene scene = create("Web");
  // Another tab selected and the window moved: the matcher cannot pair it.
  const Rect moved{300, 100, 600, 400};
  windows.rename(window, "News - Chromium");
  windows.move(window, moved);
  {
    const std::lock_guard guard(lock);
    docs.title = "News";
    docs.frame = moved;
  }

  const std::optional<RestoreOutcome> outcome = restore(scene);
  // With its title and frame both changed, the window is found by the token saved with the scene.
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->restored, 1) << ::testing::PrintToString(outcome->details);
  // The found window is moved back to the saved frame.
  EXPECT_EQ(windows.find(window)->frame, frame);
  // No reopen request is sent for a window that is still open.
  for (const BrowserMessage& request : host->requests()) EXPECT_NE(request.command, BrowserCommand::restore);
}

TEST_F(BrowserTest, WithoutABrowserTheWindowsAreSkippedAndSaySo) {
  const Rect frame{10, 30, 600, 400};
  const std::uint32_t original = windows.open(kChrome, "Docs - Chromium", frame);
  Scene scene;
  {
    // The host exists only inside this block, so it disconnects once the scene is recorded.
    const auto host = connect(profile, reporting([&] { return std::vector{browserWindow(profile, "Docs", frame)}; }));
    scene = create("Web");
  }
  windows.close(original);
  // Waits until the hub has forgotten the profile, so the restore finds no browser.
  ASSERT_TRUE(runUntil(
      context, [&] { return desktop->browsers().profiles().empty(); }, 2s));
  const std::optional<RestoreOutcome> outcome = restore(scene);
  ASSERT_TRUE(outcome);
  // Without a connected browser the window is skipped, not failed, and the details say why.
  EXPECT_EQ(outcome->skipped, 1);
  EXPECT_TRUE(mentions(outcome->details, "no browser with the Kadrel extension is connected"));
}

// The hub alone, with a short hello limit.
class BrowserHubTest : public ::testing::Test {
 protected:
  void SetUp() override { hub.start(); }

  bool known(const std::string& profile) {
    const std::vector<std::string> profiles = hub.profiles();
    return std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
  }

  kadrel::testing::TemporaryDirectory folder;
  asio::io_context context;
  Workers workers;
  std::string socket = (folder / "browser.sock").string();
  // The last argument is the short hello limit: 300 ms.
  BrowserHub hub{context.get_executor(), workers, socket, 300ms};
};

// Answers every request with an empty window list.
FakeHost::Answer echoing() {
  return
      [](const BrowserMessage& request) { return FakeHost::response(request, std::vector<BrowserWindowSnapshot>{}); };
}

TEST_F(BrowserHubTest, ClosesAConnectionThatDoesNotBeginWithASoundHelloAndKeepsTheOthers) {
  const std::string good = Uuid::random().text();
  // A well-behaved host that stays connected through every case.
  FakeHost kept(socket, good, echoing());
  ASSERT_TRUE(runUntil(
      context, [&] { return known(good); }, 2s));

  // Non-JSON input, a hello that breaks a rule, a response before any hello, and silence, which is
  // ended by the 300 ms hello limit.
  const std::vector<std::pair<const char*, std::function<void(FakeHost&)>>> cases = {
      {"garbage", [](FakeHost& host) { host.sendRaw("not json at all"); }},
      {"a hello that breaks a rule",
       [](FakeHost& host) { host.sendRaw(R"({"version":1,"type":"hello","profileID":"me"})"); }},
      {"a response before any hello",
       [](FakeHost& host) {
         host.sendRaw(R"({"version":1,"type":"response","id":")" + Uuid::random().text() + "\"}");
       }},
      {"nothing at all", [](FakeHost&) {}},
  };
  for (const auto& [name, misbehave] : cases) {
    SCOPED_TRACE(name);
    // Built with false so it sends no hello of its own; each case sends only what it misbehaves
    // with.
    FakeHost bad(socket, Uuid::random().text(), echoing(), false);
    misbehave(bad);
    EXPECT_TRUE(runUntil(
        context, [&] { return bad.hungUp(); }, 2s));
  }
  // Closing the bad connections left the good profile known.
  EXPECT_TRUE(known(good));
  const std::shared_ptr<BrowserHub::Exchange> exchange = hub.send(
      good, BrowserMessage::request("request", Uuid::random().text(), good, "capture", {}, {}, {}, {}, {}), 2s);
  // The outer optional says the completion handler ran, the inner one whether an answer came.
  std::optional<std::optional<BrowserMessage>> answer;
  asio::co_spawn(context, exchange->answer(),
                 [&](std::exception_ptr, std::optional<BrowserMessage> message) { answer = std::move(message); });
  ASSERT_TRUE(runUntil(
      context, [&] { return answer.has_value(); }, 3s));
  // The good host still answers a capture after the bad connections were closed.
  EXPECT_TRUE(*answer);
}

TEST_F(BrowserHubTest, ANewerConnectionOfAProfileReplacesTheOlderAndEndsItsWaits) {
  const std::string profile = Uuid::random().text();
  // The older host never answers, so only its replacement can end the wait.
  FakeHost older(socket, profile, [](const BrowserMessage&) { return std::optional<BrowserMessage>(); });
  ASSERT_TRUE(runUntil(
      context, [&] { return known(profile); }, 2s));
  // The 60 s limit is far longer than the test, so the wait can end early only when the connection
  // closes.
  const std::shared_ptr<BrowserHub::Exchange> unanswered = hub.send(
      profile, BrowserMessage::request("request", Uuid::random().text(), profile, "capture", {}, {}, {}, {}, {}), 60s);
  // Waits until the older host has received the request, so the wait is really in progress when it
  // is replaced.
  ASSERT_TRUE(runUntil(
      context, [&] { return !older.requests().empty(); }, 2s));

  FakeHost newer(socket, profile, echoing());
  EXPECT_TRUE(runUntil(
      context, [&] { return older.hungUp(); }, 2s));
  EXPECT_TRUE(unanswered->finished()) << "a wait on a closed connection ends at once";
  // The profile is listed once, for the newer connection.
  EXPECT_EQ(hub.profiles(), std::vector<std::string>{profile});
}

}  // namespace
}  // namespace kadrel::desktop::testing
