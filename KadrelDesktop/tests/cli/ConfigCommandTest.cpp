// kadrel config check: the settings file judged as kadrel-desktop judges it,
// without starting anything.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "RunKadrel.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

namespace kadrel::cli_test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

TEST(ConfigCommand, ChecksTheSettingsFileAndNamesTheLineOfAFault) {
  const testing::TemporaryHome home;
  const fs::path config = home.path() / "config";
  const fs::path file = config / "kadrel" / "config.toml";
  const std::map<std::string, std::string> environment{{"XDG_CONFIG_HOME", config.string()}};

  // A missing file is no error: exit 0, and the message names the path that was looked for.
  const Result absent = runKadrel({"config", "check"}, environment);
  EXPECT_EQ(absent.status, 0) << absent.err;
  EXPECT_EQ(absent.out, "No settings file at " + file.string() + "; kadrel-desktop uses the defaults.\n");

  fs::create_directories(file.parent_path());
  std::ofstream(file) << "restore-wait = 30\n\n[shortcuts]\nundo = \"Ctrl+Alt+U\"\n";
  const Result good = runKadrel({"config", "check"}, environment);
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, file.string() + " is good; kadrel-desktop would start with it.\n");

  // trunc replaces the good file; the quoted "on" on the second line gives exit 1, empty stdout,
  // and an error of the form path:2: message.
  std::ofstream(file, std::ios::trunc) << "restore-wait = 30\nauto-save = \"on\"\n";
  const Result bad = runKadrel({"config", "check"}, environment);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "kadrel: " + file.string() + ":2: auto-save must be true or false\n");

  // Another file, named on the command line.
  const Result named = runKadrel({"config", "check", "--file", (home.path() / "absent.toml").string()}, environment);
  // --file replaces the XDG path, and an absent file named this way is still no error.
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_THAT(named.out, HasSubstr("absent.toml"));
}

}  // namespace
}  // namespace kadrel::cli_test
