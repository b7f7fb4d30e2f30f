#include "platform/FileSystem.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace kadrel::files {
namespace {

[[noreturn]] void fail(const char* what, const Path& path, int error = errno) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

Path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return Path(home);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (error != 0 || found == nullptr || found->pw_dir == nullptr) {
    throw std::filesystem::filesystem_error("cannot determine the home folder",
                                            std::error_code(error != 0 ? error : ENOENT, std::generic_category()));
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
  // mkdir applies the umask; the mode is set explicitly right after so that
  // the folder never becomes wider than requested.
  if (::mkdir(path.c_str(), mode) != 0) {
    if (errno == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
    fail("create folder", path);
  }
  if (::chmod(path.c_str(), mode) != 0) fail("set folder permissions", path);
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

bool exists(const Path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace kadrel::files
