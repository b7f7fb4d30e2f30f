#include "platform/FileSystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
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
#include <thread>
#include <utility>

#include "platform/FileDescriptor.hpp"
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

using platform::FileDescriptor;

// Closes now so that a late write error (reported by close on some file
// systems) reaches the caller.
void closeChecked(FileDescriptor& file, const Path& path) {
  if (file.close() != 0) fail("close file", path);
}

// Opens `name` relative to the folder descriptor `folder` (AT_FDCWD for a
// path); `shown` names it in errors.
FileDescriptor openFileAt(const char* what, int folder, const char* name, const Path& shown, int flags,
                          mode_t mode = 0) {
  for (;;) {
    const int fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    if (fd >= 0) return FileDescriptor(fd);
    if (errno != EINTR) fail(what, shown);
  }
}

FileDescriptor openFile(const char* what, const Path& path, int flags, mode_t mode = 0) {
  return openFileAt(what, AT_FDCWD, path.c_str(), path, flags, mode);
}

// One entry name of a folder, as the system calls relative to it want it.
std::string entryName(std::string_view name) { return std::string(name); }

struct stat statusOf(const char* what, const FileDescriptor& file, const Path& path) {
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
FileDescriptor openRegularForReadingAt(const char* what, int folder, const char* name, const Path& shown,
                                       int flags = 0) {
  FileDescriptor file = openFileAt(what, folder, name, shown, O_RDONLY | O_NONBLOCK | flags);
  requireRegular(what, statusOf(what, file, shown), shown);
  return file;
}

FileDescriptor openRegularForReading(const char* what, const Path& path, int flags = 0) {
  return openRegularForReadingAt(what, AT_FDCWD, path.c_str(), path, flags);
}

// A new file with exactly `mode`: O_EXCL never reuses nor follows anything at
// `name`, and fchmod undoes the umask, which can only have narrowed the mode.
FileDescriptor createExclusivelyAt(const char* what, int folder, const char* name, const Path& shown, mode_t mode) {
  FileDescriptor file = openFileAt(what, folder, name, shown, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (::fchmod(file.get(), mode) != 0) {
    const int error = errno;
    ::unlinkat(folder, name, 0);
    fail(what, shown, error);
  }
  return file;
}

ssize_t readSome(const FileDescriptor& file, char* buffer, std::size_t size, const Path& path) {
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, size);
    if (got >= 0) return got;
    if (errno != EINTR) fail("read file", path);
  }
}

void writeAll(const FileDescriptor& file, std::string_view bytes, const Path& path) {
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

void syncToDisk(int file, const Path& path) {
#if defined(__APPLE__)
  // fsync alone leaves the data in the drive's cache.
  if (::fcntl(file, F_FULLFSYNC) == 0) return;
#endif
  if (::fsync(file) != 0) fail("sync", path);
}

void syncToDisk(const FileDescriptor& file, const Path& path) { syncToDisk(file.get(), path); }

// The whole rest of an open regular file, with `spare` bytes of capacity
// left after it; see readFile and OpenFile::read.
std::string readAll(const FileDescriptor& file, const Path& path, std::uintmax_t maxBytes, std::size_t spare = 0) {
  // The size is a hint: the file may change while it is read.
  const auto hint = static_cast<std::uintmax_t>(statusOf("read file", file, path).st_size);
  if (hint > maxBytes) fail("read file", path, EFBIG);
  // Never more than one byte beyond the limit is read: enough to know it was passed.
  const std::uintmax_t capacity = maxBytes == kNoSizeLimit ? maxBytes : maxBytes + 1;
  // One byte beyond the hint meets the end at once.
  std::string content(static_cast<std::size_t>(hint) + std::max<std::size_t>(spare, 1), '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(used * 2, capacity)));
    const ssize_t got = readSome(file, content.data() + used, content.size() - used, path);
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (used > maxBytes) fail("read file", path, EFBIG);
  }
  if (content.size() < used + spare) content.resize(used + spare);
  content.resize(used);  // keeps the capacity
  return content;
}

// Temporary files of atomic writes: "." + a UUID + ".tmp".
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kUuidLength = 36;

std::string temporaryName() { return "." + platform::randomUuidText() + std::string(kTemporarySuffix); }

// The canonical 8-4-4-4-12 form, hexadecimal digits in either case.
bool isUuidText(std::string_view text) {
  if (text.size() != kUuidLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (dash ? c != '-' : !hex) return false;
  }
  return true;
}

bool isTemporaryName(std::string_view name) {
  return name.size() == 1 + kUuidLength + kTemporarySuffix.size() && name.front() == '.' &&
         name.ends_with(kTemporarySuffix) && isUuidText(name.substr(1, kUuidLength));
}

FileType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::regular;
  if (S_ISDIR(mode)) return FileType::directory;
  if (S_ISLNK(mode)) return FileType::symbolicLink;
  return FileType::other;
}

