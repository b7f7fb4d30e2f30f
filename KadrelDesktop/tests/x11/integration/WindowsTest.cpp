// Windows of a real server under openbox: what is listed, and the requests
// that move, minimise and activate them.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "WindowLookup.hpp"
#include "kadrel/desktop/testing/ClientWindow.hpp"
#include "kadrel/desktop/testing/XServer.hpp"
#include "kadrel/testing/TemporaryHome.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::x11 {
namespace {

using testing::ClientWindow;
using testing::Launched;
using testing::waitUntil;
using testing::XServer;

std::vector<std::uint32_t> ids(const std::vector<WindowInfo>& windows) {
  std::vector<std::uint32_t> listed;
  for (const WindowInfo& window : windows) listed.push_back(window.id);
  return listed;
}

bool near(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1 &&
         std::abs(a.height - b.height) <= 1;
}

TEST(X11Windows, ListsIdentityTitleAndOuterFrameBottomToTop) {
  XServer server;
  const Launched terminal = server.open({.executable = "xterm",
                                         .geometry = "80x24+100+120",
                                         .title = "plain",
                                         .className = "KadrelTerm",
                                         .role = "editor"});
  const std::string title =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x80\x94 \xE4\xB8\x96\xE7\x95\x8C";
  ClientWindow window(server, {.x = 700,
                               .y = 200,
                               .width = 300,
                               .height = 200,
                               .title = title,
                               .instance = "painter",
                               .className = "KadrelPaint",
                               .pid = 4242});
  X11WindowSystem system(server.display());

  ASSERT_TRUE(waitUntil([&] { return system.windows().size() == 2; }));
  const std::vector<WindowInfo> windows = system.windows();
  const WindowInfo& xterm = windows[0];
  EXPECT_EQ(xterm.id, terminal.window);
  EXPECT_EQ(xterm.pid, terminal.pid);
  EXPECT_EQ(xterm.bundleID, "KadrelTerm");
  EXPECT_EQ(xterm.appName, "KadrelTerm");
  EXPECT_EQ(xterm.instance, "xterm");
  EXPECT_EQ(xterm.identifier, "editor");
  EXPECT_EQ(xterm.title, "plain");
  EXPECT_FALSE(xterm.minimized);
  EXPECT_EQ(xterm.stackingIndex, 0);
  // A user-placed window's frame corner is where the user asked for it; the
  // decorations make the frame larger than the client.
  EXPECT_EQ(xterm.frame.x, 100);
  EXPECT_EQ(xterm.frame.y, 120);

  const WindowInfo& painter = windows[1];
  EXPECT_EQ(painter.id, window.id());
  EXPECT_EQ(painter.pid, 4242);
  EXPECT_EQ(painter.bundleID, "KadrelPaint");
  EXPECT_EQ(painter.instance, "painter");
  EXPECT_EQ(painter.identifier, std::nullopt);
  EXPECT_EQ(painter.title, title);
  EXPECT_EQ(painter.stackingIndex, 1);
  EXPECT_GT(painter.frame.width, 300);
  EXPECT_GT(painter.frame.height, 200);
}

TEST(X11Windows, KnowsThePidOfAWindowThatDoesNotSayItAndItsWorkspace) {
  XServer server;
  const Launched logo = server.open({.executable = "xlogo", .geometry = "200x200+50+50"});
  X11WindowSystem system(server.display());
  const auto info = [&] {
    system.dispatchPending([](Change) {});
    const std::vector<WindowInfo> windows = system.windows();
    return windows.empty() ? WindowInfo{} : windows.front();
  };
  EXPECT_EQ(info().pid, logo.pid);  // xlogo sets no _NET_WM_PID
  EXPECT_EQ(info().instance, "xlogo");
  EXPECT_EQ(info().workspace, 0);
  const Workspaces workspaces = system.workspaces();
  EXPECT_GE(workspaces.count, 2);
  EXPECT_EQ(workspaces.current, 0);

  // On another workspace the manager makes it Iconic; it is not minimised.
  system.moveToWorkspace(logo.window, 1);
  ASSERT_TRUE(waitUntil([&] { return info().workspace == 1; }));
  EXPECT_FALSE(info().minimized);
  system.moveToWorkspace(logo.window, WindowInfo::kEveryWorkspace);
  EXPECT_TRUE(waitUntil([&] { return info().workspace == WindowInfo::kEveryWorkspace; }));
}

TEST(X11Windows, MoveResizeLandsTheOuterFrameEvenFromMaximised) {
  XServer server;
  const Launched logo = server.open({.executable = "xlogo", .geometry = "200x200+50+50"});
  X11WindowSystem system(server.display());

  const Rect onRight{2100, 150, 640, 480};
  system.moveResize(logo.window, onRight);
  system.dispatchPending([](Change) {});  // hands control back, as the application's loop does
  EXPECT_TRUE(waitUntil([&] { return near(find(system, logo.window)->frame, onRight); }))
      << toJson(find(system, logo.window)->frame);

  // Maximise it the way a user would, then ask for a frame again.
  xcb_ewmh_connection_t ewmh;
  xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(server.connection(), &ewmh), nullptr);
  xcb_ewmh_request_change_wm_state(&ewmh, 0, logo.window, XCB_EWMH_WM_STATE_ADD, ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                                   ewmh._NET_WM_STATE_MAXIMIZED_HORZ, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  server.sync();
  ASSERT_TRUE(waitUntil([&] { return find(system, logo.window)->frame.width >= 1900; }));
  const Rect onLeft{300, 200, 500, 400};
  system.moveResize(logo.window, onLeft);
  system.dispatchPending([](Change) {});
  // The manager restores the window first and changes its decorations; the
  // request is completed as those events are dispatched.
  EXPECT_TRUE(waitUntil([&] {
    system.dispatchPending([](Change) {});
    return near(find(system, logo.window)->frame, onLeft);
  })) << toJson(find(system, logo.window)->frame);
  xcb_ewmh_connection_wipe(&ewmh);

  EXPECT_THROW(system.moveResize(logo.window, {0, 0, 0, 100}), std::invalid_argument);
  // A window that has gone is no error.
  system.moveResize(0x7FFFFF, onLeft);
  system.dispatchPending([](Change) {});
  system.dispatchPending([](Change) {});
}

TEST(X11Windows, MinimiseRestoreAndActivateReportWindowChanges) {
  XServer server;
  ClientWindow lower(server, {.x = 100, .y = 100, .colour = 0x00FF00});
  ClientWindow upper(server, {.x = 200, .y = 150, .colour = 0x0000FF});
  X11WindowSystem system(server.display());
  std::set<Change> changes;
  const auto collect = [&] { system.dispatchPending([&](Change change) { changes.insert(change); }); };
  collect();
  changes.clear();

  system.minimize(upper.id());
  system.dispatchPending([](Change) {});
  EXPECT_TRUE(waitUntil([&] { return find(system, upper.id())->minimized; }));
  EXPECT_TRUE(waitUntil([&] {
    collect();
    return changes.count(Change::windows) > 0;
  }));
  EXPECT_EQ(changes.count(Change::displays), 0u);

  system.unminimize(upper.id());
  system.dispatchPending([](Change) {});
  EXPECT_TRUE(waitUntil([&] { return !find(system, upper.id())->minimized; }));

  system.activate(lower.id());
  system.dispatchPending([](Change) {});
  EXPECT_TRUE(waitUntil([&] {
    const std::vector<WindowInfo> windows = system.windows();
    return !windows.empty() && windows.back().id == lower.id();
  }));
}

// icewm only focuses a window it is asked to activate, and fluxbox lists
// windows in the order they were mapped whatever it raised: the window
// activated last must end on top, and be listed so, under every manager.
TEST(X11Windows, AnActivatedWindowEndsOnTopAndIsListedSoUnderEveryManager) {
  for (const std::string& manager : XServer::stackingManagers()) {
    SCOPED_TRACE(manager);
    const kadrel::testing::TemporaryHome home;  // where fluxbox writes its settings
    XServer server(XServer::Options{.manager = manager});
    ClientWindow lower(server, {.x = 100, .y = 100, .colour = 0x00FF00});
    ClientWindow upper(server, {.x = 200, .y = 150, .colour = 0x0000FF});
    X11WindowSystem system(server.display());
    // Where a manager stacks a new window is its own choice; each activation
    // must bring its window to the top.
    for (const ClientWindow* window : {&upper, &lower}) {
      system.activate(window->id());
      system.dispatchPending([](Change) {});
      EXPECT_TRUE(waitUntil([&] {
        const std::vector<WindowInfo> windows = system.windows();
        return windows.size() == 2 && windows.back().id == window->id();
      })) << "activating "
          << (window == &upper ? "the upper" : "the lower") << " window; listed "
          << ::testing::PrintToString(ids(system.windows())) << ", upper " << upper.id() << ", lower " << lower.id();
    }
  }
}

TEST(X11Windows, AWindowIsListedBeforeTheManagerPublishesItsStackingList) {
  XServer server(XServer::Options{.manager = "xfwm4"});
  const ClientWindow only(server, {.x = 100, .y = 100, .title = "only"});
  X11WindowSystem system(server.display());
  const std::optional<WindowInfo> listed = find(system, only.id());
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->title, "only");
}

