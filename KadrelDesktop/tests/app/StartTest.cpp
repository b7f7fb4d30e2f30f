// What the application does with its files when it starts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <kadrel/SceneStore.hpp>

#include "DesktopFixture.hpp"

namespace kadrel::desktop::testing {
namespace {

class StartTest : public DesktopFixture {
 protected:
  // A new application on the same folders, as after a restart.
  void restart() {
    desktop = std::make_shared<Desktop>(windows, context.get_executor(), workers,
                                        DesktopFolders{folder / "Scenes", folder.path(), folder / "browser.sock"});
    desktop->start();
  }

  std::set<std::string> pictureFiles() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "WindowSnapshots")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// Deletions a save had to put off (the backup still named the pictures) live
// in memory only, and a recording killed before its save leaves pictures that
// no file names: a start finds both.
TEST_F(StartTest, StartDeletesThePicturesNoSceneFileNamesAndNothingElse) {
  windows.open("org.a", "one", Rect{10, 30, 200, 200});
  windows.open("org.a", "two", Rect{300, 30, 200, 200});
  for (int round = 0; round < 3; ++round) {
    create("Kept " + std::to_string(round));
    const Scene dropped = create("Dropped");
    ASSERT_TRUE(manage(ManagementRequest::remove(dropped.id)).ok);
    restart();
  }
  const std::filesystem::path pictures = folder / "WindowSnapshots";
  std::ofstream(pictures / (Uuid::random().text() + ".png")) << "left by a killed recording";
  std::ofstream(pictures / "notes.txt") << "not a picture of ours";
  restart();

  std::set<std::string> expected = SceneStore(folder / "Scenes").snapshotFilenames();
  EXPECT_EQ(expected.size(), 3u * 2 + 2) << "three kept scenes, and the last dropped one the backup names";
  expected.insert("notes.txt");
  EXPECT_EQ(pictureFiles(), expected);
}

// A start from the backup is worth knowing: what the damaged primary held is
// gone unless the user acts. The notice stays for `kadrel status` to show.
TEST_F(StartTest, AStartFromTheBackupLeavesANoticeThatTheStatusCanAskFor) {
  windows.open("org.a", "one", Rect{10, 30, 200, 200});
  create("First");
  create("Second");  // the backup now holds "First"
  EXPECT_EQ(manage(ManagementRequest::notices()).notices, std::vector<std::string>{});

  std::ofstream(folder / "Scenes" / "scenes.json", std::ios::trunc) << "[{\"damaged";
  restart();
  EXPECT_TRUE(desktop->recoveredFromBackup());
  ASSERT_EQ(desktop->book().scenes().size(), 1u);
  const ManagementResponse answer = manage(ManagementRequest::notices());
  ASSERT_TRUE(answer.ok && answer.notices && answer.notices->size() == 1u);
  EXPECT_EQ(answer.notices->front(), desktop->notices().front());
  EXPECT_NE(answer.notices->front().find("scenes.backup.json"), std::string::npos) << answer.notices->front();
}

}  // namespace
}  // namespace kadrel::desktop::testing
