#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "kadrel/BrowserProtocolError.hpp"

namespace kadrel::testing {

// Both ends of a connected local stream socket: the test holds `far` and
// plays the peer of whatever uses `near`. Open ends are closed at the end.
struct SocketPair {
  int near = -1;
  int far = -1;

  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::system_error(errno, std::generic_category());
    near = fds[0];
    far = fds[1];
  }
  ~SocketPair() {
    closeFar();
    if (near >= 0) ::close(near);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  // Hands `near` to an owner that closes it itself.
  int releaseNear() { return std::exchange(near, -1); }

  void closeFar() {
    if (far >= 0) ::close(std::exchange(far, -1));
  }

  // Writes raw bytes from the peer's end, all at once.
  void sendRaw(const std::vector<std::uint8_t>& bytes) const {
    if (::write(far, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::system_error(errno, std::generic_category(), "write");
    }
  }
};

// The case of the BrowserProtocolError that `operation` throws, or nothing
// when it succeeds.
template <class Operation>
std::optional<BrowserProtocolError::Code> protocolErrorOf(Operation&& operation) {
  try {
    std::forward<Operation>(operation)();
  } catch (const BrowserProtocolError& error) {
    return error.value();
  }
  return std::nullopt;
}

}  // namespace kadrel::testing