Attributes attributesOf(const struct stat& status) {
  return Attributes{typeOf(status.st_mode), static_cast<std::uintmax_t>(status.st_size), status.st_mode & 0777};
}

std::optional<Attributes> attributesAt(int folder, const char* name, const Path& shown) {
  struct stat status {};
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("read attributes", shown);
  }
  return attributesOf(status);
}

// Opens the folder `name` in `parent` without following a link, creating it
// with exactly `mode` when it is missing and `create` is set. A link in its
// place fails with ELOOP (Linux says ENOTDIR for O_DIRECTORY first), anything
// else that is no folder with ENOTDIR.
int openFolderAt(int parent, const char* name, const Path& shown, bool create, mode_t mode) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int error = ENOENT;
  // Bounded: an entry that keeps changing between two looks at it is
  // reported, not waited for forever.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::openat(parent, name, kFlags);
    if (fd >= 0) return fd;
    error = errno;
    if (error == EINTR) continue;
    if (error == ENOENT && create) {
      if (::mkdirat(parent, name, mode) != 0) {
        if (errno == EEXIST) continue;  // made by someone else meanwhile
        fail("create folder", shown);
      }
      const int made = ::openat(parent, name, kFlags);
      if (made < 0) continue;  // already replaced: look again
      // mkdir applied the umask, which can only have narrowed the mode.
      if (::fchmod(made, mode) != 0) {
        error = errno;
        ::close(made);
        fail("create folder", shown, error);
      }
      return made;
    }
    if (error != ENOTDIR && error != ELOOP) break;
    struct stat status {};
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno;
      if (error == ENOENT) continue;  // gone since: look again
      break;
    }
    if (S_ISLNK(status.st_mode)) {
      error = ELOOP;
      break;
    }
    error = ENOTDIR;
    // A folder after all: the entry was swapped between the two looks.
    if (!S_ISDIR(status.st_mode)) break;
  }
  fail("open folder", shown, error);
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

// Copies the regular file `from` to the new entry `name` of `folder`.
void copyFileAt(const Path& from, int folder, const char* name, const Path& to, mode_t mode) {
  const FileDescriptor source = openRegularForReading("copy file", from, O_NOFOLLOW);
  FileDescriptor target = createExclusivelyAt("copy file", folder, name, to, mode);
  try {
    std::string buffer(std::size_t{1} << 16, '\0');
    while (const ssize_t got = readSome(source, buffer.data(), buffer.size(), from)) {
      writeAll(target, std::string_view(buffer.data(), static_cast<std::size_t>(got)), to);
    }
    syncToDisk(target, to);
    closeChecked(target, to);
  } catch (...) {
    ::unlinkat(folder, name, 0);
    throw;
  }
}

