/*
 * Starts child processes with posix_spawn. One function runs a program by path with its output
 * discarded and waits for it; the other starts a program in its own session and returns its
 * process id without waiting. Two small owners hold the spawn file actions and attributes, so they
 * are destroyed on every way out, including a throw, and each failing setup call throws
 * std::system_error through fail. Arguments are first copied into owned strings, because
 * argumentVector's pointers stay valid only while those copies live.
 */
#include "platform/ChildProcess.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

// Declared here and passed to each spawn so that the child inherits this process's environment.
extern char** environ;

namespace kadrel::platform {
namespace {

[[noreturn]] void fail(int error, const char* what) {
  // posix_spawn reports errors as return values; a zero error still becomes EIO so that a failure
  // never reads as success.
  throw std::system_error(error != 0 ? error : EIO, std::generic_category(), what);
}

// posix_spawn_file_actions_t, destroyed when it goes away.
class FileActions {
 public:
  FileActions() {
    if (const int error = ::posix_spawn_file_actions_init(&actions_); error != 0) fail(error, "posix_spawn");
  }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  // The open runs in the child before the program starts; stdin needs O_RDONLY instead of this
  // default.
  void openNullDevice(int fd, int flags = O_WRONLY) {
    if (const int error = ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0); error != 0) {
      fail(error, "posix_spawn");
    }
  }
  void changeDirectory(const std::filesystem::path& folder) {
    // Actions run in the order queued, so the null device opens come first; their path is
    // absolute, so the later folder change does not affect them.
    if (const int error = ::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()); error != 0) {
      fail(error, "posix_spawn");
    }
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

// posix_spawnattr_t, destroyed when it goes away.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    if (const int error = ::posix_spawnattr_init(&attributes_); error != 0) fail(error, "posix_spawn");
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  void setFlags(short flags) {
    if (const int error = ::posix_spawnattr_setflags(&attributes_, flags); error != 0) fail(error, "posix_spawn");
  }
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

// argv for posix_spawn: pointers into `arguments`, which must outlive it.
std::vector<char*> argumentVector(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // The terminating null that marks the end of argv.
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

ChildExit runDiscardingOutput(const std::filesystem::path& program, std::span<const std::string> arguments) {
  FileActions actions;
  actions.openNullDevice(STDOUT_FILENO);
  actions.openNullDevice(STDERR_FILENO);

  // argv[0] is the program's own path, and `arguments` follow it.
  std::vector<std::string> copies{program.string()};  // argv is not const in C
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = argumentVector(copies);

  pid_t pid = -1;
  if (const int error = ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
      error != 0) {
    fail(error, "posix_spawn");
  }
  int wait = 0;
  while (::waitpid(pid, &wait, 0) < 0) {
    if (errno != EINTR) fail(errno, "waitpid");
  }
  // A child killed by SIGKILL gives {9, true}, and exit(3) gives {3, false}.
  if (WIFSIGNALED(wait)) return ChildExit{WTERMSIG(wait), true};
  return ChildExit{WEXITSTATUS(wait), false};
}

pid_t startDetached(std::span<const std::string> arguments, const std::filesystem::path& workingDirectory) {
  // argv.front() below must be a program name, not the terminating null.
  if (arguments.empty()) fail(EINVAL, "posix_spawn");
  FileActions actions;
  actions.openNullDevice(STDIN_FILENO, O_RDONLY);
  actions.openNullDevice(STDOUT_FILENO);
  actions.openNullDevice(STDERR_FILENO);
  if (!workingDirectory.empty()) actions.changeDirectory(workingDirectory);
  // A session of its own, so that it outlives us and our terminal's signals
  // do not reach it.
  SpawnAttributes attributes;
  attributes.setFlags(POSIX_SPAWN_SETSID);

  std::vector<std::string> copies(arguments.begin(), arguments.end());
  std::vector<char*> argv = argumentVector(copies);
  pid_t pid = -1;
  // posix_spawnp searches the path only when argv[0] holds no '/'.
  if (const int error = ::posix_spawnp(&pid, argv.front(), actions.get(), attributes.get(), argv.data(), environ);
      error != 0) {
    fail(error, "posix_spawn");
  }
  return pid;
}

}  // namespace kadrel::platform
