#pragma once
// A private X display for a test: Xvfb on a free display number, one screen
// split into RandR monitors, and (by default) a window manager managing it:
// openbox, or the one $KADREL_TEST_WM names. Programs
// started through the fixture run in process groups of their own; the
// destructor ends every one of them and the server, whatever the test did
// (SIGTERM, then SIGKILL after a grace period). The server and the window
// manager also die with the test process (PR_SET_PDEATHSIG), and the programs
// end when their server goes, so a crashed test leaves nothing running.
//
// Errors: the constructor throws std::runtime_error when the server or the
// window manager does not come up within the time limit, std::system_error
// when a process cannot be started. Nothing is written to disk except by the
// programs themselves (Xvfb's lock file and socket, removed when it ends).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace kadrel::desktop::testing {

// A RandR monitor in root-window pixels.
struct Monitor {
  std::string name{};  // the monitor's name atom; the display id the window system reports
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool primary = false;
};

// An X program to start, with the usual toolkit options.
struct Program {
  std::string executable{};              // "xterm", "xlogo", "xclock", "xeyes", ...
  std::string geometry{};                // "-geometry", e.g. "400x300+100+50"; empty leaves it out
  std::string title{};                   // "-title"
  std::string instance{};                // "-name": the WM_CLASS instance
  std::string className{};               // "-class" (xterm only): the WM_CLASS class
  std::optional<std::string> role{};     // WM_WINDOW_ROLE, set by the fixture once the window shows
  std::vector<std::string> arguments{};  // anything else, appended as given
};

// A started program and its managed top-level (client) window.
struct Launched {
  pid_t pid = 0;
  std::uint32_t window = 0;
};

class XServer {
 public:
  struct Options {
    int width = 3840;
    int height = 1080;
    // Two side-by-side 1920x1080 monitors, the left one primary.
    std::vector<Monitor> monitors = {{"KADREL-LEFT", 0, 0, 1920, 1080, true},
                                     {"KADREL-RIGHT", 1920, 0, 1920, 1080, false}};
    bool windowManager = true;  // start `manager` and wait until it manages the screen
    std::string manager = defaultManager();
  };

  // The managers the fixture knows how to start: the stacking managers the
  // application is tested under, and the tiling manager "i3".
  static const std::vector<std::string>& stackingManagers();  // openbox fluxbox icewm metacity xfwm4
  // $KADREL_TEST_WM when it is set and not empty, else "openbox".
  static std::string defaultManager();

  XServer();
  explicit XServer(Options options);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // The display name to connect to, e.g. ":7".
  const std::string& display() const { return display_; }

  // The fixture's own connection, for tests that make windows or read
  // properties; it lives as long as the fixture.
  xcb_connection_t* connection() const { return connection_; }
  std::uint32_t root() const { return root_; }

  // Starts `command` (program and arguments, found on PATH) on this display
  // in a new process group; gives its pid.
  pid_t launch(const std::vector<std::string>& command);
  // Starts `program` and waits until the window manager lists its window:
  // the one whose _NET_WM_PID is the program's pid or, for programs that do
  // not state one, the first new window without a pid. Sets the role when
  // asked. Open one program at a time.
  Launched open(const Program& program, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Ends one started program (its whole process group) and reaps it.
  void stop(pid_t pid);

  // The managed client window of `pid` once the window manager lists it;
  // nothing when none shows within `limit`.
  std::optional<std::uint32_t> waitForWindow(pid_t pid, std::chrono::milliseconds limit);

  // Adds a monitor, or replaces the one with the same name.
  void setMonitor(const Monitor& monitor);
  void deleteMonitor(const std::string& name);

  // Sends pending requests and waits until the server has handled them.
  void sync();

  // Hands the screen to `manager` while everything runs, as a user switching
  // managers does: through the manager's own --replace where it has one (the
  // old manager gives the screen up and ends), else after ending the old one.
  // Returns once the new manager manages the screen. Throws
  // std::runtime_error as the constructor does.
  void replaceWindowManager(const std::string& manager);

 private:
  struct Child {
    pid_t pid;
    std::string name;
  };
  pid_t spawn(const std::vector<std::string>& command, int displayFd, bool dieWithTest);
  void startServer(const Options& options);
  void startWindowManager(const std::string& manager, bool replacing);
  void waitUntilManaged(const std::string& manager);
  void endAll();
  std::optional<std::uint32_t> waitForClient(pid_t pid, std::chrono::milliseconds limit,
                                             const std::optional<std::vector<std::uint32_t>>& before);

  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::vector<std::string> monitors_;  // the names of the monitors made here
  std::vector<Child> children_;        // in start order; ended in reverse
  pid_t manager_ = 0;                  // the running window manager's process (group), 0 when none
};

}  // namespace kadrel::desktop::testing
