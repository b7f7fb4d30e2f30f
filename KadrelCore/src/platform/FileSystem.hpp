#pragma once

// The one file layer: what the desktop platform's file manager does, on POSIX.
// Failures throw std::filesystem::filesystem_error carrying the operating
// system's error code and the paths involved. Everything the layer creates is
// private from birth (folders 0700, files 0600 or the mode asked for), never
// tightened afterwards, and the process umask neither widens nor narrows it.
// Nothing here follows a symbolic link unless its comment says so.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <limits>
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

// The Application Support folder of the user whose home folder is `home`:
// <home>/Library/Application Support. Nothing is created or checked.
Path applicationSupportDirectory(const Path& home);

// The current user's: applicationSupportDirectory(homeDirectory()).
Path applicationSupportDirectory();

// Creates `path` and any missing parents, each new folder with `mode`. An
// existing folder keeps its permissions and is not an error; an existing
// non-folder is (ENOTDIR). Follows links, as a path lookup does.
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

// Absent when nothing is at `path`; other failures (ENOTDIR, EACCES) throw.
std::optional<Attributes> attributes(const Path& path);

// The same for a path that must lead to something: a missing item throws
// ENOENT, the file system's own missing-file error.
Attributes requiredAttributes(const Path& path);

// Whether anything is at `path` (following links, as a path test does).
bool exists(const Path& path);

// Whether `path` leads (through links) to a regular file that the current
// user may execute.
bool isExecutableFile(const Path& path);

inline constexpr std::uintmax_t kNoSizeLimit = std::numeric_limits<std::uintmax_t>::max();

// The whole content of the file at `path`, following links. A missing file
// throws ENOENT, a folder EISDIR, any other kind of non-regular file (a pipe,
// a device) EINVAL, and a file longer than `maxBytes` EFBIG, reading no more
// than one byte beyond the limit.
std::string readFile(const Path& path, std::uintmax_t maxBytes = kNoSizeLimit);

// Creates a new file at `path` holding `bytes` with exactly `mode`, and syncs
// it to disk. Anything already at `path`, a link included, fails with EEXIST
// and is left alone; on any other failure the new file is removed.
void createFile(const Path& path, std::string_view bytes, mode_t mode = kPrivateFileMode);

// Replaces the file at `path` in one step, so that a reader sees either the
// old or the new content: the bytes go to a new temporary file in the same
// folder (created with `mode`), which is synced and renamed over `path`, then
// the folder is synced. A link at `path` is replaced, not followed. On failure
// before the rename the temporary file is removed and `path` is untouched.
void writeAtomically(const Path& path, std::string_view bytes, mode_t mode = kPrivateFileMode);

// Copies the regular file `from` to a new file `to` with exactly `mode`.
// A link at `from` is refused (ELOOP), anything at `to` fails with EEXIST; on
// failure nothing is left at `to`.
void copyFile(const Path& from, const Path& to, mode_t mode = kPrivateFileMode);

// Copies the item at `from` (a file, a link or a folder with everything in it)
// to `to`, which must not exist yet (EEXIST). Links are copied as links with
// the same target, never followed; folders become 0700 and files 0600 whatever
// the source's modes; other kinds of file (sockets, pipes, devices) fail with
// ENOTSUP. On failure nothing created by the copy is left behind.
void copyRecursively(const Path& from, const Path& to);

// The entries of the folder at `path` (hidden ones included, "." and ".."
// not), as `path / name`, sorted by name. Follows a link at `path` itself.
std::vector<Path> listDirectory(const Path& path);

// Every entry below the folder at `path`, each folder followed by its own
// entries (pre-order), siblings sorted by name. Links are listed but never
// descended into. Any unreadable folder on the way throws.
std::vector<Path> listRecursively(const Path& path);

// rename(2): moves `from` to `to`, atomically replacing a file (or an empty
// folder) already at `to`. Both must be on the same file system (EXDEV).
void rename(const Path& from, const Path& to);

// Moves `from` to `to` in one step, refusing (EEXIST) to replace anything
// already at `to`. Both must be on the same file system (EXDEV).
void moveItem(const Path& from, const Path& to);

// Swaps the items at `a` and `b` in one atomic step; both must exist (ENOENT)
// and be on the same file system. Either may be a file or a folder.
void exchange(const Path& a, const Path& b);

// Removes the file, link or empty folder at `path`; a missing one fails with
// ENOENT, a folder with entries with ENOTEMPTY.
void remove(const Path& path);

// Removes the item at `path` and, for a folder, everything in it, never
// following a link. Returns false when nothing was there.
bool removeAll(const Path& path);

// removeAll for clean-up paths whose own failure must not mask the error
// being reported, or which have nothing to report: every failure is ignored.
void removeAllIgnoringErrors(const Path& path) noexcept;

}  // namespace kadrel::files
