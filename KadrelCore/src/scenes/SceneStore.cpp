#include "kadrel/SceneStore.hpp"

#include <simdjson.h>

#include <cstddef>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "kadrel/FileError.hpp"
#include "kadrel/Json.hpp"
#include "platform/FileSystem.hpp"
#include "scenes/SceneFile.hpp"
#include "text/Text.hpp"

namespace kadrel {
namespace {

// Room the JSON parser reads beyond a document, so that a file read with it
// is parsed in place rather than copied.
constexpr std::size_t kParserPadding = simdjson::SIMDJSON_PADDING;

std::vector<Scene> readSceneFile(const std::filesystem::path& path) {
  return sceneFile::decode(files::OpenFile::open(path).read(kParserPadding));
}

// A primary that read back sound: the file, still open, and the bytes that
// passed the check.
struct SoundFile {
  files::OpenFile file;
  std::string bytes;
};

std::optional<SoundFile> soundFile(const std::filesystem::path& path) {
  if (!files::exists(path)) return std::nullopt;
  try {
    files::OpenFile file = files::OpenFile::open(path);
    std::string bytes = file.read(kParserPadding);
    sceneFile::validate(bytes);  // the same verdict as decoding, without building the scenes
    return SoundFile{std::move(file), std::move(bytes)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Whether reading a scene file failed because of what is at its path (bytes
// that are not a sound scene list, or no regular file at all) rather than
// because it could not be read. Only the first is a reason to trust the
// backup: a primary that cannot be read now (a permission, an I/O error) may
// hold newer scenes than the backup, and a save over it would lose them.
bool unsound(const std::system_error& error) {
  const std::error_code code = error.code();
  return code == FileError::fileReadCorruptFile || code == std::errc::is_a_directory ||
         code == std::errc::invalid_argument;
}

}  // namespace

SceneStore::SceneStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::vector<Scene> SceneStore::read(const std::filesystem::path& file) { return readSceneFile(file); }

SceneStore::LoadResult SceneStore::load() const {
  const std::filesystem::path backup = backupPath();
  if (const std::filesystem::path primary = primaryPath(); files::exists(primary)) {
    try {
      return LoadResult{readSceneFile(primary), false};
    } catch (const JsonError&) {
      if (!files::exists(backup)) throw;
    } catch (const std::system_error& error) {
      if (!unsound(error) || !files::exists(backup)) throw;
    }
  } else if (!files::exists(backup)) {
    return LoadResult{};
  }
  return LoadResult{readSceneFile(backup), true};
}

void SceneStore::save(const std::vector<Scene>& scenes) const {
  files::createDirectories(directory_, files::kPrivateFolderMode);
  files::setPermissions(directory_, files::kPrivateFolderMode);
  files::removeStaleTemporaries(directory_);
  // Reading the old primary touches nothing, so it may come before encoding
  // (whose failure must leave both files alone), and its size is a good
  // guess at the new file's.
  const std::optional<SoundFile> previous = soundFile(primaryPath());
  const std::string encoded =
      sceneFile::encode(scenes, previous ? previous->bytes.size() + previous->bytes.size() / 8 : 0);

  // The new primary is written and synced under a temporary name before
  // either file is replaced, so that a full disk or a failed write changes
  // neither.
  const files::Directory folder = files::Directory::openFollowingLinks(directory_);
  files::Replacement primary(folder, encoded, files::kPrivateFileMode);
  // The backup becomes the very file that passed the check, unchanged: the
  // file itself under a second name where that is safe, which costs no
  // second write of its bytes, and otherwise a copy of the bytes checked.
  if (previous && !previous->file.linkAtomically(folder, backupFilename, files::kPrivateFileMode)) {
    files::writeAtomically(folder, backupFilename, previous->bytes, files::kPrivateFileMode);
  }
  primary.replace(primaryFilename);  // syncs the folder, the backup's new name with it
}

std::set<std::string> SceneStore::snapshotFilenames() const {
  std::set<std::string> filenames;
  for (const std::filesystem::path& path : {primaryPath(), backupPath()}) {
    if (!files::exists(path)) continue;
    for (const Scene& scene : readSceneFile(path)) {
      for (const SavedWindow& window : scene.windows) {
        if (window.snapshot) filenames.insert(text::nfc(window.snapshot->filename));
      }
    }
  }
  return filenames;
}

}  // namespace kadrel
