#pragma once

// The one file layer: what the desktop platform's file manager does, on POSIX.
// Failures throw std::filesystem::filesystem_error carrying the operating
// system's error code and the paths involved. Everything the layer creates is
// private from birth (folders 0700, files 0600 or the mode asked for), never
// tightened afterwards, and the process umask neither widens nor narrows it.
// Nothing here follows a symbolic link unless its comment says so.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileDescriptor.hpp"

namespace kadrel::files {

using Path = std::filesystem::path;

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// The user's home folder: $HOME when it is set and absolute, otherwise the
// password database entry of the real user.
Path homeDirectory();

// The Application Support folder of the user whose home folder is `home`,
// the one place where each application keeps its data. On macOS it is
// <home>/Library/Application Support. Elsewhere it is the XDG data home:
// $XDG_DATA_HOME when it is set and absolute and `home` is the current
// user's (the variable is that user's), otherwise <home>/.local/share.
// Nothing is created or checked.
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
// Absent means ENOENT and nothing else: a path that cannot be looked at
// (EACCES, ENOTDIR, EIO) throws, so that a caller never takes a folder it may
// not read for an empty one.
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

// readFile for a path whose final component must not be a link: a link there
// throws ELOOP. The checks apply to the file actually opened, so a file
// swapped for a link or a pipe after the caller looked at it is refused.
std::string readFileNoFollow(const Path& path, std::uintmax_t maxBytes = kNoSizeLimit);

class Directory;

// A regular file held open after it was read, so that it can be given a
// second name later with the certainty that the name reaches the very file,
// unchanged, that was read.
class OpenFile {
 public:
  // Opens the regular file at `path`, following links; fails as readFile.
  static OpenFile open(const Path& path);

  // The whole content, read from the start and limited as readFile limits
  // it. The string's capacity keeps `spare` unused bytes beyond the content,
  // for a parser that reads past the end (simdjson wants 64).
  std::string read(std::size_t spare = 0, std::uintmax_t maxBytes = kNoSizeLimit) const;

  // Gives the file the further name `name` in the open `folder`, replacing
  // anything there in one step, as writeAtomically replaces it but without
  // writing the bytes again: a hard link made under a temporary name in
  // `folder` is renamed over `name`, and the file is given exactly `mode`
  // (under every name). The folder is not synced: a crash may undo the
  // rename, never half-do it, and the next sync of the folder (a
  // writeAtomically or Replacement in it) makes it durable. Returns false,
  // having changed nothing, unless the file has no other name, belongs to the
  // current user, shows no change since it was opened (its size,
  // modification and change times; a write within the file system's clock
  // tick that keeps the size is not seen), is still what the opened path
  // names without a link on the last step, and the file system links it.
  // Fails when the mode or the rename fails; `name` is then untouched.
  bool linkAtomically(const Directory& folder, std::string_view name, mode_t mode = kPrivateFileMode) const;

 private:
  OpenFile(platform::FileDescriptor file, Path path, const struct stat& opened)
      : file_(std::move(file)), path_(std::move(path)), opened_(opened) {}

  platform::FileDescriptor file_;
  Path path_;
  struct stat opened_;  // as the file was when opened
};

// Creates a new file at `path` holding `bytes` with exactly `mode`, and syncs
// it to disk. Anything already at `path`, a link included, fails with EEXIST
// and is left alone; on any other failure the new file is removed.
void createFile(const Path& path, std::string_view bytes, mode_t mode = kPrivateFileMode);

// Replaces the file at `path` in one step, so that a reader sees either the
// old or the new content: the bytes go to a new temporary file in the same
// folder (created with `mode`, named "." + a UUID + ".tmp"), which is synced
// and renamed over `path`, then the folder is synced. A link at `path` is
// replaced, not followed. On failure before the rename the temporary file is
// removed and `path` is untouched.
void writeAtomically(const Path& path, std::string_view bytes, mode_t mode = kPrivateFileMode);

// Removes the regular files of `folder` named as writeAtomically names its
// temporary files, which only a writer killed mid-write leaves behind. Meant
// for a folder with one writer, before it writes: another writer's temporary
// file would go too. Nothing else is touched; every failure is ignored.
void removeStaleTemporaries(const Path& folder) noexcept;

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

// ---- Work relative to an open folder ------------------------------------
//
// A path is looked up again at every call, so a folder on it that is swapped
// for a symbolic link between two calls leads the second one elsewhere.
// A Directory holds a folder open instead: everything done relative to it
// happens in the folder that was opened, wherever it has been moved since,
// and never through a link. Names given with it are single entries of the
// folder ("a", never "a/b"). Errors name the folder's path and the entry.

class Directory {
 public:
  // Opens the folder at `path` from the root down, one component at a time,
  // never following a link ("." and ".." are removed from the text first):
  // a link anywhere on the way throws ELOOP, a missing folder ENOENT, and
  // anything else in a folder's place ENOTDIR.
  static Directory open(const Path& path);

