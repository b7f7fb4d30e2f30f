/*
 * Hands a folder tree to nobody and drops this process's groups, group and user to nobody, either
 * for good or in a forked child. That child runs some work and sends its text result back through
 * a pipe. The parent reads until end of file, reaps the child and turns its exit status into the
 * result or an exception.
 */
#include "kadrel/testing/Nobody.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "platform/FileSystem.hpp"

namespace kadrel::testing {
namespace {

// Exit statuses of the child of asNobody beyond 0 (done).
constexpr int kNotNobody = 3;

// Loops over partial writes and EINTR, and gives up silently on any other failure.
void writeAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace

bool canBecomeNobody() { return ::geteuid() == 0; }

void becomeNobody(const std::filesystem::path& root) {
  const auto own = [](const std::filesystem::path& path) {
    // lchown changes a symbolic link itself rather than its target.
    if (::lchown(path.c_str(), kNobodyID, kNobodyID) != 0) {
      throw std::system_error(errno, std::generic_category(), path);
    }
  };
  own(root);
  for (const std::filesystem::path& path : files::listRecursively(root)) own(path);
  // Groups and group come first, because once the user is no longer root they could not be
  // changed.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyID) != 0 || ::setuid(kNobodyID) != 0) {
    throw std::system_error(errno, std::generic_category(), "setuid");
  }
  ::prctl(PR_SET_DUMPABLE, 1);  // keeps /proc/self readable for the sanitizers
}

std::string asNobody(const std::filesystem::path& root, const std::function<std::string()>& work) {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot start a child process");
  if (child == 0) {
    ::close(channel[0]);
    try {
      becomeNobody(root);
    } catch (const std::exception&) {
      ::_exit(kNotNobody);
    }
    std::string result;
    try {
      result = work();
    } catch (const std::exception& error) {
      result = std::string("threw: ") + error.what();
    }
    // After sending the result, _exit ends the child without running the destructors or atexit
    // handlers it inherited.
    writeAll(channel[1], result);
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  // waitpid is retried on EINTR; the exit status then decides between returning the result and
  // throwing.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNotNobody) throw std::runtime_error("could not become nobody");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the child acting as nobody failed");
  return result;
}

}  // namespace kadrel::testing
