/*
 * Drives the scenes check and scenes show commands, plus one preview lookup, against scene folders
 * and files written by SceneStore into a per-test temporary folder. Tests damage the primary file,
 * leave a backup or picture missing, or store texts full of control bytes. They then read the exit
 * status and match lines of output. footprint snapshots the folder before a run so a test can
 * prove a reading command changed nothing on disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "RunKadrel.hpp"
#include "SceneFixtures.hpp"
#include "kadrel/SceneStore.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"

namespace kadrel::cli_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every entry below `folder` with its size and modification time, to show
// that a command changed nothing.
std::map<std::string, std::string> footprint(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    // file_size fails on a directory, so other entries record size 0 and rely on their
    // modification time.
    const auto size = entry.is_regular_file() ? entry.file_size() : 0;
    // Keys are full paths and values read "size@ticks", so comparing two maps catches an added,
    // removed, resized or touched entry.
    entries[entry.path().string()] =
        std::to_string(size) + "@" + std::to_string(entry.last_write_time().time_since_epoch().count());
  }
  return entries;
}

class SceneFileCommand : public ::testing::Test {
 public:
  fs::path scenes() const { return folder / "Scenes"; }
  // A primary holding `second` over a backup holding `first`.
  void saveTwice(const Scene& first, const Scene& second) const {
    const SceneStore store(scenes());
    store.save({first});
    store.save({second});
  }

  testing::TemporaryDirectory folder;
};

TEST_F(SceneFileCommand, CheckReportsACorruptPrimaryOverASoundBackupWithoutWriting) {
  saveTwice(sceneNamed("Work"), sceneNamed("Home"));
  // Valid JSON cut short; the backup written by the first save stays intact.
  std::ofstream(scenes() / "scenes.json", std::ios::trunc) << "[{\"truncated";
  // Taken after the damage, so it only catches changes made by check or show, such as restoring
  // from the backup.
  const auto before = footprint(folder.path());

  const Result check = runKadrel({"scenes", "check", scenes().string(), "--pictures", folder.path().string()});
  // A sound backup does not make the check pass while the primary is broken.
  EXPECT_EQ(check.status, 1);
  EXPECT_THAT(check.out, HasSubstr("Primary " + (scenes() / "scenes.json").string() + ": not a scene file"));
  EXPECT_THAT(check.out, HasSubstr("Backup  " + (scenes() / "scenes.backup.json").string() + ": sound, 1 scene"));
  EXPECT_EQ(lineCount(check.err), 1u) << check.err;
  EXPECT_THAT(check.err, HasSubstr("kadrel-desktop loads the backup"));

  // show reads as the application does: the backup's scene.
  const Result show = runKadrel({"scenes", "show", scenes().string()});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_THAT(show.out, HasSubstr("Read from the backup"));
  EXPECT_THAT(show.out, HasSubstr("Work  ("));
  EXPECT_EQ(footprint(folder.path()), before);
}

TEST_F(SceneFileCommand, CheckCallsAnInconsistentPrimaryNotSound) {
  Scene unnamed = sceneNamed("Work");
  unnamed.name.clear();
  // The primary still parses but holds a nameless scene, so it is called inconsistent rather than
  // not a scene file.
  saveTwice(sceneNamed("Home"), unnamed);
  const Result check = runKadrel({"scenes", "check", scenes().string(), "--pictures", folder.path().string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_THAT(check.out, HasSubstr(": inconsistent (a scene has an empty name"));
}

TEST_F(SceneFileCommand, CheckListsPicturesThatAreReferencedButMissing) {
  // Referenced by the scene but never written; the folder created below stays empty.
  const WindowSnapshot missing{"0E5C3F0A-4D51-4C53-9A6B-5B7E8F1D2C3B.png", 64, 32, Date{800'000'000}};
  SceneStore(scenes()).save({sceneNamed("Work", missing)});
  fs::create_directories(folder / "WindowSnapshots");

  // The picture folder beside the scenes is found without --pictures.
  const Result check = runKadrel({"scenes", "check", scenes().string()});
  // Status 0 although the picture and the backup are missing. A single save leaves no backup, and
  // both gaps are only reported.
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_THAT(check.out, HasSubstr("Primary " + (scenes() / "scenes.json").string() + ": sound, 1 scene"));
  EXPECT_THAT(check.out, HasSubstr("Backup  " + (scenes() / "scenes.backup.json").string() + ": missing"));
  EXPECT_THAT(check.out, HasSubstr("Pictures in " + (folder / "WindowSnapshots").string() + ": 1 reference, 1 not"));
  EXPECT_THAT(check.out, HasSubstr(missing.filename + ": missing, used by \"Work\" window \"Terminal \u2014 bash\""));
}

TEST_F(SceneFileCommand, ChecksAndShowsASingleFile) {
  Scene work = sceneNamed("Work");
  work.autoRestore = true;
  // A copy of the first window with a new id, a workspace and a launch command, so the text output
  // has those fields to print.
  work.windows.push_back(work.windows.front());
  work.windows.back().id = Uuid::random();
  work.windows.back().workspace = WindowWorkspace{1, "Mail"};
  work.windows.back().launch = WindowLaunch{std::nullopt, std::vector<std::string>{"/usr/bin/xterm"}, std::nullopt};
  SceneStore(scenes()).save({work});
  const fs::path file = scenes() / "scenes.json";

  const Result check = runKadrel({"scenes", "check", file.string(), "--pictures", folder.path().string()});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_THAT(check.out, HasSubstr("Scene file " + file.string() + ": sound, 1 scene"));

  const Result json = runKadrel({"scenes", "show", file.string(), "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  // The file holds one scene, so the JSON is that scene in a one-element array followed by a line
  // break.
  EXPECT_EQ(json.out, "[" + toJson(work) + "]\n");

  const Result text = runKadrel({"scenes", "show", file.string()});
  EXPECT_THAT(text.out, HasSubstr("Work  (" + work.id.text() + ")"));
  EXPECT_THAT(text.out, HasSubstr("updated 2026-05-09 06:13:20 UTC"));
  EXPECT_THAT(text.out, HasSubstr("Terminal \u2014 \"bash\" on D1 at (100, 100) 400\u00d7200"));
  EXPECT_THAT(text.out, HasSubstr("400\u00d7200  workspace 2 \"Mail\"  starts with /usr/bin/xterm\n"));
  EXPECT_THAT(text.out, HasSubstr("restores by itself"));
}

TEST_F(SceneFileCommand, PrintsTheTextsOfAHostileSceneFileEscaped) {
  const std::string clear = "\x1b[2J\x1b]0;owned\x07";
  const std::string shownClear = "\\x1B[2J\\x1B]0;owned\\x07";
  const WindowSnapshot missing{"0E5C3F0A-4D51-4C53-9A6B-5B7E8F1D2C3B.png", 64, 32, Date{800'000'000}};
  Scene scene = sceneNamed("Work" + clear, missing);
  scene.windows.front().title = "bash\n\u009b31m" + clear;
  scene.windows.front().appName = "Term" + clear;
  scene.displays.front().name = "Main" + clear;
  SceneStore(scenes()).save({scene});
  fs::create_directories(folder / "WindowSnapshots");

  const Result show = runKadrel({"scenes", "show", scenes().string()});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_FALSE(holdsControls(show.out)) << show.out;
  EXPECT_THAT(show.out, HasSubstr("Work" + shownClear + "  ("));
  EXPECT_THAT(show.out, HasSubstr("\"Main" + shownClear + "\""));
  EXPECT_THAT(show.out, HasSubstr("Term" + shownClear + " \u2014 \"bash\\n\\u009B31m" + shownClear + "\""));

  const Result check = runKadrel({"scenes", "check", scenes().string()});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_FALSE(holdsControls(check.out)) << check.out;
  EXPECT_THAT(check.out, HasSubstr("used by \"Work" + shownClear + "\" window \"Term" + shownClear));

  // The bare control text names no scene, since the stored name is "Work" followed by it; the
  // error must still echo it escaped.
  const Result select = runKadrel({"preview", clear, "-o", (folder / "p.png").string(), "--scenes", scenes().string()});
  EXPECT_EQ(select.status, 1);
  EXPECT_EQ(select.err,
            "kadrel: No scene is named or has the id \"" + shownClear + "\": run `kadrel list` to see the scenes.\n");
}

TEST_F(SceneFileCommand, NamesThePathThatCannotBeRead) {
  const Result check = runKadrel({"scenes", "check", (folder / "nothing").string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err,
            "kadrel: " + (folder / "nothing").string() + " does not exist: name a scenes folder or a scene file.\n");
  // check reports the path without creating it.
  EXPECT_FALSE(fs::exists(folder / "nothing"));

  fs::create_directories(scenes());
  // Valid JSON that is not a scene list, so loading fails with a single error line.
  std::ofstream(scenes() / "scenes.json") << "{}";
  const Result show = runKadrel({"scenes", "show", scenes().string()});
  EXPECT_EQ(show.status, 1);
  EXPECT_THAT(show.err, HasSubstr("kadrel: " + scenes().string() +
                                  ": the scenes cannot be loaded, the file is not a "
                                  "scene file"));
  EXPECT_EQ(lineCount(show.err), 1u) << show.err;
}

}  // namespace
}  // namespace kadrel::cli_test
