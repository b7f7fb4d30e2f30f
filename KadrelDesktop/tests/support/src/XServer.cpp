#include "kadrel/desktop/testing/XServer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace kadrel::desktop::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 15s;
constexpr auto kGrace = 2s;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply) {
  return Reply<T>(reply, &std::free);
}

xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
  auto reply = own(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  if (!reply) throw std::runtime_error("XServer: cannot intern atom " + name);
  return reply->atom;
}

// The first 32-bit value of a root or window property, when it holds one.
std::optional<std::uint32_t> cardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type) {
  auto reply =
      own(xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

std::vector<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type) {
  auto reply = own(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 65536), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// How to start each window manager the fixture knows, without a session
// manager, compositing or anything else a desktop would add.
struct ManagerCommand {
  std::string_view name;
  std::vector<std::string> command;
  std::string replace;  // the option that takes over from a running manager; empty when it has none
};

std::string searchPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/usr/bin:/bin";
}

const std::vector<ManagerCommand>& managerCommands() {
  // metacity and xfwm4 want a session bus; dbus-run-session gives each its
  // own and ends it with the manager.
  static const std::vector<ManagerCommand> commands{
      {"openbox", {"openbox", "--sm-disable"}, "--replace"},
      // fluxbox paints its style's wallpaper through fbsetbg; the tests' own
      // stands in for it (see managers/fbsetbg).
      {"fluxbox", {"env", "PATH=" KADREL_TEST_MANAGER_TOOLS ":" + searchPath(), "fluxbox"}, ""},
      {"icewm", {"icewm"}, "--replace"},
      {"metacity", {"dbus-run-session", "--", "metacity", "--sm-disable", "--no-composite"}, "--replace"},
      {"xfwm4", {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"}, "--replace"},
      // An empty configuration: no bar, no key bindings, only the tiling.
      {"i3", {"i3", "-c", "/dev/null"}, "--replace"},
  };
  return commands;
}

const ManagerCommand& managerCommand(const std::string& name) {
  for (const ManagerCommand& entry : managerCommands()) {
    if (entry.name == name) return entry;
  }
  throw std::invalid_argument("XServer: no window manager called \"" + name + "\" is known");
}

void checkRequest(xcb_connection_t* connection, xcb_void_cookie_t cookie, const char* what) {
  if (auto error = own(xcb_request_check(connection, cookie))) {
    throw std::runtime_error(std::string("XServer: ") + what + " failed with X error " +
                             std::to_string(error->error_code));
  }
}

}  // namespace

XServer::XServer() : XServer(Options{}) {}

XServer::XServer(Options options) {
  try {
    startServer(options);
    if (options.windowManager) {
      startWindowManager(options.manager, false);
      waitUntilManaged(options.manager);
    }
  } catch (...) {
    endAll();
    throw;
  }
}

XServer::~XServer() { endAll(); }

pid_t XServer::spawn(const std::vector<std::string>& command, int displayFd, bool dieWithTest) {
  // Everything the child needs is built before fork: only async-signal-safe
  // calls happen between fork and exec.
  std::vector<std::string> storage = command;
  if (displayFd >= 0) {
    storage.insert(storage.begin() + 1, {"-displayfd", "3"});
  }
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> environmentStorage;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "DISPLAY=", 8) != 0) environmentStorage.emplace_back(*entry);
  }
  if (!display_.empty()) environmentStorage.push_back("DISPLAY=" + display_);
  std::vector<char*> envp;
  for (std::string& entry : environmentStorage) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    ::setpgid(0, 0);
    // The server and the window manager die with the test process; the X
    // programs then lose their connection and end too. (xterm starts five
    // seconds late with a parent-death signal set, so programs go without.)
    if (dieWithTest) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);  // the test ended while we forked
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    if (displayFd >= 0) {
      // dup2 onto itself keeps close-on-exec, so clear it in that case.
      if (displayFd == 3) {
        ::fcntl(3, F_SETFD, 0);
      } else {
        ::dup2(displayFd, 3);
      }
    }
    if (null > 3) ::close(null);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also from here, so a kill right after spawn reaches the group
  children_.push_back({pid, command.front()});
  return pid;
}

