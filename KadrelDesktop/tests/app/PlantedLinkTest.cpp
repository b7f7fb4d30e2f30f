// A symbolic link planted where the application keeps its lock and sockets:
// start fails with a line naming the link, and the link's target (a folder
// the user never meant to hand over) keeps its mode and contents.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/testing/HostProcess.hpp>
#include <kadrel/testing/TemporaryDirectory.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "FakeWindowSystem.hpp"
#include "app/Application.hpp"

namespace kadrel::desktop::testing {
namespace {

namespace fs = std::filesystem;

// A folder with mode 0755 holding one file, and the link to it at `link`.
fs::path plantLink(const fs::path& link, const fs::path& target) {
  fs::create_directories(target);
  fs::permissions(target, fs::perms(0755), fs::perm_options::replace);
  std::ofstream(target / "keep") << "mine";
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(target, link);
  return target;
}

void expectUntouched(const fs::path& target) {
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u) << target;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"keep"}) << target;
  std::ifstream file(target / "keep");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "mine");
}

// Where the link goes, relative to the folder the test lays out: at the
// folder itself, or at a parent of it.
struct Case {
  const char* name;
  fs::path link;
  fs::path folder;
};

TEST(PlantedLink, DesktopRefusesToStartThroughALinkAtItsInstanceFolder) {
  // The lock is taken before the display is opened, so no X server is needed:
  // display :4093 is never reached.
  const Case cases[] = {{"the instance folder", "Desktop/4093", "Desktop/4093"},
                        {"a parent below the Kadrel folder", "Desktop", "Desktop/4093"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kadrel::testing::TemporaryDirectory home;
    const fs::path kadrel = home / kadrel::testing::kApplicationSupport / "Kadrel";
    const fs::path target = plantLink(kadrel / c.link, home / "elsewhere");

    kadrel::testing::HostProcess process(KADREL_DESKTOP_EXECUTABLE, {"--display", ":4093"}, home.path());
    EXPECT_EQ(process.waitForExit(std::chrono::seconds(20)), std::optional<int>(1));
    const std::string error = process.standardError();
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_NE(error.find((kadrel / c.link).string()), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    expectUntouched(target);
  }
}

TEST(PlantedLink, SocketsAreNeverMadeInALinksTarget) {
  const Case cases[] = {{"the socket folder", "run", "run"}, {"a parent of it", "run", "run/here"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kadrel::testing::TemporaryDirectory folder;
    const fs::path target = plantLink(folder / c.link, folder / "elsewhere");
    asio::io_context context;
    FakeWindowSystem windows;
    Application application(context, windows,
                            ApplicationPaths{DesktopFolders{folder / "Scenes", folder.path(), folder / "browser.sock"},
                                             folder / c.folder / "commands.sock", folder / c.folder / "manage.sock"});
    try {
      application.start();
      ADD_FAILURE() << "started through a link";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find((folder / c.link).string()), std::string::npos) << error.what();
    }
    expectUntouched(target);
  }
}

}  // namespace
}  // namespace kadrel::desktop::testing
