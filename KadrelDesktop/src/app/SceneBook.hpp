#pragma once
// The application's scenes: the list in memory and the scene store on disk,
// with the picture and wallpaper stores beside it. The application is the
// only writer of these folders, so the list in memory is the store's content
// once `load()` has run; every change goes to disk first and reaches memory
// only when the save succeeded.
//
// Files: <scenes folder>/scenes.json and scenes.backup.json, pictures in
// <stores folder>/WindowSnapshots, wallpapers in <stores folder>/Wallpapers.
// Pictures and wallpapers that no scene names any more are deleted after a
// save; a wallpaper is kept until the backup no longer names it either.

#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <kadrel/Scene.hpp>
#include <kadrel/SceneStore.hpp>
#include <kadrel/Uuid.hpp>
#include <kadrel/WallpaperStore.hpp>
#include <kadrel/WindowSnapshotStore.hpp>

#include "app/Workers.hpp"

namespace kadrel::desktop {

class SceneBook {
 public:
  SceneBook(std::filesystem::path scenesFolder, const std::filesystem::path& storesFolder);
  SceneBook(const SceneBook&) = delete;
  SceneBook& operator=(const SceneBook&) = delete;

  // Reads the stored scenes; true when they came from the backup. Then
  // deletes the pictures that neither scene file names (left by deletions a
  // stopped application had put off, or by a recording that never got
  // saved). Throws the store's error when the scenes cannot be read (nothing
  // is changed then). The caller must be the store's one writer.
  bool load();

  const std::vector<Scene>& scenes() const { return scenes_; }
  // Runs each time the list in memory has changed (after a save), so what
  // shows the scenes can follow; nullptr stops it.
  void onChanged(std::function<void()> changed) { changed_ = std::move(changed); }
  const Scene* find(const Uuid& id) const;

  // Stores `scenes` in place of the current list, then deletes the pictures
  // and wallpapers that dropped out; the files are written and deleted on
  // `workers`, and the list in memory changes once the save has succeeded.
  // Throws the store's error and keeps the current list when the save fails.
  // Changes must not overlap: the caller awaits one before starting another.
  asio::awaitable<void> commit(std::vector<Scene> scenes, Workers& workers);

  // `scene` in place of the stored scene with its id, or added at the end.
  asio::awaitable<void> put(Scene scene, Workers& workers);
  // Removes the scene with `id`; false when there is none.
  asio::awaitable<bool> remove(Uuid id, Workers& workers);

  const WindowSnapshotStore& pictures() const { return pictures_; }
  const WallpaperStore& wallpapers() const { return wallpapers_; }
  const SceneStore& store() const { return store_; }

 private:
  void pruneUnreferencedPictures() const;

  SceneStore store_;
  WindowSnapshotStore pictures_;
  WallpaperStore wallpapers_;
  std::vector<Scene> scenes_;
  std::function<void()> changed_;
  // Wallpapers the last save dropped; the backup still names them until the
  // next save.
  std::vector<SceneWallpaper> released_;
  // Pictures no scene in memory names; deleted once no scene file does.
  std::vector<WindowSnapshot> droppedPictures_;
};

}  // namespace kadrel::desktop
