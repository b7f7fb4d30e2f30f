#include "platform/ChildProcess.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

extern char** environ;

namespace kadrel::platform {
namespace {

[[noreturn]] void fail(int error, const char* what) {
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

  void openNullDevice(int fd) {
    if (const int error = ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_WRONLY, 0); error != 0) {
      fail(error, "posix_spawn");
    }
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

}  // namespace

ChildExit runDiscardingOutput(const std::filesystem::path& program, std::span<const std::string> arguments) {
  FileActions actions;
  actions.openNullDevice(STDOUT_FILENO);
  actions.openNullDevice(STDERR_FILENO);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  std::string name = program.string();
  argv.push_back(name.data());
  std::vector<std::string> copies(arguments.begin(), arguments.end());  // argv is not const in C
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (const int error = ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
      error != 0) {
    fail(error, "posix_spawn");
  }
  int wait = 0;
  while (::waitpid(pid, &wait, 0) < 0) {
    if (errno != EINTR) fail(errno, "waitpid");
  }
  if (WIFSIGNALED(wait)) return ChildExit{WTERMSIG(wait), true};
  return ChildExit{WEXITSTATUS(wait), false};
}

}  // namespace kadrel::platform
