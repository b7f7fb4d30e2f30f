#include "kadrel/WindowSnapshotStore.hpp"

#include "kadrel/SceneStore.hpp"

#include <system_error>

#include "kadrel/Date.hpp"
#include "kadrel/FileError.hpp"
#include "kadrel/Uuid.hpp"
#include "pictures/PictureChecks.hpp"
#include "platform/FileSystem.hpp"
#include "platform/Image.hpp"

namespace kadrel {
namespace {

bool isSide(std::int64_t pixels) { return pixels >= 1 && pixels <= WindowSnapshot::kMaximumSide; }

// Creates the folder with any missing parents, and makes it private even
// when it already existed with wider permissions.
void preparePrivateFolder(const std::filesystem::path& folder) {
  files::createDirectories(folder, files::kPrivateFolderMode);
  files::setPermissions(folder, files::kPrivateFolderMode);
}

}  // namespace

WindowSnapshotStore::WindowSnapshotStore(const std::filesystem::path& base) : directory_(base / "WindowSnapshots") {}

WindowSnapshot WindowSnapshotStore::save(const Bitmap& picture) const {
  WindowSnapshot snapshot = saveUnsynced(picture);
  try {
    syncDirectory();
  } catch (...) {
    files::removeAllIgnoringErrors(directory_ / snapshot.filename);
    throw;
  }
  return snapshot;
}

WindowSnapshot WindowSnapshotStore::saveUnsynced(const Bitmap& picture) const {
  if (!isSide(picture.width) || !isSide(picture.height)) throw std::system_error(FileError::fileWriteInvalidFileName);
  const std::optional<std::string> png = pictures::encodePng(picture);
  if (!png) throw std::system_error(FileError::fileWriteUnknown);

  preparePrivateFolder(directory_.parent_path());
  preparePrivateFolder(directory_);

  WindowSnapshot snapshot{Uuid::random().text() + ".png", picture.width, picture.height, Date::now()};
  // Written under a temporary name and synced before it takes its own; a
  // failure before that removes the temporary file, and nothing comes after.
  const files::Directory folder = files::Directory::openFollowingLinks(directory_);
  files::Replacement(folder, *png, files::kPrivateFileMode).replaceWithoutFolderSync(snapshot.filename);
  return snapshot;
}

void WindowSnapshotStore::syncDirectory() const { files::syncFolder(files::Directory::openFollowingLinks(directory_)); }

Bitmap WindowSnapshotStore::image(const WindowSnapshot& snapshot) const {
  const auto corrupt = [] { return std::system_error(FileError::fileReadCorruptFile); };
  if (!snapshot.valid()) throw corrupt();

  const std::filesystem::path file = directory_ / snapshot.filename;
  const files::Attributes attributes = files::requiredAttributes(file);
  if (attributes.type != files::FileType::regular || attributes.size > pictures::kMaximumSnapshotFileBytes) {
    throw corrupt();
  }

  // A file that cannot be opened, has been swapped for a link or anything
  // but a regular file, or has grown past the limit since the look above is
  // as doubtful as one that does not decode.
  std::string bytes;
  try {
    bytes = files::readFileNoFollow(file, pictures::kMaximumSnapshotFileBytes);
  } catch (const std::filesystem::filesystem_error&) {
    throw corrupt();
  }
  std::optional<Bitmap> picture = pictures::snapshotPicture(bytes, snapshot.width, snapshot.height);
  if (!picture) throw corrupt();
  return std::move(*picture);
}

void WindowSnapshotStore::discardUnreferenced(const std::vector<WindowSnapshot>& candidates,
                                              const SceneStore& preserving) const noexcept {
  std::set<std::string> referenced;
  try {
    referenced = preserving.snapshotFilenames();
  } catch (...) {
    return;
  }
  // A valid file name is ASCII (a UUID and ".png"), which no other spelling
  // is canonically equivalent to, so the bytes decide.
  for (const WindowSnapshot& candidate : candidates) {
    if (candidate.valid() && !referenced.contains(candidate.filename)) {
      files::removeAllIgnoringErrors(directory_ / candidate.filename);
    }
  }
}

}  // namespace kadrel
