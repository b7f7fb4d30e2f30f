#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kadrel/Scene.hpp"

namespace kadrel {

// Keeps the user's scenes in "scenes.json" inside a folder the desktop
// application chooses, with the previous sound content of that file kept as
// "scenes.backup.json". Every operation goes to disk; the store keeps no
// state beyond its folder. Calls on one folder must not overlap.
//
// A file is read whole, decoded as a JSON array of scenes and checked: a scene
// with an empty name, an invalid display area or window frame, browser state
// on anything but a valid Google Chrome window, or a launch or workspace record
// that is not valid makes the whole file corrupt. Reading fails with the file layer's
// std::filesystem::filesystem_error, the JSON reader's JsonError, or std::system_error(FileError::fileReadCorruptFile)
// when the check fails.
class SceneStore {
 public:
  static constexpr std::string_view primaryFilename = "scenes.json";
  static constexpr std::string_view backupFilename = "scenes.backup.json";

  struct LoadResult {
    std::vector<Scene> scenes;
    bool recovered = false;  // read from the backup because the primary was bad or missing

    friend bool operator==(const LoadResult&, const LoadResult&) = default;
  };

  // Touches nothing on disk.
  explicit SceneStore(std::filesystem::path directory);
  SceneStore(const SceneStore&) = delete;
  SceneStore& operator=(const SceneStore&) = delete;

  const std::filesystem::path& directory() const { return directory_; }

  // The scenes of one scene file at `file`, read whole and checked as load()
  // checks the primary and the backup; fails with the same errors. Reads
  // nothing else and never changes anything on disk.
  static std::vector<Scene> read(const std::filesystem::path& file);

  // The primary's scenes, or the backup's (recovered) when the primary is
  // missing or not sound (not JSON, not a scene list, inconsistent, or no
  // regular file); an empty list when neither file exists. Fails with the
  // primary's error when there is no backup, else with the backup's. A
  // primary or a folder that cannot be read (a permission, an I/O error)
  // fails the load with that error whatever the backup holds: it is neither
  // missing nor known to be bad, and falling back would roll the scenes back.
  // Never changes anything on disk.
  LoadResult load() const;

  // Replaces the primary with `scenes`, first making the current primary the
  // backup, byte for byte, when it reads back sound (a bad primary never
  // replaces the backup): where the file system allows, the backup becomes
  // that very file under a second name, which costs no second write, and
  // otherwise a copy of it. The folder is made 0700 and both files 0600; each
  // file is replaced in one step, so a reader sees the old or the new
  // content, and the new content is on disk before either is replaced, so a
  // full disk or a failed write leaves both files as they were. Temporary
  // files that a save killed mid-write left in the folder (".", a UUID,
  // ".tmp") are removed first. Fails before touching either file when
  // `scenes` cannot be encoded (a non-finite number); the scenes are not
  // checked otherwise.
  void save(const std::vector<Scene>& scenes) const;

  // The picture file names that the primary and the backup refer to. Fails
  // when either file exists but cannot be read.
  std::set<std::string> snapshotFilenames() const;

 private:
  std::filesystem::path primaryPath() const { return directory_ / primaryFilename; }
  std::filesystem::path backupPath() const { return directory_ / backupFilename; }

  std::filesystem::path directory_;
};

}  // namespace kadrel
