// The Kadrel folder's move from where earlier versions kept it: once, with
// nothing lost, and a failed move keeps the old folder in use.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kadrel/LocalSocket.hpp>
#include <kadrel/Uuid.hpp>
#include <kadrel/testing/HostProcess.hpp>
#include <kadrel/testing/Nobody.hpp>
#include <kadrel/testing/TemporaryDirectory.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "app/FolderMove.hpp"
#include "app/InstanceLock.hpp"
#include "common/DesktopPaths.hpp"

namespace kadrel::desktop::testing {
namespace {

namespace fs = std::filesystem;
using Result = FolderMove::Result;

// Every entry below `folder` by its relative name: a file's bytes, a link's
// target, "/" for a folder.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      found[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      found[name] = "/";
    } else if (entry.is_regular_file()) {
      std::ifstream file(entry.path(), std::ios::binary);
      found[name] = std::string(std::istreambuf_iterator<char>(file), {});
    } else {
      found[name] = "other";
    }
  }
  return found;
}

// A Kadrel folder as an earlier version left it: scenes, pictures, a
// wallpaper, a link, and a socket file of a listener long gone.
fs::path makeOldFolder(const fs::path& folder) {
  fs::create_directories(folder / "Scenes");
  fs::create_directories(folder / "WindowSnapshots");
  fs::create_directories(folder / "Wallpapers");
  std::ofstream(folder / "Scenes" / "scenes.json") << R"([{"name":"Work"}])";
  std::ofstream(folder / "Scenes" / "scenes.backup.json") << "[]";
  std::ofstream(folder / "WindowSnapshots" / "A.png", std::ios::binary) << std::string("\x89PNG\0\1\2", 7);
  std::ofstream(folder / "Wallpapers" / "B.png") << std::string(100000, 'w');
  fs::create_symlink("Wallpapers/B.png", folder / "current");
  // A bound socket file, made here rather than by a listener of the core,
  // which would make the current Kadrel folder as well.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = LocalSocket::address((folder / "browser.sock").string());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  return folder;
}

std::map<std::string, std::string> withoutSockets(std::map<std::string, std::string> entries) {
  entries.erase("browser.sock");
  return entries;
}

// On one file system, one rename; across file systems (/dev/shm is a tmpfs
// of its own here), a checked copy. Either way everything arrives, and a
// second run finds nothing to move.
TEST(FolderMove, MovesOnceAndLosesNothingOnOneFileSystemOrAcross) {
  const kadrel::testing::TemporaryHome home;  // the lock's folders are made below the home's
  const kadrel::testing::TemporaryDirectory here;
  // Removed however the test ends.
  const struct Elsewhere {
    fs::path path = fs::path("/dev/shm") / ("kadrel-move-" + Uuid::random().text());
    ~Elsewhere() { fs::remove_all(path); }
  } elsewhere;
  std::vector<std::pair<fs::path, Result>> targets{{here / "share" / "Kadrel", Result::renamed}};
  struct stat tmp {};
  struct stat shm {};
  if (::stat(here.path().c_str(), &tmp) == 0 && ::stat("/dev/shm", &shm) == 0 && tmp.st_dev != shm.st_dev) {
    targets.emplace_back(elsewhere.path / "share" / "Kadrel", Result::copied);
  } else {
    ADD_FAILURE() << "no second file system at /dev/shm: the copy across file systems is not tested";
  }
  for (const auto& [to, expected] : targets) {
    SCOPED_TRACE(to);
    const fs::path from = makeOldFolder(here / "Library" / "Application Support" / "Kadrel");
    const std::map<std::string, std::string> before = contents(from);

    const FolderMove move = FolderMove::run(from, to);
    EXPECT_EQ(move.result, expected) << move.message;
    EXPECT_NE(move.message.find(from.string()), std::string::npos) << move.message;
    EXPECT_FALSE(fs::exists(from));
    const std::map<std::string, std::string> after = contents(to);
    if (expected == Result::renamed) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(after, withoutSockets(before)) << "sockets are not copied, everything else is";
    }
    EXPECT_EQ(contents(to.parent_path()).size(), after.size() + 1) << "no staging copy is left beside it";

    EXPECT_EQ(FolderMove::run(from, to).result, Result::nothingToMove);
    EXPECT_EQ(contents(to), after);
  }
}

