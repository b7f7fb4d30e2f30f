// Displays of a real server: RandR monitors, docks' struts, and the change
// events when monitors come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "kadrel/desktop/testing/ClientWindow.hpp"
#include "kadrel/desktop/testing/XServer.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::x11 {
namespace {

using testing::ClientWindow;
using testing::Monitor;
using testing::waitUntil;
using testing::XServer;

// Collects what one dispatchPending call reports; the set keeps each change once.
std::set<Change> dispatched(WindowSystem& system) {
  std::set<Change> changes;
  system.dispatchPending([&](Change change) { changes.insert(change); });
  return changes;
}

// Dispatches until `change` is reported.
bool waitForChange(WindowSystem& system, Change change) {
  // Each attempt dispatches afresh, so changes seen on earlier attempts are dropped.
  return waitUntil([&] { return dispatched(system).count(change) > 0; });
}

TEST(X11Displays, MonitorsAreDisplaysWithThePrimaryFirstAtTheOrigin) {
  // The right monitor is primary, so it comes first with its corner as the origin, and the left
  // one lands at x -1920.
  XServer server({.monitors = {{"KADREL-LEFT", 0, 0, 1920, 1080, false}, {"KADREL-RIGHT", 1920, 0, 1920, 1080, true}}});
  X11WindowSystem system(server.display());
  const std::vector<Display> displays = system.displays();
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0], (Display{"KADREL-RIGHT", "KADREL-RIGHT", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}}));
  EXPECT_EQ(displays[1], (Display{"KADREL-LEFT", "KADREL-LEFT", {-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1080}}));
}

TEST(X11Displays, DockStrutsShrinkTheUsableAreaOfTheirMonitorOnly) {
  XServer server;
  X11WindowSystem system(server.display());
  {
    // A 40-pixel panel along the top of the left monitor.
    ClientWindow dock(server, {.x = 0,
                               .y = 0,
                               .width = 1920,
                               .height = 40,
                               .dock = true,
                               .strut = std::array<std::uint32_t, 12>{0, 0, 40, 0, 0, 0, 0, 0, 0, 1919, 0, 0}});
    EXPECT_TRUE(waitForChange(system, Change::displays));
    const std::vector<Display> displays = system.displays();
    ASSERT_EQ(displays.size(), 2u);
    // With the default server the left monitor comes first; the 40-pixel top strut over x 0..1919
    // leaves it 1080-40=1040 high from y 40.
    EXPECT_EQ(displays[0].usable, (Rect{0, 40, 1920, 1040}));
    EXPECT_EQ(displays[1].usable, displays[1].bounds);
    // A dock is part of the screen, not a window to arrange.
    for (const WindowInfo& window : system.windows()) EXPECT_NE(window.id, dock.id());
  }
  // The dock closes at the end of its scope, and its strut must stop counting.
  EXPECT_TRUE(waitUntil([&] { return system.displays()[0].usable == system.displays()[0].bounds; }));
}

TEST(X11Displays, MonitorChangesAreReportedAndRead) {
  XServer server;
  X11WindowSystem system(server.display());
  // Drains the changes left from startup, so the waits below see only the monitor changes.
  dispatched(system);

  server.deleteMonitor("KADREL-RIGHT");
  EXPECT_TRUE(waitForChange(system, Change::displays));
  ASSERT_EQ(system.displays().size(), 1u);
  EXPECT_EQ(system.displays()[0].id, "KADREL-LEFT");

  server.setMonitor({"KADREL-LEFT", 0, 0, 1280, 720, true});
  EXPECT_TRUE(waitForChange(system, Change::displays));
  EXPECT_EQ(system.displays()[0].bounds, (Rect{0, 0, 1280, 720}));
}

TEST(X11Displays, ConnectingToAMissingDisplayNamesIt) {
  try {
    // Display 4093 is expected to have no server, so construction must throw.
    X11WindowSystem system(":4093");
    FAIL() << "connected to a display that does not exist";
  } catch (const std::system_error& error) {
    // The error text must quote the display name.
    EXPECT_NE(std::string(error.what()).find("\":4093\""), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace kadrel::desktop::x11
