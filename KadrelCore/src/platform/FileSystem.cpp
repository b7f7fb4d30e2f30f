#include "platform/FileSystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>  // rename, and renameatx_np on macOS
#if !defined(__APPLE__)
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/RandomBytes.hpp"

namespace kadrel::files {
namespace {

std::error_code errorCode(int error) {
  // A failed call that left no error number must still read as a failure.
  return std::error_code(error != 0 ? error : EIO, std::generic_category());
}

[[noreturn]] void fail(const char* what, const Path& path, int error = errno) {
  throw std::filesystem::filesystem_error(what, path, errorCode(error));
}

[[noreturn]] void fail(const char* what, const Path& from, const Path& to, int error = errno) {
  throw std::filesystem::filesystem_error(what, from, to, errorCode(error));
}

// An open file descriptor, closed when it goes away.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;

  int get() const { return fd_; }

  // Closes now so that a late write error (reported by close on some file
  // systems) reaches the caller. EINTR leaves the descriptor closed on Linux
  // and macOS, so it is no failure.
  void close(const Path& path) {
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) fail("close file", path);
  }

 private:
  int fd_;
};

Descriptor openFile(const char* what, const Path& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return Descriptor(fd);
    if (errno != EINTR) fail(what, path);
  }
}

struct stat statusOf(const char* what, const Descriptor& file, const Path& path) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) fail(what, path);
  return status;
}

// Refuses anything but a regular file: reading a pipe or a device could block
// forever or never end.
void requireRegular(const char* what, const struct stat& status, const Path& path) {
  if (S_ISDIR(status.st_mode)) fail(what, path, EISDIR);
  if (!S_ISREG(status.st_mode)) fail(what, path, EINVAL);
}

// Opens a file for reading without blocking on a pipe, and checks that it is
// a regular file.
Descriptor openRegularForReading(const char* what, const Path& path, int flags = 0) {
  Descriptor file = openFile(what, path, O_RDONLY | O_NONBLOCK | flags);
  requireRegular(what, statusOf(what, file, path), path);
  return file;
}

// A new file with exactly `mode`: O_EXCL never reuses nor follows anything at
// `path`, and fchmod undoes the umask, which can only have narrowed the mode.
Descriptor createExclusively(const char* what, const Path& path, mode_t mode) {
  Descriptor file = openFile(what, path, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (::fchmod(file.get(), mode) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    fail(what, path, error);
  }
  return file;
}

ssize_t readSome(const Descriptor& file, char* buffer, std::size_t size, const Path& path) {
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, size);
    if (got >= 0) return got;
    if (errno != EINTR) fail("read file", path);
  }
}

void writeAll(const Descriptor& file, std::string_view bytes, const Path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write file", path);
    }
    if (written == 0) fail("write file", path, EIO);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void syncToDisk(const Descriptor& file, const Path& path) {
#if defined(__APPLE__)
  // fsync alone leaves the data in the drive's cache.
  if (::fcntl(file.get(), F_FULLFSYNC) == 0) return;
#endif
  if (::fsync(file.get()) != 0) fail("sync", path);
}

// Makes a rename in `folder` durable. File systems that cannot sync a folder
// say EINVAL; there is nothing more to do on them.
void syncFolder(const Path& folder) {
  const Descriptor descriptor = openFile("sync folder", folder, O_RDONLY | O_DIRECTORY);
  try {
    syncToDisk(descriptor, folder);
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code().value() != EINVAL) throw;
  }
}

std::string readLink(const Path& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) fail("read link", path);
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::vector<std::filesystem::directory_entry> sortedEntries(const Path& folder) {
  std::vector<std::filesystem::directory_entry> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto& left, const auto& right) { return left.path().filename() < right.path().filename(); });
  return entries;
}

void collectRecursively(const Path& folder, std::vector<Path>& out) {
  for (const auto& entry : sortedEntries(folder)) {
    out.push_back(entry.path());
    if (entry.symlink_status().type() == std::filesystem::file_type::directory) collectRecursively(entry.path(), out);
  }
}

