/*
 * Implements the per-user socket and its frame I/O. Sockets are created close-on-exec, addresses
 * are fixed-size records, and both connecting and listening end in a same-user check or a probe
 * connection. Frames go out as one encoded buffer in a loop of partial writes, and come in as a
 * header and then a payload, both read under one shared deadline. No state is kept between calls:
 * each function works only on the descriptor or path it is given.
 */
#include "kadrel/LocalSocket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/NativeFrame.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel::LocalSocket {
namespace {

using Clock = std::chrono::steady_clock;

// 100 years, or 3,153,600,000 seconds. In nanoseconds that still fits a 64-bit count, so clamping
// to it keeps the conversion to Clock::duration from overflowing.
constexpr double kLongestTimeout = 100.0 * 365 * 24 * 3600;

[[noreturn]] void fail(BrowserProtocolError::Code code) { throw BrowserProtocolError(code); }

using platform::FileDescriptor;

FileDescriptor newSocket() {
#if defined(__APPLE__)
  // Here the close-on-exec flag is set by a separate fcntl call after the socket is created.
  const Descriptor fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#else
  const Descriptor fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
  if (fd < 0) fail(BrowserProtocolError::disconnected);
  // FileDescriptor owns the socket, so a throw in a caller closes it; callers hand it out with
  // release().
  return FileDescriptor(fd);
}

const sockaddr* asSockaddr(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// Fills buffer[0, size) from the stream. A deadline bounds the whole call;
// signals interrupt nothing.
void readExactly(Descriptor fd, std::uint8_t* buffer, std::size_t count, std::optional<Clock::time_point> deadline) {
  std::size_t received = 0;
  while (received < count) {
    if (deadline) {
      const double remaining = std::chrono::duration<double>(*deadline - Clock::now()).count();
      if (remaining <= 0) fail(BrowserProtocolError::disconnected);
      // Adding 1 ms stops poll from waking just short of the deadline and looping, and the cap
      // fits poll's int argument. Example: 0.0004 s left gives 1.4, which becomes 1 ms.
      const double milliseconds = std::min(remaining * 1000 + 1, static_cast<double>(INT_MAX));
      pollfd request{fd, POLLIN, 0};
      const int ready = ::poll(&request, 1, static_cast<int>(milliseconds));
      if (ready < 0) {
        // A signal retries poll with a recomputed remaining time, so the deadline still bounds the
        // whole call.
        if (errno == EINTR) continue;
        fail(BrowserProtocolError::disconnected);
      }
      if (ready == 0) fail(BrowserProtocolError::disconnected);
    }
    const ssize_t got = ::read(fd, buffer + received, count - received);
    if (got > 0) {
      received += static_cast<std::size_t>(got);
    } else if (got == 0) {
      // The stream ended before `count` bytes arrived, even if that happened before the first
      // byte.
      fail(BrowserProtocolError::disconnected);
    } else if (errno != EINTR) {
      fail(BrowserProtocolError::disconnected);
    }
  }
}

// One write call that never raises SIGPIPE on a socket. Plain descriptors
// (pipes, standard output) rely on SIGPIPE being ignored by the process.
ssize_t writeSome(Descriptor fd, const std::uint8_t* bytes, std::size_t size) {
#if defined(MSG_NOSIGNAL)
  const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
  // Only ENOTSOCK falls back to write(), which covers pipes; every other result of send is
  // returned as it is.
  if (sent >= 0 || errno != ENOTSOCK) return sent;
#endif
  return ::write(fd, bytes, size);
}

}  // namespace

std::filesystem::path directory() { return files::applicationSupportDirectory() / "Kadrel"; }

std::string path() { return (directory() / "browser.sock").string(); }

sockaddr_un address(std::string_view path) {
  // The path plus its terminating NUL must fit in 104 bytes: a 103-byte path fits, while a
  // 104-byte path throws.
  if (path.size() + 1 > pathCapacity) fail(BrowserProtocolError::invalidMessage);
  sockaddr_un record;
  std::memset(&record, 0, sizeof record);
#if defined(__APPLE__)
  // sun_len stays 0; the length is passed separately as addressLength.
  record.sun_len = 0;
#endif
  record.sun_family = AF_UNIX;
  std::memcpy(record.sun_path, path.data(), path.size());
  return record;
}

Descriptor connectToApp(std::string_view path) {
  FileDescriptor socket = newSocket();
  const sockaddr_un record = address(path);
  while (::connect(socket.get(), asSockaddr(record), addressLength) != 0) {
    if (errno != EINTR) fail(BrowserProtocolError::disconnected);
  }
  // A listener running as another user is refused here; on the throw, FileDescriptor closes the
  // socket.
  if (!sameUser(socket.get())) fail(BrowserProtocolError::disconnected);
  configure(socket.get());
  return socket.release();
}

bool sameUser(Descriptor fd) {
#if defined(__APPLE__)
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(fd, &uid, &gid) != 0) return false;
  return uid == ::getuid();
#else
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // A short credential record counts as a different user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return false;
  return credentials.uid == ::getuid();
#endif
}