void XServer::startServer(const Options& options) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  try {
    // -displayfd lets the server choose a free display number itself, so
    // tests running at the same time never race for one.
    spawn({"Xvfb", "-screen", "0", std::to_string(options.width) + "x" + std::to_string(options.height) + "x24",
           "-nolisten", "tcp", "-noreset", "+extension", "RANDR", "+extension", "Composite"},
          fds[1], true);
  } catch (...) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw;
  }
  ::close(fds[1]);

  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (number.empty() || number.back() != '\n') {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&entry, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    char buffer[32];
    const ssize_t got = ready > 0 ? ::read(fds[0], buffer, sizeof buffer) : 0;
    if (got <= 0) {
      ::close(fds[0]);
      throw std::runtime_error("XServer: Xvfb did not report a display number (is it installed?)");
    }
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  number.pop_back();
  display_ = ":" + number;

  connection_ = xcb_connect(display_.c_str(), nullptr);
  if (xcb_connection_has_error(connection_)) throw std::runtime_error("XServer: cannot connect to " + display_);
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;

  auto version = own(xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
  if (!version || (version->major_version == 1 && version->minor_version < 5)) {
    throw std::runtime_error("XServer: the server lacks RandR 1.5 monitors");
  }
  // The server's own output makes an automatic monitor over the whole
  // screen; switching its CRTC off leaves only the monitors made here (the
  // screen keeps its size).
  auto resources = own(xcb_randr_get_screen_resources_current_reply(
      connection_, xcb_randr_get_screen_resources_current(connection_, root_), nullptr));
  if (resources) {
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(resources.get()); ++i) {
      auto reply = own(xcb_randr_set_crtc_config_reply(
          connection_,
          xcb_randr_set_crtc_config(connection_, crtcs[i], XCB_CURRENT_TIME, resources->config_timestamp, 0, 0,
                                    XCB_NONE, XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
          nullptr));
      if (!reply || reply->status != XCB_RANDR_SET_CONFIG_SUCCESS) {
        throw std::runtime_error("XServer: cannot switch off the server's own monitor");
      }
    }
  }
  for (const Monitor& monitor : options.monitors) setMonitor(monitor);
}

const std::vector<std::string>& XServer::stackingManagers() {
  static const std::vector<std::string> names{"openbox", "fluxbox", "icewm", "metacity", "xfwm4"};
  return names;
}

std::string XServer::defaultManager() {
  const char* chosen = std::getenv("KADREL_TEST_WM");
  return chosen != nullptr && *chosen != '\0' ? chosen : "openbox";
}

void XServer::startWindowManager(const std::string& manager, bool replacing) {
  const ManagerCommand& entry = managerCommand(manager);
  std::vector<std::string> command = entry.command;
  if (replacing) command.push_back(entry.replace);
  manager_ = spawn(command, -1, true);
}

void XServer::replaceWindowManager(const std::string& manager) {
  const pid_t old = std::exchange(manager_, 0);
  const bool handOver = old != 0 && !managerCommand(manager).replace.empty();
  if (old != 0 && !handOver) stop(old);
  startWindowManager(manager, handOver);
  if (handOver) {
    // The old manager ends by itself once it has given the screen up; until
    // then it would list the probe window itself.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (::waitpid(old, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        stop(old);
        throw std::runtime_error("XServer: the old window manager did not give the screen to " + manager);
      }
      std::this_thread::sleep_for(10ms);
    }
    ::kill(-old, SIGKILL);  // whatever it left behind in its group (a session bus)
    std::erase_if(children_, [&](const Child& child) { return child.pid == old; });
  }
  waitUntilManaged(manager);
}

void XServer::waitUntilManaged(const std::string& manager) {
  // The manager announces itself (_NET_SUPPORTING_WM_CHECK) before it has
  // read its configuration and started managing; only a window it actually
  // lists shows it is ready. A probe mapped just as a replacing manager takes
  // the screen over may never be managed (mapped after the manager looked for
  // windows, before it asked to hear of new ones), so another probe goes out
  // every half second; all of them go once one is listed.
  const xcb_atom_t clientList = internAtom(connection_, "_NET_CLIENT_LIST");
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  std::vector<xcb_window_t> probes;
  const auto anyListed = [&] {
    const auto clients = cardinals(connection_, root_, clientList, XCB_ATOM_WINDOW);
    return std::any_of(probes.begin(), probes.end(), [&](xcb_window_t probe) {
      return std::find(clients.begin(), clients.end(), probe) != clients.end();
    });
  };
  auto nextProbe = std::chrono::steady_clock::now();
  bool listed = false;
  while (!listed && std::chrono::steady_clock::now() < deadline) {
    if (std::chrono::steady_clock::now() >= nextProbe) {
      probes.push_back(xcb_generate_id(connection_));
      xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probes.back(), root_, 0, 0, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
      xcb_map_window(connection_, probes.back());
      xcb_flush(connection_);
      nextProbe += 500ms;
    }
    listed = anyListed();
    if (!listed) std::this_thread::sleep_for(10ms);
  }
  for (xcb_window_t probe : probes) xcb_destroy_window(connection_, probe);
  xcb_flush(connection_);
  if (!listed) throw std::runtime_error("XServer: " + manager + " did not take over the screen (is it installed?)");
  // Gone from the list again, so tests start from an empty desktop. A probe
  // caught by openbox's start-up scan as it was mapped can stay listed for
  // good after it is destroyed (1 start in 30 or so); a destroyed window is
  // nothing a test sees, so after a short wait the test goes on.
  const auto settled = std::chrono::steady_clock::now() + 2s;
  while (anyListed() && std::chrono::steady_clock::now() < settled) std::this_thread::sleep_for(10ms);
}

