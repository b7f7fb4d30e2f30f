/*
 * Implements the connection handle on top of LocalSocket's frame I/O. One mutex orders writes
 * against shutdown() and finish(), so write() cannot reach the descriptor once finish() has closed
 * it; read() takes no lock.
 */
#include "kadrel/BrowserConnection.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>

#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/NativeFrame.hpp"

namespace kadrel {

BrowserConnection::BrowserConnection(LocalSocket::Descriptor fd) : id_(Uuid::random()), fd_(fd) {
  LocalSocket::configure(fd_);
  // SO_SNDTIMEO limits each blocking send call to 2 seconds; a send that times out fails, and
  // LocalSocket::write reports it as disconnected.
  const timeval limit{sendTimeoutSeconds, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

std::vector<std::uint8_t> BrowserConnection::read() {
  return LocalSocket::read(fd_, NativeFrame::maximum, std::nullopt);
}

void BrowserConnection::write(std::span<const std::uint8_t> payload) {
  const std::lock_guard guard(lock_);
  if (stopped_ || closed_) throw BrowserProtocolError(BrowserProtocolError::disconnected);
  LocalSocket::write(fd_, payload);
}

void BrowserConnection::shutdown() {
  const std::lock_guard guard(lock_);
  // After finish() the descriptor number may already belong to another file, so shutdown() must
  // not touch it.
  if (closed_) return;
  stopped_ = true;
  ::shutdown(fd_, SHUT_RDWR);
}

void BrowserConnection::finish() {
  const std::lock_guard guard(lock_);
  if (closed_) return;
  stopped_ = true;
  closed_ = true;
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
}

}  // namespace kadrel