// Copies `from` to the entry `name` of `folder` (`to` in messages); `created`
// learns when that entry exists, so that the caller knows whether a failure
// left something of its own behind. Everything is created relative to
// folders this copy made and holds open.
void copyItemAt(const Path& from, int folder, const char* name, const Path& to, bool& created) {
  struct stat status {};
  if (::lstat(from.c_str(), &status) != 0) fail("copy", from, to);
  if (S_ISREG(status.st_mode)) {
    copyFileAt(from, folder, name, to, kPrivateFileMode);
    created = true;
  } else if (S_ISLNK(status.st_mode)) {
    if (::symlinkat(readLink(from).c_str(), folder, name) != 0) fail("copy link", from, to);
    created = true;
  } else if (S_ISDIR(status.st_mode)) {
    if (::mkdirat(folder, name, kPrivateFolderMode) != 0) fail("copy folder", from, to);
    created = true;
    const FileDescriptor copy(openFolderAt(folder, name, to, false, kPrivateFolderMode));
    if (::fchmod(copy.get(), kPrivateFolderMode) != 0) fail("copy folder", to);
    for (const auto& entry : sortedEntries(from)) {
      const std::string child = entry.path().filename();
      bool ignored = false;
      copyItemAt(entry.path(), copy.get(), child.c_str(), to / child, ignored);
    }
  } else {
    fail("copy", from, to, ENOTSUP);
  }
}

using FolderListing = std::unique_ptr<DIR, int (*)(DIR*)>;

// A listing that reads through `fd` and closes it when it goes; `fd` is
// closed on failure too. Failures are reported as `what` of `shown`.
FolderListing listingOf(int fd, const char* what, const Path& shown) {
  FolderListing listing(::fdopendir(fd), &::closedir);
  if (listing == nullptr) {
    const int error = errno;
    ::close(fd);
    fail(what, shown, error);
  }
  return listing;
}

// The names a listing gives, "." and ".." left out, in the listing's order.
std::vector<std::string> namesOf(const FolderListing& listing, const char* what, const Path& shown) {
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) fail(what, shown);
  return names;
}

// The names in the folder open at `folder`, sorted; the descriptor stays the
// caller's.
std::vector<std::string> namesAt(int folder, const Path& shown) {
  const int reading = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (reading < 0) fail("list folder", shown);
  std::vector<std::string> names = namesOf(listingOf(reading, "list folder", shown), "list folder", shown);
  std::sort(names.begin(), names.end());
  return names;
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
  const FolderListing folder = listingOf(fd, "remove", path);
  // Names first, removal after: a folder changed while it is read may skip
  // entries.
  for (const std::string& child : namesOf(folder, "remove", path)) {
    removeAt(::dirfd(folder.get()), child.c_str(), path / child);
  }
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) fail("remove", path);
}

#if defined(__APPLE__)
int renameWithFlags(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  return ::renameatx_np(fromFolder, from, toFolder, to, flags);
}
constexpr unsigned kNoReplace = RENAME_EXCL;
constexpr unsigned kExchange = RENAME_SWAP;
#else
// renameat2(2) through syscall(2), since older C libraries have no wrapper.
int renameWithFlags(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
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

Path applicationSupportDirectory(const Path& home) {
#if defined(__APPLE__)
  return home / "Library" / "Application Support";
#else
  // A relative value is invalid and ignored, as the XDG rules ask.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    try {
      if (home == homeDirectory()) return Path(data);
    } catch (const std::filesystem::filesystem_error&) {
      // No current user's home to compare with: the variable is nobody's.
    }
  }
  return home / ".local" / "share";
#endif
}

Path applicationSupportDirectory() { return applicationSupportDirectory(homeDirectory()); }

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

std::optional<Attributes> attributes(const Path& path) { return attributesAt(AT_FDCWD, path.c_str(), path); }

Attributes requiredAttributes(const Path& path) {
  std::optional<Attributes> found = attributes(path);
  if (!found) fail("read attributes", path, ENOENT);
  return *found;
}

bool exists(const Path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return true;
  if (errno == ENOENT) return false;
  fail("read attributes", path);
}

