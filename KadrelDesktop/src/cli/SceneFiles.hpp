#pragma once
// Where the scene commands find scene files and pictures on disk. Reading
// only: nothing here creates, changes or removes anything.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/Scene.hpp>

namespace kadrel::cli {

// The scenes named on the command line: a scene store folder (its primary
// "scenes.json" and backup "scenes.backup.json") or one scene file.
struct SceneSource {
  std::filesystem::path path;
  bool folder = false;
};

// Throws CommandFailure when `path` is neither a folder nor a file.
SceneSource sceneSource(const std::filesystem::path& path);

// The scenes as kadrel-desktop would load them: a folder through the store
// (falling back to the backup, `recovered`), a file read alone. Throws
// CommandFailure naming the path and what is wrong when they cannot be read.
struct LoadedScenes {
  std::vector<Scene> scenes;
  bool recovered = false;
};
LoadedScenes loadScenes(const SceneSource& source);

// The base folder of the picture and wallpaper stores: `requested` when
// given, else the folder beside the scenes when it holds "WindowSnapshots" or
// "Wallpapers" (the application keeps them so), else the application's own.
std::filesystem::path storesBase(const SceneSource& source, const std::optional<std::filesystem::path>& requested);

// Why a scene file could not be read, for people: the store's error in words.
std::string describeReadFailure(const std::exception& error);

}  // namespace kadrel::cli
