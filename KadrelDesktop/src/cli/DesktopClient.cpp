/*
 * Locates the running kadrel-desktop's sockets and carries out one request and response on one of
 * them. desktopSockets takes an explicit folder first, then the environment's instance folder,
 * then the X session. exchange connects, writes one frame, reads one frame and closes the
 * connection. Every failure along the way becomes a CommandFailure that names a remedy.
 */
#include "cli/DesktopClient.hpp"

#include <unistd.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <kadrel/BrowserProtocolError.hpp>
#include <kadrel/LocalSocket.hpp>

#include "cli/Commands.hpp"
#include "common/DesktopPaths.hpp"
#include "windowing/Session.hpp"

namespace kadrel::cli {
namespace {

// Owns a connected descriptor and closes it when destroyed. Copying is deleted, so the descriptor
// is closed exactly once.
class Connection {
 public:
  explicit Connection(LocalSocket::Descriptor fd) : fd_(fd) {}
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  LocalSocket::Descriptor fd() const { return fd_; }

 private:
  LocalSocket::Descriptor fd_;
};

}  // namespace

DesktopSockets desktopSockets(const std::optional<std::string>& display,
                              const std::optional<std::filesystem::path>& folder) {
  namespace paths = desktop::paths;
  if (folder) {
    // The file names are the instance's own; only the folder moves.
    return {paths::commandSocketIn(*folder), paths::managementSocketIn(*folder)};
  }
  // The environment's folder needs no session either.
  if (const std::optional<std::filesystem::path> chosen = paths::chosenInstanceFolder()) {
    return {paths::commandSocketIn(*chosen), paths::managementSocketIn(*chosen)};
  }
  const std::optional<desktop::Session> session = desktop::findSession(display);
  if (!session) throw CommandFailure("No X display is known: set DISPLAY or pass --x-display, then try again.");
  return {paths::commandSocket(session->name), paths::managementSocket(session->name)};
}

std::string exchange(const std::filesystem::path& socket, std::string_view request, double timeout,
                     std::size_t maximum) {
  LocalSocket::Descriptor fd = -1;
  try {
    fd = LocalSocket::connectToApp(socket.string());
  } catch (const BrowserProtocolError& error) {
    // A connect error of kind invalidMessage is reported as a path too long; every other connect
    // error is read as nothing listening.
    if (error.value() == BrowserProtocolError::invalidMessage) {
      throw CommandFailure("The socket path " + socket.string() +
                           " is too long for a local socket: use a shorter folder, then try again.");
    }
    throw CommandFailure("Kadrel is not running: start kadrel-desktop first.");
  }
  // The descriptor is handed over only once the connect has succeeded, so every later throw closes
  // the socket.
  const Connection connection(fd);
  LocalSocket::configure(connection.fd());
  try {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.data());
    LocalSocket::write(connection.fd(), std::span<const std::uint8_t>(bytes, request.size()));
  } catch (const BrowserProtocolError&) {
    throw CommandFailure(
        "Kadrel closed the connection before taking the request: check that kadrel-desktop "
        "still runs, then try again.");
  }
  try {
    // The read waits at most timeout seconds and accepts at most maximum bytes.
    const std::vector<std::uint8_t> answer = LocalSocket::read(connection.fd(), maximum, timeout);
    return std::string(answer.begin(), answer.end());
  } catch (const BrowserProtocolError& error) {
    if (error.value() == BrowserProtocolError::disconnected) {
      // The timeout is shown cut to whole seconds, e.g. 2.5 reads as 2.
      throw CommandFailure("Kadrel did not answer (it hung up or took longer than " +
                           std::to_string(static_cast<long>(timeout)) +
                           " seconds): check that kadrel-desktop still runs, then try again.");
    }
    throw CommandFailure(
        "Kadrel sent an answer this command line cannot read: use a kadrel and a kadrel-desktop "
        "of the same version.");
  }
}

}  // namespace kadrel::cli
