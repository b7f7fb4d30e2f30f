/*
 * Starts kadrel-desktop as a child process whose environment is the test's own with DISPLAY
 * replaced, optionally sending its standard error to a file, then polls until both sockets accept
 * a connection, the child exits, or 20 seconds pass. Each request opens a fresh connection to one
 * socket, writes one body, reads one answer and closes it. pid_ becomes -1 once the child has been
 * reaped, so the destructor signals only a child that is still running.
 */
#include "DesktopProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <kadrel/BrowserProtocolError.hpp>
#include <kadrel/LocalSocket.hpp>
#include <kadrel/NativeFrame.hpp>

#include "common/DesktopPaths.hpp"
#include "x11/X11Session.hpp"

extern char** environ;

namespace kadrel::desktop::testing {
namespace {

constexpr double kAnswerLimit = 30;

// One connection per exchange; the descriptor is closed on both the normal and the throwing path,
// so a failed write or read leaves no descriptor open.
std::string exchange(const std::filesystem::path& socket, std::string_view body) {
  const LocalSocket::Descriptor fd = LocalSocket::connectToApp(socket.string());
  try {
    LocalSocket::write(fd, asBytes(body));
    const std::vector<std::uint8_t> answer = LocalSocket::read(fd, NativeFrame::maximum, kAnswerLimit);
    ::close(fd);
    return std::string(answer.begin(), answer.end());
  } catch (...) {
    ::close(fd);
    throw;
  }
}

// Follows the shell convention: the exit code for a normal exit, otherwise 128 plus the signal,
// e.g. SIGKILL (9) gives 137.
int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

DesktopProcess::DesktopProcess(std::string display, bool waitUntilReady, const std::filesystem::path& errors)
    : display_(std::move(display)) {
  // DISPLAY goes first and any inherited DISPLAY entry is skipped, so the child sees only the
  // test's display.
  std::vector<std::string> environment{"DISPLAY=" + display_};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with("DISPLAY=")) continue;
    environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  // envp points into the strings held by environment, which must stay alive until posix_spawn
  // below has run.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // A benchmark may compare another build of the application.
  const char* chosen = std::getenv("KADREL_DESKTOP_EXECUTABLE");
  std::string program = chosen != nullptr && *chosen != '\0' ? chosen : KADREL_DESKTOP_EXECUTABLE;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is reopened only in the child; without a path the child shares the test's
  // standard error.
  if (!errors.empty()) {
    ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  const int error = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn kadrel-desktop");
  if (!waitUntilReady) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // Ready once both sockets listen: the management socket opens after the
    // command socket, so a request sent as soon as the first answers could
    // find nothing there yet.
    try {
      const std::string session = x11::sessionName(display_);
      for (const std::filesystem::path& socket : {paths::commandSocket(session), paths::managementSocket(session)}) {
        ::close(LocalSocket::connectToApp(socket.string()));
      }
      return;
    } catch (const BrowserProtocolError&) {
    }
    // A child that has already ended, such as a refused second instance, stops the wait at once
    // instead of polling until the deadline.
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // Already reaped here, so the destructor sends no signal.
      pid_ = -1;
      throw std::runtime_error("kadrel-desktop ended at start with status " + std::to_string(statusOf(status)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("kadrel-desktop did not open its command socket");
}

DesktopProcess::~DesktopProcess() {
  if (pid_ > 0) end(SIGKILL);
}

int DesktopProcess::end(int signal) {
  ::kill(pid_, signal);
  return wait();
}

int DesktopProcess::wait() {
  int status = 0;
  // Retries only when a signal interrupts the wait.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return statusOf(status);
}

LocalCommandResponse DesktopProcess::command(const LocalCommandRequest& request) const {
  return fromJson<LocalCommandResponse>(commandBody(toJson(request)));
}

std::string DesktopProcess::commandBody(std::string_view body) const {
  return exchange(paths::commandSocket(x11::sessionName(display_)), body);
}

ManagementResponse DesktopProcess::manage(const ManagementRequest& request) const {
  return ManagementResponse::decode(exchange(paths::managementSocket(x11::sessionName(display_)), toJson(request)));
}

}  // namespace kadrel::desktop::testing
