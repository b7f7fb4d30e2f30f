#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrel::testing {

// The host executable running as a child process the way the browser starts
// it: arguments of our choosing, $HOME pointing where the test says, standard
// input and output on pipes that play the browser, standard error captured.
class HostProcess {
 public:
  // `closed` lists standard descriptors (0, 1, 2) the process starts without;
  // the test side of a closed one gets the end of file or a broken pipe.
  HostProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
              const std::filesystem::path& home, const std::vector<int>& closed = {});
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Where the browser writes (the host's standard input).
  int toHost() const { return toHost_; }
  // Where the browser reads (the host's standard output).
  int fromHost() const { return fromHost_; }
  void closeToHost();
  void closeFromHost();

  // The exit status once the process has ended, 128 + signal for a signal,
  // or nothing when it still runs after `limit`.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);

  // Everything the host wrote to standard error (reads until the host ends).
  std::string standardError();

 private:
  pid_t pid_ = -1;
  int toHost_ = -1;
  int fromHost_ = -1;
  int errors_ = -1;
  std::optional<int> status_;
};

}  // namespace kadrel::testing
