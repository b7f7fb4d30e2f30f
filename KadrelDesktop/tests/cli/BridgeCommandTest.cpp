#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "RunKadrel.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

namespace kadrel::cli_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class BridgeCommand : public ::testing::Test {
 public:
  BridgeCommand() { fs::create_directories(chromeFolder()); }

  fs::path support() const { return home.applicationSupport(); }
  fs::path chromeFolder() const { return support() / "Google/Chrome"; }
  fs::path manifest() const { return chromeFolder() / "NativeMessagingHosts/com.kadrel.desktop.json"; }
  fs::path extension() const { return support() / "Kadrel/ChromeExtension"; }

  static Result bridge(const std::string& command, bool withBundle = true) {
    std::vector<std::string> arguments{"bridge", command};
    if (withBundle) arguments.insert(arguments.end(), {"--bundle", KADREL_BUNDLE_DIR});
    if (command == "install") arguments.push_back("--skip-signature-check");
    return runKadrel(arguments);
  }

  testing::TemporaryHome home;
};

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST_F(BridgeCommand, StatusFollowsInstallAndUninstall) {
  const Result before = bridge("status");
  EXPECT_EQ(before.status, 1);
  EXPECT_THAT(before.out, HasSubstr("\u2717 Host manifest " + manifest().string() + " is missing."));
  EXPECT_THAT(before.out, HasSubstr("\u2717 Installed extension " + extension().string() + " is missing."));
  EXPECT_THAT(before.out, HasSubstr("Chrome support is not installed."));

  const Result install = bridge("install");
  ASSERT_EQ(install.status, 0) << install.err;
  const Result after = bridge("status");
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_THAT(after.out, Not(HasSubstr("\u2717")));
  EXPECT_THAT(after.out, HasSubstr("\u2713 Installed extension " + extension().string() + " matches the bundle's."));
  EXPECT_THAT(after.out, HasSubstr("Chrome support is installed."));

  const Result uninstall = bridge("uninstall", false);
  EXPECT_EQ(uninstall.status, 0) << uninstall.err;
  EXPECT_THAT(uninstall.out, HasSubstr("Removed the host manifest " + manifest().string()));
  EXPECT_THAT(uninstall.out, HasSubstr("Removed the Chrome extension folder " + extension().string()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(manifest())));
  EXPECT_FALSE(fs::exists(fs::symlink_status(extension())));
  // What the installer shares with the rest of Kadrel stays.
  EXPECT_TRUE(fs::is_directory(extension().parent_path()));
  EXPECT_TRUE(fs::is_directory(manifest().parent_path()));

  const Result again = bridge("uninstall", false);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("No host manifest at"));
  EXPECT_EQ(bridge("status").status, 1);
}

TEST_F(BridgeCommand, StatusWithoutBundleJudgesTheInstallationTheManifestNames) {
  ASSERT_EQ(bridge("install").status, 0);
  const Result status = bridge("status", false);
  EXPECT_EQ(status.status, 0) << status.out;
  EXPECT_THAT(status.out, HasSubstr("Host executable " + std::string(KADREL_BUNDLE_DIR) + "/Contents/MacOS/"));
  EXPECT_THAT(status.out, HasSubstr("Chrome support is installed."));
}

TEST_F(BridgeCommand, StatusNamesWhatDiffersAfterDamage) {
  struct Case {
    const char* name;
    std::function<void(const BridgeCommand&)> damage;
    const char* failedLine;
  };
  const Case cases[] = {
      {"manifest names another host",
       [](const BridgeCommand& test) {
         std::ifstream in(test.manifest());
         std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
         text.replace(text.find("KadrelChromeHost"), 16, "OtherHost");
         writeFile(test.manifest(), text);
       },
       "\u2717 Manifest host executable is"},
      {"manifest is not JSON", [](const BridgeCommand& test) { writeFile(test.manifest(), "{"); },
       "cannot be read as a host manifest"},
      {"an extension file changed",
       [](const BridgeCommand& test) { writeFile(test.extension() / "engine.js", "// changed\n"); },
       "\u2717 Installed extension"},
      {"an extra file in the extension",
       [](const BridgeCommand& test) { writeFile(test.extension() / "extra.js", ""); }, "\u2717 Installed extension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(bridge("install").status, 0);
    c.damage(*this);
    const Result status = bridge("status");
    EXPECT_EQ(status.status, 1);
    EXPECT_THAT(status.out, HasSubstr(c.failedLine));
    EXPECT_THAT(status.out, HasSubstr("kadrel bridge install"));
  }
}

// What the removal leaves alone is the core's to show; here, what is said.
TEST_F(BridgeCommand, UninstallSaysALinkInPlaceWentAlone) {
  const testing::TemporaryDirectory elsewhere;
  writeFile(elsewhere / "manifest.json", "keep me");
  fs::create_directories(manifest().parent_path());
  fs::create_symlink(elsewhere / "manifest.json", manifest());

  const Result uninstall = bridge("uninstall", false);
  EXPECT_EQ(uninstall.status, 0) << uninstall.err;
  EXPECT_EQ(uninstall.out, "Removed the symbolic link " + manifest().string() +
                               " in place of the host manifest; what it pointed to was left alone.\nNo Chrome "
                               "extension folder at " +
                               extension().string() + ".\n");
}

TEST_F(BridgeCommand, UninstallRefusesToWorkThroughALinkedFolder) {
  const testing::TemporaryDirectory elsewhere;
  writeFile(elsewhere / "com.kadrel.desktop.json", "keep me");
  fs::create_directory_symlink(elsewhere.path(), manifest().parent_path());

  const Result uninstall = bridge("uninstall", false);
  EXPECT_EQ(uninstall.status, 1);
  EXPECT_EQ(lineCount(uninstall.err), 1u) << uninstall.err;
  EXPECT_THAT(uninstall.err, HasSubstr(manifest().parent_path().string() + " is a symbolic link"));
  EXPECT_EQ(readAll(elsewhere / "com.kadrel.desktop.json"), "keep me");
}

TEST_F(BridgeCommand, InstallErrorsNameThePathInvolved) {
  fs::remove_all(chromeFolder());
  const Result noChrome = bridge("install");
  EXPECT_EQ(noChrome.status, 1);
  EXPECT_EQ(lineCount(noChrome.err), 1u) << noChrome.err;
  EXPECT_THAT(noChrome.err, HasSubstr(chromeFolder().string() + ": Open Google Chrome once"));

  fs::create_directories(chromeFolder());
  const Result noBundle =
      runKadrel({"bridge", "install", "--bundle", (home.path() / "Missing.app").string(), "--skip-signature-check"});
  EXPECT_EQ(noBundle.status, 1);
  EXPECT_THAT(noBundle.err, HasSubstr(home.path().string() + "/Missing.app/Contents/MacOS/KadrelChromeHost: "));

  if (!fs::exists("/usr/bin/codesign")) {
    const Result unsigned_ = runKadrel({"bridge", "install", "--bundle", KADREL_BUNDLE_DIR});
    EXPECT_EQ(unsigned_.status, 1);
    EXPECT_THAT(unsigned_.err, HasSubstr("/usr/bin/codesign is not installed"));
    EXPECT_THAT(unsigned_.err, HasSubstr("--skip-signature-check"));
  }
  EXPECT_FALSE(fs::exists(extension()));
}

}  // namespace
}  // namespace kadrel::cli_test
