#pragma once
// The built kadrel-desktop run as a child on a test's X display, under the
// test's $HOME, and a client of its two sockets. The destructor kills a
// child still running, so a failed test leaves nothing behind.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <kadrel/LocalCommandRequest.hpp>
#include <kadrel/LocalCommandResponse.hpp>

#include "common/ManagementProtocol.hpp"

namespace kadrel::desktop::testing {

class DesktopProcess {
 public:
  // Starts kadrel-desktop ($KADREL_DESKTOP_EXECUTABLE when set, else the one
  // built here) on `display`; waits until both its sockets
  // answer when `waitUntilReady`. Its standard error goes to `errors` when
  // one is named (created or truncated), else to the test's.
  explicit DesktopProcess(std::string display, bool waitUntilReady = true, const std::filesystem::path& errors = {});
  ~DesktopProcess();
  DesktopProcess(const DesktopProcess&) = delete;
  DesktopProcess& operator=(const DesktopProcess&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& display() const { return display_; }

  // Sends `signal` and waits for the end; gives the exit status, or 128 +
  // the signal that ended it.
  int end(int signal);
  // Waits for the child to end by itself; gives its status as end() does.
  int wait();

  LocalCommandResponse command(const LocalCommandRequest& request) const;
  ManagementResponse manage(const ManagementRequest& request) const;
  // One raw body on the command socket; gives the raw answer.
  std::string commandBody(std::string_view body) const;

 private:
  std::string display_;
  pid_t pid_ = -1;
};

}  // namespace kadrel::desktop::testing