// Copies `from` to `to`; `created` learns when `to` itself exists, so that
// the caller knows whether a failure left something of its own behind.
void copyItem(const Path& from, const Path& to, bool& created) {
  struct stat status {};
  if (::lstat(from.c_str(), &status) != 0) fail("copy", from, to);
  if (S_ISREG(status.st_mode)) {
    copyFile(from, to, kPrivateFileMode);
    created = true;
  } else if (S_ISLNK(status.st_mode)) {
    if (::symlink(readLink(from).c_str(), to.c_str()) != 0) fail("copy link", from, to);
    created = true;
  } else if (S_ISDIR(status.st_mode)) {
    if (::mkdir(to.c_str(), kPrivateFolderMode) != 0) fail("copy folder", from, to);
    created = true;
    setPermissions(to, kPrivateFolderMode);
    for (const auto& entry : sortedEntries(from)) {
      bool ignored = false;
      copyItem(entry.path(), to / entry.path().filename(), ignored);
    }
  } else {
    fail("copy", from, to, ENOTSUP);
  }
}

// Removes `name` in the folder `parent`, descending into folders through
// descriptors opened with O_NOFOLLOW, so that a folder swapped for a link
// while this runs can never lead outside the tree.
void removeAt(int parent, const char* name, const Path& path) {
  struct stat status {};
  if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) fail("remove", path);
  if (!S_ISDIR(status.st_mode)) {
    if (::unlinkat(parent, name, 0) != 0) fail("remove", path);
    return;
  }
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail("remove", path);
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(fd), &::closedir);
  if (folder == nullptr) {
    const int error = errno;
    ::close(fd);
    fail("remove", path, error);
  }
  // Names first, removal after: a folder changed while it is read may skip
  // entries.
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string_view entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.emplace_back(entryName);
  }
  if (errno != 0) fail("remove", path);
  for (const std::string& child : names) removeAt(::dirfd(folder.get()), child.c_str(), path / child);
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) fail("remove", path);
}

#if defined(__APPLE__)
int renameWithFlags(const Path& from, const Path& to, unsigned flags) {
  return ::renameatx_np(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}
constexpr unsigned kNoReplace = RENAME_EXCL;
constexpr unsigned kExchange = RENAME_SWAP;
#else
// renameat2(2) through syscall(2), since older C libraries have no wrapper.
int renameWithFlags(const Path& from, const Path& to, unsigned flags) {
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags));
}
constexpr unsigned kNoReplace = 1U << 0;  // RENAME_NOREPLACE
constexpr unsigned kExchange = 1U << 1;   // RENAME_EXCHANGE
#endif

}  // namespace

Path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return Path(home);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (error != 0 || found == nullptr || found->pw_dir == nullptr) {
    throw std::filesystem::filesystem_error("cannot determine the home folder", errorCode(error != 0 ? error : ENOENT));
  }
  return Path(found->pw_dir);
}

Path applicationSupportDirectory() { return homeDirectory() / "Library" / "Application Support"; }

void createDirectories(const Path& path, mode_t mode) {
  if (path.empty()) fail("create folder", path, ENOENT);
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) fail("create folder", path, ENOTDIR);
    return;
  }
  if (errno != ENOENT) fail("create folder", path);
  const Path parent = path.parent_path();
  if (!parent.empty() && parent != path) createDirectories(parent, mode);
  // mkdir applies the umask, which can only narrow the mode; chmod then sets
  // exactly what was asked.
  if (::mkdir(path.c_str(), mode) != 0) {
    if (errno == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
    fail("create folder", path);
  }
  setPermissions(path, mode);
}

void setPermissions(const Path& path, mode_t mode) {
  if (::chmod(path.c_str(), mode) != 0) fail("set permissions", path);
}

std::optional<Attributes> attributes(const Path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("read attributes", path);
  }
  Attributes result;
  if (S_ISREG(status.st_mode)) {
    result.type = FileType::regular;
  } else if (S_ISDIR(status.st_mode)) {
    result.type = FileType::directory;
  } else if (S_ISLNK(status.st_mode)) {
    result.type = FileType::symbolicLink;
  }
  result.size = static_cast<std::uintmax_t>(status.st_size);
  result.permissions = status.st_mode & 0777;
  return result;
}

