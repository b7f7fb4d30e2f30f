#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kadrel/Bitmap.hpp"
#include "kadrel/WindowSnapshot.hpp"

namespace kadrel {

class SceneStore;

// The private folder of window pictures: PNG files of at most 512 × 512
// pixels, each named by a fresh random UUID and described by the
// WindowSnapshot record a saved window keeps. Holds no state beyond its
// folder; keeping calls on one folder from overlapping is the caller's
// business.
class WindowSnapshotStore {
 public:
  // `base` is the application's data folder; the pictures live in its
  // subfolder "WindowSnapshots". Touches nothing on disk.
  explicit WindowSnapshotStore(const std::filesystem::path& base);

  // The picture folder: base / "WindowSnapshots".
  const std::filesystem::path& directory() const { return directory_; }

  // Writes `image` as a new private PNG file (folders 0700, file 0600) and
  // returns its record. A side outside 1...512 throws
  // std::system_error(FileError::fileWriteInvalidFileName) before anything
  // touches the disk; an encoder failure throws FileError::fileWriteUnknown;
  // file-system errors pass up unchanged, and a picture whose write failed is
  // removed first.
  WindowSnapshot save(const Bitmap& image) const;

  // save() for many pictures at once (from several threads too), with one
  // sync of the folder for all: the file is whole on disk before it takes
  // its name, so a crash leaves it whole or absent, but the name is durable
  // only once syncDirectory() has returned. Fails as save() does, leaving no
  // file behind.
  WindowSnapshot saveUnsynced(const Bitmap& image) const;
  // Makes the names of the pictures saved so far durable. File-system errors
  // pass up unchanged.
  void syncDirectory() const;

  // The stored picture of `snapshot`. Throws the file system's own error when
  // the file's attributes cannot be read (a missing file included), and
  // std::system_error(FileError::fileReadCorruptFile) for any doubt: an
  // invalid record, anything but a plain file (a link is never followed), a
  // file over 4,000,000 bytes, bytes that are not a PNG of exactly one image,
  // or a pixel size other than the record's. The size is checked before
  // anything is decoded.
  Bitmap image(const WindowSnapshot& snapshot) const;

  // Deletes the picture of every valid candidate that neither scene file of
  // `preserving` names. When those files cannot be read, deletes nothing.
  // Failed deletions are skipped; never throws.
  void discardUnreferenced(const std::vector<WindowSnapshot>& candidates, const SceneStore& preserving) const noexcept;

  friend bool operator==(const WindowSnapshotStore&, const WindowSnapshotStore&) = default;

 private:
  std::filesystem::path directory_;
};

}  // namespace kadrel