TEST(X11Windows, QueuedRequestsGoOutWhenControlReturnsToTheWindowSystem) {
  XServer server;
  ClientWindow window(server, {});
  X11WindowSystem system(server.display());
  X11WindowSystem observer(server.display());
  system.dispatchPending([](Change) {});

  // Nothing asks `system` for a reply afterwards (the observer has its own
  // connection), so only handing control back sends the request.
  system.minimize(window.id());
  system.dispatchPending([](Change) {});
  EXPECT_TRUE(waitUntil([&] { return find(observer, window.id())->minimized; }));
}

bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1;
}

TEST(X11Windows, TheDescriptorStaysReadableForEventsReadWhileWaitingForReplies) {
  XServer server;
  ClientWindow window(server, {});
  X11WindowSystem system(server.display());
  system.dispatchPending([](Change) {});

  system.minimize(window.id());
  system.dispatchPending([](Change) {});
  // Reading the windows takes the manager's events off the socket too; an
  // event loop watching the descriptor must still wake up for them.
  ASSERT_TRUE(waitUntil([&] { return find(system, window.id())->minimized; }));
  EXPECT_TRUE(readable(system.fileDescriptor()));
  std::set<Change> changes;
  system.dispatchPending([&](Change change) { changes.insert(change); });
  EXPECT_EQ(changes.count(Change::windows), 1u);
}

}  // namespace
}  // namespace kadrel::desktop::x11
