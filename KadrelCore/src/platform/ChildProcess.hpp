#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace kadrel::platform {

// How a child process ended.
struct ChildExit {
  int status = 0;         // the exit status, or the signal's number when `signaled`
  bool signaled = false;  // ended by a signal rather than by exiting

  bool succeeded() const { return !signaled && status == 0; }

  friend bool operator==(const ChildExit&, const ChildExit&) = default;
};

// Runs `program` (a path; the search path is not consulted) with `arguments`
// after its own name, its standard output and standard error sent to the null
// device and everything else inherited, and waits for it to end. A program
// that cannot be started throws std::system_error with the operating
// system's error (ENOENT for a missing program, EACCES for one that may not
// be run).
ChildExit runDiscardingOutput(const std::filesystem::path& program, std::span<const std::string> arguments);

}  // namespace kadrel::platform
