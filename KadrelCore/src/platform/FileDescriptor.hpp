#pragma once

// One owned POSIX file descriptor (a file, folder, socket or pipe), closed when
// its owner goes away, on every path out of a scope. Move-only: exactly one
// owner closes it. release() hands the descriptor on without closing it.
// Nothing here opens anything; the callers do, with the flags they need.

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kadrel::platform {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes ownership of `fd`; a negative value owns nothing.
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() { reset(); }

  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  // The descriptor, still owned; -1 when none.
  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }

  // Gives up ownership: the caller closes what it gets.
  int release() noexcept { return std::exchange(fd_, -1); }

  // Closes now and reports close(2)'s result (0, or -1 with errno), so that a
  // late write error reaches a caller that wants it. EINTR leaves the
  // descriptor closed on Linux and macOS, so it counts as success.
  int close() noexcept {
    if (fd_ < 0) return 0;
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return -1;
    return 0;
  }

 private:
  void reset() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

  int fd_ = -1;
};

}  // namespace kadrel::platform