void configure([[maybe_unused]] Descriptor fd) {
#if defined(SO_NOSIGPIPE)
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  // Elsewhere every socket write passes MSG_NOSIGNAL instead.
}

Descriptor listen(std::string_view path) {
  files::createDirectories(directory(), files::kPrivateFolderMode);
  // Set again after creation, so a folder that already existed also ends up 0700.
  files::setPermissions(directory(), files::kPrivateFolderMode);

  // A listener that answers is serving this path; its socket file stays.
  bool answered = false;
  // A probe connection to `path`: only a same-user listener that accepts makes `answered` true. A
  // missing file, a refused connection or any other BrowserProtocolError means there is no
  // listener.
  try {
    ::close(connectToApp(path));
    answered = true;
  } catch (const BrowserProtocolError&) {
  }
  if (answered) fail(BrowserProtocolError::invalidMessage);

  const std::string file(path);
  ::unlink(file.c_str());

  FileDescriptor socket = newSocket();
  const sockaddr_un record = address(path);
  if (::bind(socket.get(), asSockaddr(record), addressLength) != 0 || ::chmod(file.c_str(), 0600) != 0 ||
      ::listen(socket.get(), listenBacklog) != 0) {
    // Any failing step throws, and FileDescriptor closes the half-set-up socket.
    fail(BrowserProtocolError::disconnected);
  }
  return socket.release();
}

Descriptor listenForBrowser() { return listen(path()); }

std::vector<std::uint8_t> read(Descriptor fd, std::size_t maximum, std::optional<double> timeout) {
  std::optional<Clock::time_point> deadline;
  if (timeout) {
    // NaN counts as no time at all; a limit beyond a century is as good as one.
    const double seconds = std::isnan(*timeout) ? 0 : std::clamp(*timeout, -kLongestTimeout, kLongestTimeout);
    deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }
  std::array<std::uint8_t, NativeFrame::headerSize> header{};
  readExactly(fd, header.data(), header.size(), deadline);
  const std::size_t size = NativeFrame::length(header);
  // The announced length is checked before the payload buffer is allocated, so an over-long header
  // costs no memory.
  if (size > maximum) fail(BrowserProtocolError::oversized);
  std::vector<std::uint8_t> payload(size);
  readExactly(fd, payload.data(), payload.size(), deadline);
  return payload;
}

void write(Descriptor fd, std::span<const std::uint8_t> payload) {
  // The header and payload go out as one buffer through the same partial-write loop.
  const std::vector<std::uint8_t> frame = NativeFrame::encode(payload);
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t wrote = writeSome(fd, frame.data() + sent, frame.size() - sent);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
    } else if (wrote == 0 || errno != EINTR) {
      fail(BrowserProtocolError::disconnected);
    }
  }
}

}  // namespace kadrel::LocalSocket