  // The same, creating each missing folder on the way with exactly `mode`;
  // existing folders keep their permissions.
  static Directory create(const Path& path, mode_t mode = kPrivateFolderMode);

  // The same below `trusted`: `trusted` is opened as a path lookup does
  // (links followed, as a user may keep a home behind one) and must exist;
  // below it, each component of `path` is opened, or created with exactly
  // `mode`, never following a link. A `path` that is not below `trusted`
  // is walked from the root as create() does.
  static Directory createBelow(const Path& trusted, const Path& path, mode_t mode = kPrivateFolderMode);

  // Opens the folder at `path` as a path lookup does, following links.
  static Directory openFollowingLinks(const Path& path);

  // The folder `name` in this one, never following a link (ELOOP).
  Directory child(std::string_view name) const;

  Directory(Directory&&) noexcept = default;
  Directory& operator=(Directory&&) noexcept = default;

  int descriptor() const { return descriptor_.get(); }
  // Where the folder was when it was opened; for messages.
  const Path& path() const { return path_; }

  // Takes an exclusive advisory lock on the folder, held until this
  // Directory goes away, waiting at most `patience` for another holder to
  // let go (then EWOULDBLOCK). Serialises writers that all take it; others
  // are not held back.
  void lockExclusively(std::chrono::milliseconds patience) const;

 private:
  Directory(platform::FileDescriptor descriptor, Path path)
      : descriptor_(std::move(descriptor)), path_(std::move(path)) {}
  static Directory walk(const Path& path, bool create, mode_t mode);
  static Directory walkFrom(Directory current, const Path& relative, bool create, mode_t mode);

  platform::FileDescriptor descriptor_;
  Path path_;
};

// fchmod(2) of the open folder itself.
void setPermissions(const Directory& folder, mode_t mode);

// What lstat(2) says of the entry `name`; absent when there is none.
std::optional<Attributes> attributes(const Directory& folder, std::string_view name);

// The names of the folder's entries ("." and ".." not), sorted.
std::vector<std::string> entryNames(const Directory& folder);

struct Entry {
  Path path;  // relative to the folder listed
  FileType type = FileType::other;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// listRecursively relative to an open folder: every entry below it, pre-order,
// siblings sorted by name, links listed but never descended into.
std::vector<Entry> listRecursively(const Directory& folder);

// The whole content of the regular file `name`, never following a link
// (ELOOP); otherwise as readFile.
std::string readFile(const Directory& folder, std::string_view name, std::uintmax_t maxBytes = kNoSizeLimit);

// The two halves of an atomic write, for a caller that tells their failures
// apart. The constructor creates the new file `temporaryName` in `folder`
// with exactly `mode` (O_EXCL: anything already there, a link included, is
// left alone and fails with EEXIST), writes `bytes` and syncs it; replace()
// renames it over `name` in the same folder and syncs the folder. A temporary
// file not renamed is removed when this goes away. `folder` must outlive it.
class Replacement {
 public:
  // With a temporary name as writeAtomically picks it, which
  // removeStaleTemporaries cleans up after a crash.
  Replacement(const Directory& folder, std::string_view bytes, mode_t mode = kPrivateFileMode);
  Replacement(const Directory& folder, std::string temporaryName, std::string_view bytes,
              mode_t mode = kPrivateFileMode);
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  void replace(std::string_view name);
  // replace() without the folder's sync, for a caller that gives several
  // files their names and syncs the folder once for all (syncFolder): until
  // then a crash may undo the rename, never half-do it, and the file under
  // the name is always whole.
  void replaceWithoutFolderSync(std::string_view name);

 private:
  const Directory& folder_;
  std::string temporaryName_;
  bool pending_ = true;
};

// Makes the renames done so far in `folder` durable (fsync of the folder).
void syncFolder(const Directory& folder);

// writeAtomically of the file `name` in an open folder.
void writeAtomically(const Directory& folder, std::string_view name, std::string_view bytes,
                     mode_t mode = kPrivateFileMode);

// copyRecursively to the new entry `name` of an open folder.
void copyRecursively(const Path& from, const Directory& into, std::string_view name);

// moveItem, exchange and removeAll of entries of one open folder.
void moveItem(const Directory& folder, std::string_view from, std::string_view to);
void exchange(const Directory& folder, std::string_view a, std::string_view b);
bool removeAll(const Directory& folder, std::string_view name);
void removeAllIgnoringErrors(const Directory& folder, std::string_view name) noexcept;

}  // namespace kadrel::files
