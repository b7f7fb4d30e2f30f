#include "kadrel/SceneStore.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "platform/FileSystem.hpp"
#include "scenes/SceneFile.hpp"
#include "text/Text.hpp"

namespace kadrel {
namespace {

std::vector<Scene> readSceneFile(const std::filesystem::path& path) { return sceneFile::decode(files::readFile(path)); }

// The bytes of the file at `path` when they hold a sound scene file.
std::optional<std::string> soundContent(const std::filesystem::path& path) {
  if (!files::exists(path)) return std::nullopt;
  try {
    std::string bytes = files::readFile(path);
    sceneFile::validate(bytes);  // the same verdict as decoding, without building the scenes
    return bytes;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

SceneStore::SceneStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::vector<Scene> SceneStore::read(const std::filesystem::path& file) { return readSceneFile(file); }

SceneStore::LoadResult SceneStore::load() const {
  const std::filesystem::path backup = backupPath();
  if (const std::filesystem::path primary = primaryPath(); files::exists(primary)) {
    try {
      return LoadResult{readSceneFile(primary), false};
    } catch (const std::exception&) {
      if (!files::exists(backup)) throw;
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
  const std::optional<std::string> previous = soundContent(primaryPath());
  const std::string encoded = sceneFile::encode(scenes, previous ? previous->size() + previous->size() / 8 : 0);

  // The backup gets exactly the bytes that passed the check.
  if (previous) {
    files::writeAtomically(backupPath(), *previous, files::kPrivateFileMode);
  }
  files::writeAtomically(primaryPath(), encoded, files::kPrivateFileMode);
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
