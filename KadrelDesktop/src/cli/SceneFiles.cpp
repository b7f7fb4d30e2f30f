/*
 * Turns a path given on the command line into a scene source and reads scenes from it without
 * writing anything. sceneSource decides whether the path is a folder or a single file. loadScenes
 * reads that source through SceneStore, and only the folder form can fall back to the backup.
 * storesBase picks the folder that pictures are read from. describeReadFailure turns the store's
 * exceptions into the words that both loadScenes and the check command print.
 */
#include "cli/SceneFiles.hpp"

#include <system_error>

#include <kadrel/FileError.hpp>
#include <kadrel/Json.hpp>
#include <kadrel/SceneStore.hpp>

#include "cli/Commands.hpp"
#include "common/DesktopPaths.hpp"

namespace kadrel::cli {

namespace fs = std::filesystem;

SceneSource sceneSource(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // status follows symbolic links, so a link to a folder counts as a folder. The ignored error
  // code leaves a status that the checks below fall through.
  if (fs::is_directory(status)) return {path, true};
  if (fs::is_regular_file(status)) return {path, false};
  if (!fs::exists(status)) {
    throw CommandFailure(path.string() + " does not exist: name a scenes folder or a scene file.");
  }
  // Reached for something that exists but is neither a directory nor a regular file, such as a
  // socket or device.
  throw CommandFailure(path.string() + " is neither a folder nor a file: name a scenes folder or a scene file.");
}

LoadedScenes loadScenes(const SceneSource& source) {
  try {
    // A single file is read alone with no backup to fall back on, so `recovered` is always false
    // for it.
    if (!source.folder) return {SceneStore::read(source.path), false};
    SceneStore::LoadResult loaded = SceneStore(source.path).load();
    return {std::move(loaded.scenes), loaded.recovered};
  } catch (const std::exception& error) {
    throw CommandFailure(source.path.string() + ": the scenes cannot be loaded, the file is " +
                         describeReadFailure(error) + ". Run `kadrel scenes check " + source.path.string() +
                         "` for details.");
  }
}

fs::path storesBase(const SceneSource& source, const std::optional<fs::path>& requested) {
  if (requested) return *requested;
  const fs::path folder = source.folder ? source.path : source.path.parent_path();
  // The stores are looked for in the parent of the scenes folder. Example: file
  // /data/Scenes/scenes.json gives folder /data/Scenes and beside /data; folder "Scenes" run from
  // /home/u/kadrel gives /home/u/kadrel.
  const fs::path beside = fs::absolute(folder).lexically_normal().parent_path();
  std::error_code error;
  // Either store folder is enough to choose `beside`. A failing check counts as absent.
  if (fs::is_directory(beside / "WindowSnapshots", error) || fs::is_directory(beside / "Wallpapers", error)) {
    return beside;
  }
  return desktop::paths::storesFolder();
}

std::string describeReadFailure(const std::exception& error) {
  // The cases are tried in order: a JSON parse failure, then a system error by its code, then any
  // other exception's own text.
  if (const auto* json = dynamic_cast<const JsonError*>(&error)) {
    return std::string("not a scene file (") + json->what() + ")";
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    if (system->code() == make_error_code(FileError::fileReadCorruptFile)) {
      return "inconsistent (a scene has an empty name, an invalid display or window frame, or browser state on a "
             "window that is not a valid Google Chrome window)";
    }
    return "unreadable (" + system->code().message() + ")";
  }
  return std::string("unreadable (") + error.what() + ")";
}

}  // namespace kadrel::cli
