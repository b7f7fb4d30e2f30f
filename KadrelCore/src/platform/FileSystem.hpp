#pragma once

// The one file layer: what the desktop platform's file manager does, on POSIX.
// Failures throw std::filesystem::filesystem_error carrying the operating
// system's error code and the paths involved. Everything the layer creates is
// private from birth (folders 0700, files 0600), never tightened afterwards.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrel::files {

using Path = std::filesystem::path;

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// The user's home folder: $HOME when it is set and absolute, otherwise the
// password database entry of the real user.
Path homeDirectory();

// The user's Application Support folder: <home>/Library/Application Support.
Path applicationSupportDirectory();

// Creates `path` and any missing parents, each new folder with `mode`. An
// existing folder is not an error; an existing non-folder is (EEXIST/ENOTDIR).
void createDirectories(const Path& path, mode_t mode = kPrivateFolderMode);

// chmod(2), following a final symbolic link as chmod does.
void setPermissions(const Path& path, mode_t mode);

enum class FileType { regular, directory, symbolicLink, other };

// What lstat(2) says of a path; the final component is never followed.
struct Attributes {
  FileType type = FileType::other;
  std::uintmax_t size = 0;
  mode_t permissions = 0;  // the 0777 bits

  friend bool operator==(const Attributes&, const Attributes&) = default;
};

// Absent when nothing is at `path`; other failures throw.
std::optional<Attributes> attributes(const Path& path);

// Whether anything is at `path` (following links, as a path test does).
bool exists(const Path& path);

}  // namespace kadrel::files
