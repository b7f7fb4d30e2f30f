/*
 * Checks whether a process running as uid and gid 65534 can connect to a local socket, send a
 * request and read back an answer. The work runs in a forked child so the parent keeps its own
 * identity, and the child reports the outcome only through its exit status, which the parent turns
 * into the result.
 */
#include "kadrel/testing/Stranger.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"

namespace kadrel::testing {
namespace {

constexpr uid_t kNobody = 65534;

enum ChildStatus : int { kNoAnswer = 0, kAnswered = 1, kNotNobody = 3 };

}  // namespace

bool nobodyGetsAnAnswer(const std::filesystem::path& socket, std::string_view request, double timeoutSeconds) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot start a child process");
  if (child == 0) {
    // The group must be dropped first: once the uid is no longer privileged, setgid would be
    // refused.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(kNotNobody);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = LocalSocket::address(socket.string());
    // A refused connection counts as no answer, the same as a protocol error on the exchange.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(kNoAnswer);
    try {
      LocalSocket::write(fd, asBytes(request));
      LocalSocket::read(fd, NativeFrame::maximum, timeoutSeconds);
      ::_exit(kAnswered);
    } catch (const BrowserProtocolError&) {
      ::_exit(kNoAnswer);
    }
  }
  int status = 0;
  // Retries when a signal interrupts waitpid, so status is read only after the child has really
  // ended.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNotNobody) throw std::runtime_error("could not become nobody");
  // Any end other than a clean kNoAnswer exit, including death by a signal, counts as an answer.
  return !WIFEXITED(status) || WEXITSTATUS(status) != kNoAnswer;
}

}  // namespace kadrel::testing
