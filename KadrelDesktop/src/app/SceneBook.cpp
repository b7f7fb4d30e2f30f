#include "app/SceneBook.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kadrel::desktop {
namespace {

std::set<std::string> pictureNames(const std::vector<Scene>& scenes) {
  std::set<std::string> names;
  for (const Scene& scene : scenes) {
    for (const SavedWindow& window : scene.windows) {
      if (window.snapshot) names.insert(window.snapshot->filename);
    }
  }
  return names;
}

bool namesWallpaper(const std::vector<Scene>& scenes, const SceneWallpaper& wallpaper) {
  return std::any_of(scenes.begin(), scenes.end(), [&](const Scene& scene) {
    return scene.wallpaper && scene.wallpaper->filename == wallpaper.filename;
  });
}

}  // namespace

SceneBook::SceneBook(std::filesystem::path scenesFolder, const std::filesystem::path& storesFolder)
    : store_(std::move(scenesFolder)), pictures_(storesFolder), wallpapers_(storesFolder) {}

bool SceneBook::load() {
  SceneStore::LoadResult result = store_.load();
  scenes_ = std::move(result.scenes);
  pruneUnreferencedPictures();
  return result.recovered;
}

void SceneBook::pruneUnreferencedPictures() const {
  // Deletions a save put off live only in memory, and a recording killed
  // before its save leaves pictures no file names; both are found here.
  std::vector<WindowSnapshot> candidates;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(pictures_.directory(), error), end; !error && entry != end;
       entry.increment(error)) {
    // Only the name is looked at: the store deletes a valid name only, and
    // only when neither scene file names it.
    WindowSnapshot candidate{entry->path().filename().string(), 1, 1, Date{0}};
    if (candidate.valid()) candidates.push_back(std::move(candidate));
  }
  if (!candidates.empty()) pictures_.discardUnreferenced(candidates, store_);
}

const Scene* SceneBook::find(const Uuid& id) const {
  const auto found = std::find_if(scenes_.begin(), scenes_.end(), [&](const Scene& scene) { return scene.id == id; });
  return found == scenes_.end() ? nullptr : &*found;
}

void SceneBook::commit(std::vector<Scene> scenes) {
  store_.save(scenes);
  std::vector<Scene> previous = std::exchange(scenes_, std::move(scenes));

  const std::set<std::string> kept = pictureNames(scenes_);
  for (const Scene& scene : previous) {
    for (const SavedWindow& window : scene.windows) {
      if (window.snapshot && !kept.contains(window.snapshot->filename)) droppedPictures_.push_back(*window.snapshot);
    }
  }
  // The store checks both scene files again, so a picture the backup still
  // names survives this save and is tried again at the next.
  if (!droppedPictures_.empty()) {
    pictures_.discardUnreferenced(droppedPictures_, store_);
    std::erase_if(droppedPictures_, [&](const WindowSnapshot& picture) {
      std::error_code ignored;
      return !std::filesystem::exists(pictures_.directory() / picture.filename, ignored);
    });
  }

  // `previous` is what the backup now holds.
  for (const SceneWallpaper& wallpaper : released_) {
    if (!namesWallpaper(previous, wallpaper) && !namesWallpaper(scenes_, wallpaper)) wallpapers_.discard(wallpaper);
  }
  released_.clear();
  for (const Scene& scene : previous) {
    if (scene.wallpaper && !namesWallpaper(scenes_, *scene.wallpaper)) released_.push_back(*scene.wallpaper);
  }
}

void SceneBook::put(Scene scene) {
  std::vector<Scene> next = scenes_;
  const auto found =
      std::find_if(next.begin(), next.end(), [&](const Scene& existing) { return existing.id == scene.id; });
  if (found == next.end()) {
    next.push_back(std::move(scene));
  } else {
    *found = std::move(scene);
  }
  commit(std::move(next));
}

bool SceneBook::remove(const Uuid& id) {
  std::vector<Scene> next = scenes_;
  const auto removed = std::remove_if(next.begin(), next.end(), [&](const Scene& scene) { return scene.id == id; });
  if (removed == next.end()) return false;
  next.erase(removed, next.end());
  commit(std::move(next));
  return true;
}

}  // namespace kadrel::desktop