bool isExecutableFile(const Path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string readFile(const Path& path, std::uintmax_t maxBytes) {
  return readAll(openRegularForReading("read file", path), path, maxBytes);
}

std::string readFileNoFollow(const Path& path, std::uintmax_t maxBytes) {
  return readAll(openRegularForReading("read file", path, O_NOFOLLOW), path, maxBytes);
}

OpenFile OpenFile::open(const Path& path) {
  FileDescriptor file = openRegularForReading("read file", path);
  const struct stat opened = statusOf("read file", file, path);
  return OpenFile(std::move(file), path, opened);
}

std::string OpenFile::read(std::size_t spare, std::uintmax_t maxBytes) const {
  if (::lseek(file_.get(), 0, SEEK_SET) != 0) fail("read file", path_);
  return readAll(file_, path_, maxBytes, spare);
}

bool OpenFile::linkAtomically(const Directory& folder, std::string_view name, mode_t mode) const {
  const auto sameFile = [](const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  };
  const auto sameTimes = [](const struct stat& a, const struct stat& b) {
    const auto same = [](const timespec& x, const timespec& y) {
      return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
#if defined(__APPLE__)
    return same(a.st_mtimespec, b.st_mtimespec) && same(a.st_ctimespec, b.st_ctimespec);
#else
    return same(a.st_mtim, b.st_mtim) && same(a.st_ctim, b.st_ctim);
#endif
  };
  // A file with another name could change under that name, and a second name
  // would change with it; one written since it was opened is not what was read.
  struct stat now {};
  if (::fstat(file_.get(), &now) != 0 || now.st_nlink != 1 || now.st_uid != ::geteuid() ||
      now.st_size != opened_.st_size || !sameTimes(now, opened_)) {
    return false;
  }
  // link(2) may or may not follow a link on the last step, so none may be there.
  struct stat named {};
  if (::lstat(path_.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || !sameFile(named, now)) return false;
  const std::string temporary = temporaryName();
  // Any refusal (no hard links here, another file system, a link limit)
  // leaves the caller to copy instead.
  if (::linkat(AT_FDCWD, path_.c_str(), folder.descriptor(), temporary.c_str(), 0) != 0) return false;
  struct stat linked {};
  if (::fstatat(folder.descriptor(), temporary.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(linked, now)) {
    ::unlinkat(folder.descriptor(), temporary.c_str(), 0);  // the path was swapped meanwhile
    return false;
  }
  const std::string target = entryName(name);
  if (::fchmod(file_.get(), mode) != 0) {
    const int error = errno;
    ::unlinkat(folder.descriptor(), temporary.c_str(), 0);
    fail("set permissions", path_, error);
  }
  if (::renameat(folder.descriptor(), temporary.c_str(), folder.descriptor(), target.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder.descriptor(), temporary.c_str(), 0);
    fail("replace file", folder.path() / temporary, folder.path() / target, error);
  }
  return true;
}

void createFile(const Path& path, std::string_view bytes, mode_t mode) {
  FileDescriptor file = createExclusivelyAt("create file", AT_FDCWD, path.c_str(), path, mode);
  try {
    writeAll(file, bytes, path);
    syncToDisk(file, path);
    closeChecked(file, path);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

void writeAtomically(const Path& path, std::string_view bytes, mode_t mode) {
  if (!path.has_filename()) fail("write file", path, path.empty() ? ENOENT : EISDIR);
  const Directory folder = Directory::openFollowingLinks(path.has_parent_path() ? path.parent_path() : Path("."));
  writeAtomically(folder, path.filename().native(), bytes, mode);
}

void removeStaleTemporaries(const Path& folder) noexcept {
  try {
    const Directory open = Directory::openFollowingLinks(folder);
    for (const std::string& name : entryNames(open)) {
      if (!isTemporaryName(name)) continue;
      const std::optional<Attributes> found = attributes(open, name);
      if (found && found->type == FileType::regular) ::unlinkat(open.descriptor(), name.c_str(), 0);
    }
  } catch (...) {
  }
}

void copyFile(const Path& from, const Path& to, mode_t mode) { copyFileAt(from, AT_FDCWD, to.c_str(), to, mode); }

void copyRecursively(const Path& from, const Path& to) {
  const Path target = to.has_filename() || !to.has_parent_path() ? to : to.parent_path();
  if (!target.has_filename()) fail("copy", from, to, target.empty() ? ENOENT : EEXIST);
  const Directory folder = Directory::openFollowingLinks(target.has_parent_path() ? target.parent_path() : Path("."));
  copyRecursively(from, folder, target.filename().native());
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
  if (renameWithFlags(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace) != 0) fail("move", from, to);
}

void exchange(const Path& a, const Path& b) {
  if (renameWithFlags(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kExchange) != 0) fail("exchange", a, b);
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

// ---- Work relative to an open folder ------------------------------------

Directory Directory::walk(const Path& path, bool create, mode_t mode) {
  if (path.empty()) fail("open folder", path, ENOENT);
  const Path normal = std::filesystem::absolute(path).lexically_normal();
  return walkFrom(openFollowingLinks(normal.root_path()), normal.relative_path(), create, mode);
}

Directory Directory::createBelow(const Path& trusted, const Path& path, mode_t mode) {
  if (path.empty()) fail("open folder", path, ENOENT);
  const Path base = std::filesystem::absolute(trusted).lexically_normal();
  const Path normal = std::filesystem::absolute(path).lexically_normal();
  const Path relative = normal.lexically_relative(base);
  if (relative.empty() || *relative.begin() == "..") return walk(path, true, mode);
  return walkFrom(openFollowingLinks(base), relative == "." ? Path() : relative, true, mode);
}

Directory Directory::walkFrom(Directory current, const Path& relative, bool create, mode_t mode) {
  for (const Path& component : relative) {
    if (component.empty()) continue;  // the trailing separator of a folder path
    const Path reached = current.path_ / component;
    current = Directory(FileDescriptor(openFolderAt(current.descriptor(), component.c_str(), reached, create, mode)),
                        reached);
  }
  return current;
}

Directory Directory::open(const Path& path) { return walk(path, false, kPrivateFolderMode); }

Directory Directory::create(const Path& path, mode_t mode) { return walk(path, true, mode); }

Directory Directory::openFollowingLinks(const Path& path) {
  return Directory(openFile("open folder", path, O_RDONLY | O_DIRECTORY), path);
}

Directory Directory::child(std::string_view name) const {
  const std::string entry = entryName(name);
  return Directory(FileDescriptor(openFolderAt(descriptor(), entry.c_str(), path_ / entry, false, kPrivateFolderMode)),
                   path_ / entry);
}

void Directory::lockExclusively(std::chrono::milliseconds patience) const {
  // Polled rather than waited for, so that a holder that never lets go (a
  // stopped process) cannot hang this caller.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (::flock(descriptor(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) fail("lock folder", path_);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void setPermissions(const Directory& folder, mode_t mode) {
  if (::fchmod(folder.descriptor(), mode) != 0) fail("set permissions", folder.path());
}

std::optional<Attributes> attributes(const Directory& folder, std::string_view name) {
  const std::string entry = entryName(name);
  return attributesAt(folder.descriptor(), entry.c_str(), folder.path() / entry);
}

namespace {

void collectRecursivelyAt(int folder, const Path& shown, const Path& relative, std::vector<Entry>& out) {
  for (const std::string& name : namesAt(folder, shown / relative)) {
    const std::optional<Attributes> found = attributesAt(folder, name.c_str(), shown / relative / name);
    if (!found) continue;  // gone since the listing
    out.push_back(Entry{relative / name, found->type});
    if (found->type == FileType::directory) {
      const FileDescriptor child(
          openFolderAt(folder, name.c_str(), shown / relative / name, false, kPrivateFolderMode));
      collectRecursivelyAt(child.get(), shown, relative / name, out);
    }
  }
}

}  // namespace

std::vector<std::string> entryNames(const Directory& folder) { return namesAt(folder.descriptor(), folder.path()); }

std::vector<Entry> listRecursively(const Directory& folder) {
  std::vector<Entry> entries;
  collectRecursivelyAt(folder.descriptor(), folder.path(), Path(), entries);
  return entries;
}

std::string readFile(const Directory& folder, std::string_view name, std::uintmax_t maxBytes) {
  const std::string entry = entryName(name);
  const Path shown = folder.path() / entry;
  return readAll(openRegularForReadingAt("read file", folder.descriptor(), entry.c_str(), shown, O_NOFOLLOW), shown,
                 maxBytes);
}

Replacement::Replacement(const Directory& folder, std::string_view bytes, mode_t mode)
    : Replacement(folder, temporaryName(), bytes, mode) {}

Replacement::Replacement(const Directory& folder, std::string temporaryName, std::string_view bytes, mode_t mode)
    : folder_(folder), temporaryName_(std::move(temporaryName)) {
  const Path shown = folder_.path() / temporaryName_;
  FileDescriptor file = createExclusivelyAt("create file", folder_.descriptor(), temporaryName_.c_str(), shown, mode);
  try {
    writeAll(file, bytes, shown);
    syncToDisk(file, shown);
    closeChecked(file, shown);
  } catch (...) {
    ::unlinkat(folder_.descriptor(), temporaryName_.c_str(), 0);
    throw;
  }
}

Replacement::~Replacement() {
  if (pending_) ::unlinkat(folder_.descriptor(), temporaryName_.c_str(), 0);
}

void Replacement::replace(std::string_view name) {
  replaceWithoutFolderSync(name);
  syncFolder(folder_);
}

void Replacement::replaceWithoutFolderSync(std::string_view name) {
  const std::string target = entryName(name);
  if (::renameat(folder_.descriptor(), temporaryName_.c_str(), folder_.descriptor(), target.c_str()) != 0) {
    fail("replace file", folder_.path() / temporaryName_, folder_.path() / target);
  }
  pending_ = false;
}

// File systems that cannot sync a folder say EINVAL; there is nothing more to
// do on them.
void syncFolder(const Directory& folder) {
  try {
    syncToDisk(folder.descriptor(), folder.path());
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code().value() != EINVAL) throw;
  }
}

void writeAtomically(const Directory& folder, std::string_view name, std::string_view bytes, mode_t mode) {
  Replacement(folder, temporaryName(), bytes, mode).replace(name);
}

void copyRecursively(const Path& from, const Directory& into, std::string_view name) {
  const std::string entry = entryName(name);
  bool created = false;
  try {
    copyItemAt(from, into.descriptor(), entry.c_str(), into.path() / entry, created);
  } catch (...) {
    if (created) removeAllIgnoringErrors(into, entry);
    throw;
  }
}

void moveItem(const Directory& folder, std::string_view from, std::string_view to) {
  const std::string a = entryName(from);
  const std::string b = entryName(to);
  if (renameWithFlags(folder.descriptor(), a.c_str(), folder.descriptor(), b.c_str(), kNoReplace) != 0) {
    fail("move", folder.path() / a, folder.path() / b);
  }
}

void exchange(const Directory& folder, std::string_view a, std::string_view b) {
  const std::string first = entryName(a);
  const std::string second = entryName(b);
  if (renameWithFlags(folder.descriptor(), first.c_str(), folder.descriptor(), second.c_str(), kExchange) != 0) {
    fail("exchange", folder.path() / first, folder.path() / second);
  }
}

bool removeAll(const Directory& folder, std::string_view name) {
  const std::string entry = entryName(name);
  if (!attributesAt(folder.descriptor(), entry.c_str(), folder.path() / entry)) return false;
  removeAt(folder.descriptor(), entry.c_str(), folder.path() / entry);
  return true;
}

void removeAllIgnoringErrors(const Directory& folder, std::string_view name) noexcept {
  try {
    removeAll(folder, name);
  } catch (...) {
  }
}

}  // namespace kadrel::files
