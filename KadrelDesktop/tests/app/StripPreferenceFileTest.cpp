// Where the scene strip opens, kept between runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <kadrel/testing/TemporaryDirectory.hpp>

#include "app/StripPreferenceFile.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel::desktop {
namespace {

// A folder with no file yet loads as following, which is the same result every damaged text below
// must give.
TEST(StripPreferenceFile, KeepsThePreferenceInAPrivateFileAndReadsNothingOrDamageAsFollowing) {
  kadrel::testing::TemporaryDirectory folder;
  const StripPreferenceFile file(folder.path() / "state" / "kadrel");
  EXPECT_EQ(file.load(), DashboardMonitorPreference(true));

  file.save(DashboardMonitorPreference(false, "DP-2"));
  EXPECT_EQ(file.load(), DashboardMonitorPreference(false, "DP-2"));
  EXPECT_EQ(files::readFile(file.file()), R"({"follow":false,"selectedID":"DP-2"})");
  // The saved file is readable and writable by its owner only, and its folder is private to its
  // owner.
  EXPECT_EQ(files::requiredAttributes(file.file()).permissions, 0600u);
  EXPECT_EQ(files::requiredAttributes(file.file().parent_path()).permissions, 0700u);

  // These texts are not JSON, not an object, lack the follow field, or give it the wrong type;
  // none may fail the load or keep the saved monitor.
  for (const char* damaged : {"", "{", R"({"selectedID":"DP-2"})", R"({"follow":"yes"})", "[]"}) {
    files::writeAtomically(file.file(), damaged);
    EXPECT_EQ(file.load(), DashboardMonitorPreference(true)) << damaged;
  }
}

}  // namespace
}  // namespace kadrel::desktop
