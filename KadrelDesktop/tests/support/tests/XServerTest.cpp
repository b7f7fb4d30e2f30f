/*
 * Tests the XServer fixture against itself. It reads RandR monitors over the fixture's own
 * connection to check the default two-monitor split and how setMonitor and deleteMonitor change
 * it. It also checks that processes started with open are ended, either by stop or when the server
 * is destroyed.
 */
#include "kadrel/desktop/testing/XServer.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kadrel::desktop::testing {
namespace {

// Returns the atom's name, or an empty string when no reply comes; the reply is released with
// std::free through the unique_ptr.
std::string atomName(xcb_connection_t* connection, xcb_atom_t atom) {
  std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
      xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr), &std::free);
  return reply ? std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
               : std::string();
}

// "name x,y wxh" for each active monitor, in the server's order.
std::vector<std::string> monitors(const XServer& server) {
  // The final 1 asks the server for active monitors only.
  std::unique_ptr<xcb_randr_get_monitors_reply_t, decltype(&std::free)> reply(
      xcb_randr_get_monitors_reply(server.connection(), xcb_randr_get_monitors(server.connection(), server.root(), 1),
                                   nullptr),
      &std::free);
  std::vector<std::string> result;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
    result.push_back(atomName(server.connection(), it.data->name) + " " + std::to_string(it.data->x) + "," +
                     std::to_string(it.data->y) + " " + std::to_string(it.data->width) + "x" +
                     std::to_string(it.data->height));
  }
  return result;
}

// Signal 0 only probes. A process counts as alive unless the probe fails with ESRCH, so a
// permission error also reads as alive.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST(XServer, SplitsTheScreenIntoMonitorsAndChangesThemOnRequest) {
  XServer server;
  // The default server has two 1920x1080 monitors side by side, and the right one starts at x
  // 1920.
  EXPECT_EQ(monitors(server), (std::vector<std::string>{"KADREL-LEFT 0,0 1920x1080", "KADREL-RIGHT 1920,0 1920x1080"}));

  server.setMonitor({"KADREL-RIGHT", 1920, 0, 1280, 720, false});
  EXPECT_EQ(monitors(server), (std::vector<std::string>{"KADREL-LEFT 0,0 1920x1080", "KADREL-RIGHT 1920,0 1280x720"}));
  // Removing the monitor that holds the server's output must not bring back
  // the automatic whole-screen monitor.
  server.deleteMonitor("KADREL-LEFT");
  EXPECT_EQ(monitors(server), (std::vector<std::string>{"KADREL-RIGHT 1920,0 1280x720"}));
}

TEST(XServer, OpensManagedWindowsAndEndsEveryProcessItStarted) {
  pid_t terminal = 0;
  pid_t logo = 0;
  {
    // The server lives in an inner scope, so the last check sees what its destruction did to the
    // terminal it started.
    XServer server;
    const Launched launched =
        server.open({.executable = "xterm", .geometry = "80x24+100+100", .title = "Fixture", .role = "main"});
    terminal = launched.pid;
    EXPECT_NE(launched.window, 0u);
    logo = server.open({.executable = "xlogo", .geometry = "200x200+300+300"}).pid;
    server.stop(logo);
    // stop ends only the given process; the terminal must still be running.
    EXPECT_FALSE(alive(logo));
    EXPECT_TRUE(alive(terminal));
  }
  EXPECT_FALSE(alive(terminal));
}

}  // namespace
}  // namespace kadrel::desktop::testing
