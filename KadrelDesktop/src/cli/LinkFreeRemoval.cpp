/*
 * Removes a path below a base folder by walking it one name at a time through folder descriptors
 * rather than path strings. removeWithoutFollowingLinks checks the names, opens the base, then
 * opens each intermediate folder relative to the previous one, holding only the newest in a
 * move-only Descriptor. The final name is examined without following links. A folder goes to
 * removeTree, which lists names first, recurses into subfolders, unlinks everything else and then
 * removes the emptied folder. Failures become filesystem_error through fail, while ENOENT at most
 * steps counts as already gone.
 */
#include "cli/LinkFreeRemoval.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kadrel::cli {
namespace {

namespace fs = std::filesystem;

// Owns one file descriptor and closes it on destruction; moving leaves the source at -1, so only
// one owner ever closes it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// O_NOFOLLOW makes openat fail when name is a symbolic link, so the walk never passes through one.
int openFolder(int at, const char* name) { return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// The names in the folder open at `fd`, read before anything is removed.
std::vector<std::string> entries(int fd, const fs::path& where) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
  // handed over and fd stays open for the caller.
  const int copy = ::dup(fd);
  if (copy < 0) fail("read folder", where, errno);
  DIR* folder = ::fdopendir(copy);
  if (folder == nullptr) {
    const int error = errno;
    ::close(copy);
    fail("read folder", where, error);
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on error, so errno is cleared before each call and a
  // nonzero value afterwards means a read failure.
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(folder);
  if (error != 0) fail("read folder", where, error);
  return names;
}

// Removes the folder name inside parent depth-first; where serves only for error messages.
void removeTree(int parent, const std::string& name, const fs::path& where) {
  const Descriptor folder(openFolder(parent, name.c_str()));
  if (folder.get() < 0) fail("open folder", where, errno);
  for (const std::string& entry : entries(folder.get(), where)) {
    struct stat status {};
    if (::fstatat(folder.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished after listing is skipped.
      if (errno == ENOENT) continue;
      fail("examine", where / entry, errno);
    }
    if (S_ISDIR(status.st_mode)) {
      removeTree(folder.get(), entry, where / entry);
    } else if (::unlinkat(folder.get(), entry.c_str(), 0) != 0 && errno != ENOENT) {
      fail("remove", where / entry, errno);
    }
  }
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) fail("remove folder", where, errno);
}

}  // namespace

Removed removeWithoutFollowingLinks(const fs::path& base, const fs::path& relative) {
  std::vector<std::string> names;
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    // Each part must be a plain name: "a/b" splits into a and b, while a rooted path, "." or "..",
    // or a trailing slash (an empty part) is refused with EINVAL before anything is opened.
    if (name.empty() || name == "." || name == ".." || name == "/") fail("remove", base / relative, EINVAL);
    names.push_back(name);
  }
  if (names.empty()) fail("remove", base / relative, EINVAL);

  Descriptor folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    if (errno == ENOENT) return Removed::nothing;
    fail("open folder", base, errno);
  }
  fs::path where = base;
  // Every name but the last is a folder to descend through; for "x/y/z", x and y are opened and z
  // is the target.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    where /= names[i];
    Descriptor next(openFolder(folder.get(), names[i].c_str()));
    if (next.get() < 0) {
      const int error = errno;
      if (error == ENOENT) return Removed::nothing;
      struct stat status {};
      // ELOOP or ENOTDIR is reported as a refused link only when fstatat confirms the entry is a
      // symbolic link.
      if ((error == ELOOP || error == ENOTDIR) &&
          ::fstatat(folder.get(), names[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
        fail("refuse to remove through a symbolic link", where, ELOOP);
      }
      fail("open folder", where, error);
    }
    // Move assignment closes the previous folder.
    folder = std::move(next);
  }

  const std::string& name = names.back();
  where /= name;
  struct stat status {};
  if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Removed::nothing;
    fail("examine", where, errno);
  }
  if (S_ISDIR(status.st_mode)) {
    removeTree(folder.get(), name, where);
    return Removed::folder;
  }
  if (::unlinkat(folder.get(), name.c_str(), 0) != 0) {
    if (errno == ENOENT) return Removed::nothing;
    fail("remove", where, errno);
  }
  // The status read before unlinking tells which kind was removed.
  return S_ISLNK(status.st_mode) ? Removed::link : Removed::file;
}

}  // namespace kadrel::cli