// Both folders: the new one is in use and the old one is left for the user.
// A running application on the old folder: nothing moves under it.
TEST(FolderMove, LeavesTheOldFolderWhenTheNewOneExistsOrItIsInUse) {
  const kadrel::testing::TemporaryHome home;
  const kadrel::testing::TemporaryDirectory folder;
  const fs::path from = makeOldFolder(folder / "old" / "Kadrel");
  const std::map<std::string, std::string> before = contents(from);
  fs::create_directories(folder / "new" / "Kadrel");
  FolderMove move = FolderMove::run(from, folder / "new" / "Kadrel");
  EXPECT_EQ(move.result, Result::keptBoth) << move.message;
  EXPECT_EQ(contents(from), before);
  EXPECT_TRUE(fs::is_empty(folder / "new" / "Kadrel"));

  const std::optional<InstanceLock> running = InstanceLock::acquireStore(from / "Scenes");
  ASSERT_TRUE(running);
  move = FolderMove::run(from, folder / "other" / "Kadrel");
  EXPECT_EQ(move.result, Result::inUse) << move.message;
  EXPECT_EQ(contents(from), before);
  EXPECT_FALSE(fs::exists(folder / "other" / "Kadrel"));
}

// The new place cannot be written (run as nobody, since root writes
// anywhere): nothing is lost, nothing is left half made, and the old folder
// is the one the application and the command line use.
TEST(FolderMove, AFailedMoveKeepsTheOldFolderInUse) {
#if defined(__APPLE__)
  GTEST_SKIP() << "macOS keeps the Kadrel folder where earlier versions had it";
#endif
  if (!kadrel::testing::canBecomeNobody()) GTEST_SKIP() << "needs root to act as nobody";
  const kadrel::testing::TemporaryHome home;
  const fs::path from = makeOldFolder(home.path() / "Library" / "Application Support" / "Kadrel");
  const std::map<std::string, std::string> before = contents(from);
  const fs::path share = home.applicationSupport();
  fs::create_directories(share);

  const std::string outcome = kadrel::testing::asNobody(home.path(), [&] {
    fs::permissions(share, fs::perms(0500), fs::perm_options::replace);
    const FolderMove move = FolderMove::run(from, LocalSocket::directory());
    return std::to_string(static_cast<int>(move.result)) + " " + move.message + "\n" + paths::kadrelFolder().string() +
           "\n" + paths::scenesFolder().string();
  });
  EXPECT_EQ(outcome.rfind(std::to_string(static_cast<int>(Result::failed)) + " ", 0), 0u) << outcome;
  EXPECT_NE(outcome.find("still using the first"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find("\n" + from.string() + "\n" + (from / "Scenes").string()), std::string::npos) << outcome;
  fs::permissions(share, fs::perms(0700), fs::perm_options::replace);
  EXPECT_EQ(contents(from), before);
  EXPECT_TRUE(fs::is_empty(share)) << "nothing half made at the new place";
}

// kadrel-desktop moves the folder at start, before it needs a display, and
// says so in its log.
TEST(FolderMove, KadrelDesktopMovesTheFolderAtStartAndLogsIt) {
#if defined(__APPLE__)
  GTEST_SKIP() << "macOS keeps the Kadrel folder where earlier versions had it";
#endif
  const kadrel::testing::TemporaryDirectory home;
  const fs::path from = makeOldFolder(home / "Library" / "Application Support" / "Kadrel");
  const std::map<std::string, std::string> before = contents(from);
  kadrel::testing::HostProcess process(KADREL_DESKTOP_EXECUTABLE, {}, home.path());
  EXPECT_EQ(process.waitForExit(std::chrono::seconds(20)), std::optional<int>(1)) << "no display to start on";
  const std::string log = process.standardError();
  const fs::path to = home / kadrel::testing::kApplicationSupport / "Kadrel";
  EXPECT_NE(log.find("kadrel-desktop: Moved " + from.string() + " to " + to.string()), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(contents(to), before);
}

}  // namespace
}  // namespace kadrel::desktop::testing
