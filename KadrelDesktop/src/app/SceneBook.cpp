#include "app/SceneBook.hpp"

#include <algorithm>
#include <memory>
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

asio::awaitable<void> SceneBook::commit(std::vector<Scene> scenes, Workers& workers) {
  // Written by the workers; the list in memory changes only once the new
  // list is on disk. The job gets the store's folder, not the book.
  auto next = std::make_shared<std::vector<Scene>>(std::move(scenes));
  // Made apart from the co_await: g++ 12 destroys a lambda temporary in a
  // co_await expression twice.
  asio::awaitable<void> saving =
      workers.run([directory = store_.directory(), next] { SceneStore(directory).save(*next); });
  co_await std::move(saving);
  std::vector<Scene> previous = std::exchange(scenes_, std::move(*next));
  if (changed_) changed_();

  const std::set<std::string> kept = pictureNames(scenes_);
  for (const Scene& scene : previous) {
    for (const SavedWindow& window : scene.windows) {
      if (window.snapshot && !kept.contains(window.snapshot->filename)) droppedPictures_.push_back(*window.snapshot);
    }
  }
  // `previous` is what the backup now holds.
  std::vector<SceneWallpaper> unnamed;
  for (const SceneWallpaper& wallpaper : released_) {
    if (!namesWallpaper(previous, wallpaper) && !namesWallpaper(scenes_, wallpaper)) unnamed.push_back(wallpaper);
  }
  released_.clear();
  for (const Scene& scene : previous) {
    if (scene.wallpaper && !namesWallpaper(scenes_, *scene.wallpaper)) released_.push_back(*scene.wallpaper);
  }
  if (droppedPictures_.empty() && unnamed.empty()) co_return;

  // The store checks both scene files again, so a picture the backup still
  // names survives this save and is tried again at the next.
  asio::awaitable<std::vector<WindowSnapshot>> deleting =
      workers.run([directory = store_.directory(), pictures = pictures_, wallpapers = wallpapers_,
                   dropped = std::move(droppedPictures_), unnamed = std::move(unnamed)]() mutable {
        if (!dropped.empty()) pictures.discardUnreferenced(dropped, SceneStore(directory));
        std::erase_if(dropped, [&](const WindowSnapshot& picture) {
          std::error_code ignored;
          return !std::filesystem::exists(pictures.directory() / picture.filename, ignored);
        });
        for (const SceneWallpaper& wallpaper : unnamed) wallpapers.discard(wallpaper);
        return std::move(dropped);
      });
  droppedPictures_ = co_await std::move(deleting);
}

asio::awaitable<void> SceneBook::put(Scene scene, Workers& workers) {
  std::vector<Scene> next = scenes_;
  const auto found =
      std::find_if(next.begin(), next.end(), [&](const Scene& existing) { return existing.id == scene.id; });
  if (found == next.end()) {
    next.push_back(std::move(scene));
  } else {
    *found = std::move(scene);
  }
  co_await commit(std::move(next), workers);
}

asio::awaitable<bool> SceneBook::remove(Uuid id, Workers& workers) {
  std::vector<Scene> next = scenes_;
  const auto removed = std::remove_if(next.begin(), next.end(), [&](const Scene& scene) { return scene.id == id; });
  if (removed == next.end()) co_return false;
  next.erase(removed, next.end());
  co_await commit(std::move(next), workers);
  co_return true;
}

}  // namespace kadrel::desktop
