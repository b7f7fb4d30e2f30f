#pragma once

#include <sys/types.h>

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

// Starts `arguments` (the program first, looked up on the search path when
// it holds no '/'; no shell reads any of them) in a session of its own, in
// `workingDirectory` when one is given, with standard input, output and error
// on the null device and the environment inherited, and does not wait for
// it. Gives its process id; the caller reaps it. Throws std::system_error
// with the operating system's error when it cannot be started (ENOENT for a
// missing program or folder, EACCES, EINVAL for no arguments).
pid_t startDetached(std::span<const std::string> arguments, const std::filesystem::path& workingDirectory = {});

}  // namespace kadrel::platform
