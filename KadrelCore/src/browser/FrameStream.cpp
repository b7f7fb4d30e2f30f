/*
 * Reads and writes length-prefixed NativeFrame frames on a descriptor the caller owns.
 * FrameReader::next reads the header, checks the length against the limit before reading any
 * payload, grows its one buffer as needed, reads the payload and zeroes the padding after it for
 * simdjson. FrameWriter::write sends header and payload as two iovecs and moves past whatever each
 * partial write accepted. Both turn end of stream and failed I/O into a disconnected
 * BrowserProtocolError.
 */
#include "browser/FrameStream.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "kadrel/BrowserProtocolError.hpp"

namespace kadrel {
namespace {

[[noreturn]] void fail(BrowserProtocolError::Code code) { throw BrowserProtocolError(code); }

void readExactly(int fd, char* buffer, std::size_t count) {
  std::size_t received = 0;
  while (received < count) {
    const ssize_t got = ::read(fd, buffer + received, count - received);
    if (got > 0) {
      received += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      fail(BrowserProtocolError::disconnected);
    }
  }
}

}  // namespace

simdjson::padded_string_view FrameReader::next(std::size_t maximum) {
  std::array<std::uint8_t, NativeFrame::headerSize> header{};
  readExactly(fd_, reinterpret_cast<char*>(header.data()), header.size());
  const std::size_t size = NativeFrame::length(header);
  if (size > maximum) fail(BrowserProtocolError::oversized);
  if (size > capacity_) {
    // Doubling keeps a stream of slowly growing frames from reallocating
    // every time; the frame limit bounds it. new[] of char leaves the memory
    // untouched, so only the bytes a frame fills are ever faulted in.
    const std::size_t capacity = std::max(size, std::min(capacity_ * 2, NativeFrame::maximum));
    buffer_.reset();  // the old contents are not needed: give the memory back first
    buffer_.reset(new char[capacity + simdjson::SIMDJSON_PADDING]);
    capacity_ = capacity;
  }
  readExactly(fd_, buffer_.get(), size);
  // Only the padding just after this frame is zeroed; older bytes beyond it are left as they were.
  std::memset(buffer_.get() + size, 0, simdjson::SIMDJSON_PADDING);
  return simdjson::padded_string_view(buffer_.get(), size, capacity_ + simdjson::SIMDJSON_PADDING);
}

FrameWriter::FrameWriter(int fd) : fd_(fd) {
  struct stat status {};
  // Checked once: sendmsg works only on sockets, so other descriptors go through writev.
  socket_ = ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

void FrameWriter::write(std::span<const std::uint8_t> payload) {
  std::array<std::uint8_t, NativeFrame::headerSize> header = NativeFrame::header(payload.size());

  std::array<iovec, 2> parts{iovec{header.data(), header.size()},
                             iovec{const_cast<std::uint8_t*>(payload.data()), payload.size()}};
  iovec* pending = parts.data();
  std::size_t pendingCount = parts.size();
  while (pendingCount > 0) {
    ssize_t wrote;
#if defined(MSG_NOSIGNAL)
    if (socket_) {
      msghdr message{};
      message.msg_iov = pending;
      message.msg_iovlen = pendingCount;
      wrote = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
    } else {
      wrote = ::writev(fd_, pending, static_cast<int>(pendingCount));
    }
#else
    // Sockets carry SO_NOSIGPIPE here (LocalSocket::configure).
    wrote = ::writev(fd_, pending, static_cast<int>(pendingCount));
#endif
    // An interrupted write is retried with the same pending parts.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) fail(BrowserProtocolError::disconnected);
    auto sent = static_cast<std::size_t>(wrote);
    // With a 4-byte header, a 100-byte payload and 50 bytes written, the header is skipped,
    // leaving 46, and the payload part is advanced by 46 with 54 bytes still to send.
    while (pendingCount > 0 && sent >= pending->iov_len) {
      sent -= pending->iov_len;
      ++pending;
      --pendingCount;
    }
    if (pendingCount > 0) {
      pending->iov_base = static_cast<std::uint8_t*>(pending->iov_base) + sent;
      pending->iov_len -= sent;
    }
  }
}

}  // namespace kadrel