pid_t XServer::launch(const std::vector<std::string>& command) {
  if (command.empty()) throw std::invalid_argument("XServer::launch: empty command");
  return spawn(command, -1, false);
}

Launched XServer::open(const Program& program, std::chrono::milliseconds limit) {
  std::vector<std::string> command{program.executable};
  auto option = [&](const char* name, const std::string& value) {
    if (!value.empty()) command.insert(command.end(), {name, value});
  };
  option("-geometry", program.geometry);
  option("-title", program.title);
  option("-name", program.instance);
  option("-class", program.className);
  command.insert(command.end(), program.arguments.begin(), program.arguments.end());

  const xcb_atom_t clientList = internAtom(connection_, "_NET_CLIENT_LIST");
  const std::vector<std::uint32_t> before = cardinals(connection_, root_, clientList, XCB_ATOM_WINDOW);
  const pid_t pid = launch(command);
  const auto window = waitForClient(pid, limit, before);
  if (!window) throw std::runtime_error("XServer: no window of " + program.executable + " showed up");
  if (program.role) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, *window, internAtom(connection_, "WM_WINDOW_ROLE"),
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(program.role->size()), program.role->data());
    sync();
  }
  return {pid, *window};
}

std::optional<std::uint32_t> XServer::waitForWindow(pid_t pid, std::chrono::milliseconds limit) {
  return waitForClient(pid, limit, std::nullopt);
}

std::optional<std::uint32_t> XServer::waitForClient(pid_t pid, std::chrono::milliseconds limit,
                                                    const std::optional<std::vector<std::uint32_t>>& before) {
  const xcb_atom_t clientList = internAtom(connection_, "_NET_CLIENT_LIST");
  const xcb_atom_t pidAtom = internAtom(connection_, "_NET_WM_PID");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    for (std::uint32_t window : cardinals(connection_, root_, clientList, XCB_ATOM_WINDOW)) {
      const auto owner = cardinal(connection_, window, pidAtom, XCB_ATOM_CARDINAL);
      if (owner == static_cast<std::uint32_t>(pid)) return window;
      // Xt programs (xlogo, xclock, xeyes) do not state their pid: take the
      // first pid-less client that was not there before the launch.
      if (!owner && before && std::find(before->begin(), before->end(), window) == before->end()) return window;
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

void XServer::stop(pid_t pid) {
  for (auto child = children_.begin(); child != children_.end(); ++child) {
    if (child->pid != pid) continue;
    ::kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kGrace;
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(5ms);
    }
    ::kill(-pid, SIGKILL);  // whatever the program left behind in its group
    children_.erase(child);
    if (pid == manager_) manager_ = 0;
    return;
  }
}

void XServer::setMonitor(const Monitor& monitor) {
  // libxcb's generated xcb_randr_set_monitor trips its own length assertion,
  // so the request goes out by hand: header, window, then the monitor record.
  struct {
    xcb_randr_set_monitor_request_t header;
    xcb_randr_monitor_info_t info;
  } request{};
  request.header.window = root_;
  request.info.name = internAtom(connection_, monitor.name);
  request.info.primary = monitor.primary ? 1 : 0;
  request.info.x = static_cast<std::int16_t>(monitor.x);
  request.info.y = static_cast<std::int16_t>(monitor.y);
  request.info.width = static_cast<std::uint16_t>(monitor.width);
  request.info.height = static_cast<std::uint16_t>(monitor.height);
  // 96 dpi, so anything that derives a physical size gets a sensible one.
  request.info.width_in_millimeters = static_cast<std::uint32_t>(monitor.width * 254 / 960);
  request.info.height_in_millimeters = static_cast<std::uint32_t>(monitor.height * 254 / 960);
  // The server refuses to redefine a monitor in place; replace it instead.
  if (std::find(monitors_.begin(), monitors_.end(), monitor.name) != monitors_.end()) deleteMonitor(monitor.name);
  const std::size_t length = sizeof request.header + sizeof request.info;
  static const xcb_protocol_request_t kind = {1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
  iovec parts[3] = {{}, {}, {&request, length}};
  const xcb_void_cookie_t cookie{xcb_send_request(connection_, XCB_REQUEST_CHECKED, parts + 2, &kind)};
  checkRequest(connection_, cookie, "RRSetMonitor");
  monitors_.push_back(monitor.name);
}

void XServer::deleteMonitor(const std::string& name) {
  checkRequest(connection_, xcb_randr_delete_monitor_checked(connection_, root_, internAtom(connection_, name)),
               "RRDeleteMonitor");
  std::erase(monitors_, name);
}

void XServer::sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

void XServer::endAll() {
  if (connection_ != nullptr) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
  }
  // Programs first, then the window manager, the server last.
  while (!children_.empty()) stop(children_.back().pid);
}

}  // namespace kadrel::desktop::testing
