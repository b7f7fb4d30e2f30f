// The layer's model of displays and windows against the server: whatever
// another program changes, the model ends up as a fresh reading of the server
// shows it, and a new title is reported as that window's change alone.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "WindowLookup.hpp"
#include "kadrel/desktop/testing/ClientWindow.hpp"
#include "kadrel/desktop/testing/XServer.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::x11 {
namespace {

using testing::ClientWindow;
using testing::waitUntil;
using testing::XServer;

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr),
      &std::free);
  return reply ? reply->atom : XCB_NONE;
}

// The model agrees with the server: a window system connected now reads the
// same windows and displays.
bool agrees(XServer& server, WindowSystem& model) {
  X11WindowSystem fresh(server.display());
  return model.windows() == fresh.windows() && model.displays() == fresh.displays();
}

TEST(X11Model, FollowsWhatAnotherProgramChanges) {
  XServer server;
  ClientWindow window(server, {.x = 100, .y = 100, .title = "first"});
  X11WindowSystem system(server.display());
  xcb_connection_t* other = server.connection();
  ASSERT_TRUE(agrees(server, system));

  // A move, done behind the model's back through the window manager.
  const std::uint32_t position[] = {640, 360};
  xcb_configure_window(other, window.id(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
  server.sync();
  EXPECT_TRUE(waitUntil([&] { return find(system, window.id())->frame.x > 500; }));
  EXPECT_TRUE(waitUntil([&] { return agrees(server, system); })) << "after a move";

  // A new title.
  const std::string title = "second \xE2\x80\x94 renamed";
  xcb_change_property(other, XCB_PROP_MODE_REPLACE, window.id(), atom(other, "_NET_WM_NAME"),
                      atom(other, "UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()), title.data());
  server.sync();
  EXPECT_TRUE(waitUntil([&] { return find(system, window.id())->title == title; }));
  EXPECT_TRUE(waitUntil([&] { return agrees(server, system); })) << "after a rename";

  // A window opened, then closed.
  {
    ClientWindow added(server, {.x = 900, .y = 300, .title = "added"});
    EXPECT_TRUE(waitUntil([&] { return find(system, added.id()).has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return agrees(server, system); })) << "after a new window";
  }
  EXPECT_TRUE(waitUntil([&] { return system.windows().size() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return agrees(server, system); })) << "after a window closed";

  // A dock whose strut another program changes.
  ClientWindow dock(server, {.x = 0,
                             .y = 0,
                             .width = 1920,
                             .height = 40,
                             .dock = true,
                             .strut = std::array<std::uint32_t, 12>{0, 0, 40, 0, 0, 0, 0, 0, 0, 1919, 0, 0}});
  EXPECT_TRUE(waitUntil([&] { return system.displays()[0].usable.y == 40; }));
  const std::uint32_t taller[12] = {0, 0, 90, 0, 0, 0, 0, 0, 0, 1919, 0, 0};
  xcb_change_property(other, XCB_PROP_MODE_REPLACE, dock.id(), atom(other, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                      32, 12, taller);
  server.sync();
  EXPECT_TRUE(waitUntil([&] { return system.displays()[0].usable.y == 90; }));
  EXPECT_TRUE(waitUntil([&] { return agrees(server, system); })) << "after a strut change";

  // A monitor that grows, then one that goes; the primary moves the origin.
  server.setMonitor({"KADREL-RIGHT", 1920, 0, 1920, 1080, true});
  EXPECT_TRUE(waitUntil([&] { return system.displays()[0].id == "KADREL-RIGHT"; }));
  EXPECT_TRUE(waitUntil([&] { return agrees(server, system); })) << "after a new primary";
  server.deleteMonitor("KADREL-LEFT");
  EXPECT_TRUE(waitUntil([&] { return system.displays().size() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return agrees(server, system); })) << "after a monitor went";
}

TEST(X11Model, ANewTitleIsReportedAsThatWindowsChangeAlone) {
  XServer server;
  ClientWindow renamed(server, {.x = 100, .y = 100, .title = "before"});
  ClientWindow other(server, {.x = 700, .y = 100, .title = "other"});
  X11WindowSystem system(server.display());
  system.dispatchPending([](Change) {});

  const std::string title = "after";
  xcb_connection_t* c = server.connection();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, renamed.id(), atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, renamed.id(), XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  server.sync();
  std::vector<Change> changes;
  ASSERT_TRUE(waitUntil([&] {
    system.dispatchPending([&](Change change) { changes.push_back(change); });
    return !changes.empty();
  }));
  EXPECT_EQ(changes, (std::vector<Change>{Change(Change::windows, {renamed.id()})}));

  // Anything else about a window is a change of the windows as a whole.
  changes.clear();
  const std::uint32_t position[] = {300, 300};
  xcb_configure_window(c, other.id(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
  server.sync();
  ASSERT_TRUE(waitUntil([&] {
    system.dispatchPending([&](Change change) { changes.push_back(change); });
    return find(system, other.id())->frame.x < 400;
  }));
  // Reading the windows took the move in; it is reported all the same.
  system.dispatchPending([&](Change change) { changes.push_back(change); });
  ASSERT_FALSE(changes.empty());
  for (const Change& change : changes) EXPECT_TRUE(change.renamed.empty()) << change.renamed.size();
}

}  // namespace
}  // namespace kadrel::desktop::x11