Attributes requiredAttributes(const Path& path) {
  std::optional<Attributes> found = attributes(path);
  if (!found) fail("read attributes", path, ENOENT);
  return *found;
}

bool exists(const Path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

bool isExecutableFile(const Path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string readFile(const Path& path, std::uintmax_t maxBytes) {
  const Descriptor file = openRegularForReading("read file", path);
  // The size is a hint: the file may change while it is read.
  const auto hint = static_cast<std::uintmax_t>(statusOf("read file", file, path).st_size);
  if (hint > maxBytes) fail("read file", path, EFBIG);
  // Never more than one byte beyond the limit is read: enough to know it was passed.
  const std::uintmax_t capacity = maxBytes == kNoSizeLimit ? maxBytes : maxBytes + 1;
  std::string content(static_cast<std::size_t>(hint) + 1, '\0');  // one spare byte meets the end at once
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(used * 2, capacity)));
    const ssize_t got = readSome(file, content.data() + used, content.size() - used, path);
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (used > maxBytes) fail("read file", path, EFBIG);
  }
  content.resize(used);
  return content;
}

void createFile(const Path& path, std::string_view bytes, mode_t mode) {
  Descriptor file = createExclusively("create file", path, mode);
  try {
    writeAll(file, bytes, path);
    syncToDisk(file, path);
    file.close(path);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

void writeAtomically(const Path& path, std::string_view bytes, mode_t mode) {
  if (!path.has_filename()) fail("write file", path, path.empty() ? ENOENT : EISDIR);
  const Path folder = path.has_parent_path() ? path.parent_path() : Path(".");
  const Path temporary = folder / ("." + platform::randomUuidText() + ".tmp");
  createFile(temporary, bytes, mode);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("replace file", temporary, path, error);
  }
  syncFolder(folder);
}

void copyFile(const Path& from, const Path& to, mode_t mode) {
  const Descriptor source = openRegularForReading("copy file", from, O_NOFOLLOW);
  Descriptor target = createExclusively("copy file", to, mode);
  try {
    std::string buffer(std::size_t{1} << 16, '\0');
    while (const ssize_t got = readSome(source, buffer.data(), buffer.size(), from)) {
      writeAll(target, std::string_view(buffer.data(), static_cast<std::size_t>(got)), to);
    }
    syncToDisk(target, to);
    target.close(to);
  } catch (...) {
    ::unlink(to.c_str());
    throw;
  }
}

void copyRecursively(const Path& from, const Path& to) {
  bool created = false;
  try {
    copyItem(from, to, created);
  } catch (...) {
    if (created) removeAllIgnoringErrors(to);
    throw;
  }
}

std::vector<Path> listDirectory(const Path& path) {
  std::vector<Path> paths;
  for (const auto& entry : sortedEntries(path)) paths.push_back(entry.path());
  return paths;
}

std::vector<Path> listRecursively(const Path& path) {
  std::vector<Path> paths;
  collectRecursively(path, paths);
  return paths;
}

void rename(const Path& from, const Path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail("rename", from, to);
}

void moveItem(const Path& from, const Path& to) {
  if (renameWithFlags(from, to, kNoReplace) != 0) fail("move", from, to);
}

void exchange(const Path& a, const Path& b) {
  if (renameWithFlags(a, b, kExchange) != 0) fail("exchange", a, b);
}

void remove(const Path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) fail("remove", path);
  const int result = S_ISDIR(status.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  if (result != 0) fail("remove", path);
}

bool removeAll(const Path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return false;
    fail("remove", path);
  }
  removeAt(AT_FDCWD, path.c_str(), path);
  return true;
}

void removeAllIgnoringErrors(const Path& path) noexcept {
  try {
    removeAll(path);
  } catch (...) {
  }
}

}  // namespace kadrel::files
