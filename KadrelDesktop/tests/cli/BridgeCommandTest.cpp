/*
 * Tests of the `kadrel bridge` status, install and uninstall subcommands, which run the command
 * line as a child process in a temporary home where only Chromium's config folder exists. Each run
 * empties XDG_CONFIG_HOME and CHROME_CONFIG_HOME, so the browser folders and the host manifest
 * path follow from the home alone. The fixture's path helpers compute the exact paths that the
 * command prints and that the tests then check on disk. Tests change the home between runs: they
 * install, damage files, swap in symbolic links or remove folders, then compare the output and
 * exit status.
 */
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

// A home where Chromium alone has made its user folder, with the browsers'
// folders following from the home alone.
class BridgeCommand : public ::testing::Test {
 public:
  // Only Chromium's folder is made, so status reports the four other browsers as not present and
  // install writes a manifest for Chromium alone.
  BridgeCommand() { fs::create_directories(chromiumFolder()); }

  fs::path support() const { return home.applicationSupport(); }
  // With the config variables emptied by run, the command looks under <home>/.config, so this path
  // matches what it prints.
  fs::path chromiumFolder() const { return home.path() / ".config/chromium"; }
  // The file name is the native messaging host name followed by .json, inside the browser's
  // NativeMessagingHosts folder.
  fs::path manifest() const { return chromiumFolder() / "NativeMessagingHosts/com.kadrel.desktop.json"; }
  fs::path extension() const { return support() / "Kadrel/ChromeExtension"; }

  static Result run(const std::string& program, const std::vector<std::string>& arguments) {
    // The two variables are set to empty strings rather than left as inherited, so the developer's
    // own environment cannot move the browser folders out of the temporary home.
    return runProgram(program, arguments, {{"XDG_CONFIG_HOME", ""}, {"CHROME_CONFIG_HOME", ""}});
  }
  static Result run(const std::vector<std::string>& arguments) { return run(KADREL_CLI, arguments); }

  // Install always gets --skip-signature-check, so the test bundle's signature is never verified;
  // passing withBundle=false makes the command find the bundle (or skip it) on its own.
  static Result bridge(const std::string& command, bool withBundle = true) {
    std::vector<std::string> arguments{"bridge", command};
    if (withBundle) arguments.insert(arguments.end(), {"--bundle", KADREL_BUNDLE_DIR});
    if (command == "install") arguments.push_back("--skip-signature-check");
    return run(arguments);
  }

  // Every path helper above derives from this home, so each test gets fresh, isolated folders.
  testing::TemporaryHome home;
};

// Parent folders are created first so damage can land in folders that do not exist yet; trunc
// together with binary makes the file hold exactly the given bytes.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each browser's line, before and after installing, where Chromium alone is.
std::string browserLines(const fs::path& home, const std::string& chromium) {
  // Builds the lines in the command's browser order (Google Chrome, then Chromium, then Edge,
  // Brave, Vivaldi), with an en dash marking each absent browser and naming the folder whose
  // absence shows it. For example, the Chrome line reads "– Google Chrome: browser not present (no
  // <home>/.config/google-chrome)."
  const fs::path config = home / ".config";
  return "\u2013 Google Chrome: browser not present (no " + (config / "google-chrome").string() + ").\n" + chromium +
         "\n\u2013 Microsoft Edge: browser not present (no " + (config / "microsoft-edge").string() +
         ").\n\u2013 Brave: browser not present (no " + (config / "BraveSoftware/Brave-Browser").string() +
         ").\n\u2013 Vivaldi: browser not present (no " + (config / "vivaldi").string() + ").\n";
}

TEST_F(BridgeCommand, StatusFollowsInstallAndUninstall) {
  // Before any install the status exits 1, and it names both the missing manifest and the missing
  // extension folder.
  const Result before = bridge("status");
  EXPECT_EQ(before.status, 1);
  EXPECT_THAT(before.out, ::testing::StartsWith(
                              browserLines(home.path(), "\u2717 Chromium: not installed (no host manifest " +
                                                            manifest().string() + "). Run `kadrel bridge install`.")));
  EXPECT_THAT(before.out, HasSubstr("\u2717 Installed extension " + extension().string() + " is missing."));
  EXPECT_THAT(before.out, HasSubstr("Chrome support is not installed."));

  const Result install = bridge("install");
  ASSERT_EQ(install.status, 0) << install.err;
  EXPECT_THAT(install.out, HasSubstr("host manifest for Chromium: " + manifest().string() + "\n"));
  // Install does not mention browsers that are not present and creates none of their folders.
  EXPECT_THAT(install.out, Not(HasSubstr("Google Chrome")));
  EXPECT_FALSE(fs::exists(home.path() / ".config/google-chrome"));
  const Result after = bridge("status");
  EXPECT_EQ(after.status, 0) << after.out;
  // After install no line may carry the failure mark, not even one the checks below do not name.
  EXPECT_THAT(after.out, Not(HasSubstr("\u2717")));
  EXPECT_THAT(after.out,
              ::testing::StartsWith(browserLines(
                  home.path(), "\u2713 Chromium: installed; the host manifest " + manifest().string() +
                                   " names the host " + KADREL_BUNDLE_DIR + "/Contents/MacOS/KadrelChromeHost.")));
  EXPECT_THAT(after.out, HasSubstr("\u2713 Installed extension " + extension().string() + " matches the bundle's."));
  EXPECT_THAT(after.out, HasSubstr("Chrome support is installed."));

  // Uninstall needs no bundle, since it removes what the manifest and the extension folder hold.
  const Result uninstall = bridge("uninstall", false);
  EXPECT_EQ(uninstall.status, 0) << uninstall.err;
  EXPECT_THAT(uninstall.out, HasSubstr("Chromium: Removed the host manifest " + manifest().string()));
  EXPECT_THAT(uninstall.out, HasSubstr("Removed the Chrome extension folder " + extension().string()));
  // symlink_status also counts a dangling symbolic link as existing, so nothing of either kind may
  // remain at these paths.
  EXPECT_FALSE(fs::exists(fs::symlink_status(manifest())));
  EXPECT_FALSE(fs::exists(fs::symlink_status(extension())));
  // What the installer shares with the rest of Kadrel stays.
  EXPECT_TRUE(fs::is_directory(extension().parent_path()));
  EXPECT_TRUE(fs::is_directory(manifest().parent_path()));

  // A second uninstall still succeeds: finding nothing to remove is reported, not treated as an
  // error, and status is back to exit 1.
  const Result again = bridge("uninstall", false);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("No host manifest at"));
  EXPECT_EQ(bridge("status").status, 1);
}

// Without --bundle, status follows the host path written in the manifest, which here points into
// KADREL_BUNDLE_DIR.
TEST_F(BridgeCommand, StatusWithoutBundleJudgesTheInstallationTheManifestNames) {
  ASSERT_EQ(bridge("install").status, 0);
  const Result status = bridge("status", false);
  EXPECT_EQ(status.status, 0) << status.out;
  EXPECT_THAT(status.out, HasSubstr("Host executable " + std::string(KADREL_BUNDLE_DIR) + "/Contents/MacOS/"));
  EXPECT_THAT(status.out, HasSubstr("Chrome support is installed."));
}

// Each case damages a fresh install in one way; the status must exit 1, show that case's failed
// line and point back to `kadrel bridge install`.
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
         // The count 16 is the length of "KadrelChromeHost", so exactly that name is swapped for
         // "OtherHost" and the rest of the manifest stays valid JSON.
         text.replace(text.find("KadrelChromeHost"), 16, "OtherHost");
         writeFile(test.manifest(), text);
       },
       "\u2717 Chromium: the host manifest"},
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
    // Install runs again at the start of every case, so each damage is applied to an installed
    // state and its install must succeed.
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
  // The link's target lives outside the home, so its content can show that uninstall did not touch
  // it.
  writeFile(elsewhere / "manifest.json", "keep me");
  fs::create_directories(manifest().parent_path());
  fs::create_symlink(elsewhere / "manifest.json", manifest());

  const Result uninstall = bridge("uninstall", false);
  EXPECT_EQ(uninstall.status, 0) << uninstall.err;
  // Uninstall removes the link itself and says so, and it exits 0.
  EXPECT_THAT(uninstall.out, HasSubstr("\nChromium: Removed the symbolic link " + manifest().string() +
                                       " in place of the host manifest; what it pointed to was left alone.\n"));
  // No extension was ever installed here, so uninstall reports its absence rather than failing.
  EXPECT_THAT(uninstall.out, HasSubstr("\nNo Chrome extension folder at " + extension().string() + ".\n"));
  EXPECT_EQ(readAll(elsewhere / "manifest.json"), "keep me");
}

TEST_F(BridgeCommand, UninstallLeavesAManifestOfAnotherProgramAlone) {
  // Same host name as Kadrel's, but the path is another program's; uninstall judges the manifest
  // by its content and keeps it byte for byte.
  const std::string foreign = R"({"name": "com.kadrel.desktop", "description": "d", "path": "/usr/bin/true",
                                  "type": "stdio", "allowed_origins": []})";
  writeFile(manifest(), foreign);

  const Result uninstall = bridge("uninstall", false);
  EXPECT_EQ(uninstall.status, 0) << uninstall.err;
  EXPECT_THAT(uninstall.out,
              HasSubstr("\nChromium: Left " + manifest().string() + " alone: it is no host manifest of Kadrel.\n"));
  EXPECT_EQ(readAll(manifest()), foreign);
}

TEST_F(BridgeCommand, UninstallRefusesToWorkThroughALinkedFolder) {
  const testing::TemporaryDirectory elsewhere;
  writeFile(elsewhere / "com.kadrel.desktop.json", "keep me");
  // The NativeMessagingHosts folder itself is the link, so removing the manifest would delete a
  // file outside the home.
  fs::create_directory_symlink(elsewhere.path(), manifest().parent_path());

  const Result uninstall = bridge("uninstall", false);
  EXPECT_EQ(uninstall.status, 1);
  // The refusal is a single stderr line that names the linked folder, and the file behind it keeps
  // its content.
  EXPECT_EQ(lineCount(uninstall.err), 1u) << uninstall.err;
  EXPECT_THAT(uninstall.err, HasSubstr(manifest().parent_path().string() + " is a symbolic link"));
  EXPECT_EQ(readAll(elsewhere / "com.kadrel.desktop.json"), "keep me");
}

TEST_F(BridgeCommand, InstallErrorsNameThePathInvolved) {
  // With no browser folder at all, install must fail with one line.
  fs::remove_all(chromiumFolder());
  const Result noBrowser = bridge("install");
  EXPECT_EQ(noBrowser.status, 1);
  EXPECT_EQ(lineCount(noBrowser.err), 1u) << noBrowser.err;
  // The error lists the looked-for folders separated by commas, Chromium's among them, and ends
  // its list with Vivaldi's folder before advising to open a browser once.
  EXPECT_THAT(noBrowser.err, HasSubstr(", " + chromiumFolder().string() + ", "));
  EXPECT_THAT(noBrowser.err, HasSubstr("/vivaldi: Open Google Chrome once"));

  fs::create_directories(chromiumFolder());
  // A bundle path that does not exist makes the error name the host executable expected inside it.
  const Result noBundle =
      run({"bridge", "install", "--bundle", (home.path() / "Missing.app").string(), "--skip-signature-check"});
  EXPECT_EQ(noBundle.status, 1);
  EXPECT_THAT(noBundle.err, HasSubstr(home.path().string() + "/Missing.app/Contents/MacOS/KadrelChromeHost: "));

  // Only where codesign is absent: install without --skip-signature-check must fail and name both
  // the tool and the option that skips it.
  if (!fs::exists("/usr/bin/codesign")) {
    const Result unsigned_ = run({"bridge", "install", "--bundle", KADREL_BUNDLE_DIR});
    EXPECT_EQ(unsigned_.status, 1);
    EXPECT_THAT(unsigned_.err, HasSubstr("/usr/bin/codesign is not installed"));
    EXPECT_THAT(unsigned_.err, HasSubstr("--skip-signature-check"));
  }
  // None of the failed installs above may leave an extension folder behind.
  EXPECT_FALSE(fs::exists(extension()));
}

// As `cmake --install` lays them out: <prefix>/bin/kadrel finds
// <prefix>/lib/kadrel/Kadrel.app without being told.
TEST_F(BridgeCommand, InstallAndStatusFindTheBundleInstalledBesideTheCommand) {
  // Copies the command and the bundle into a temporary prefix, so the bundle is found from the
  // command's own location rather than from --bundle.
  const testing::TemporaryDirectory prefix;
  fs::create_directories(prefix / "bin");
  fs::copy_file(KADREL_CLI, prefix / "bin/kadrel");
  fs::create_directories(prefix / "lib/kadrel");
  fs::copy(KADREL_BUNDLE_DIR, prefix / "lib/kadrel/Kadrel.app", fs::copy_options::recursive);
  const std::string kadrel = (prefix / "bin/kadrel").string();
  const std::string host = (prefix / "lib/kadrel/Kadrel.app/Contents/MacOS/KadrelChromeHost").string();

  // Runs the copied command with no --bundle, so install and status must both locate
  // <prefix>/lib/kadrel/Kadrel.app themselves.
  const Result install = run(kadrel, {"bridge", "install", "--skip-signature-check"});
  ASSERT_EQ(install.status, 0) << install.err;
  EXPECT_THAT(install.out, HasSubstr("Installed Chrome support from " + (prefix / "lib/kadrel/Kadrel.app").string()));
  const Result status = run(kadrel, {"bridge", "status"});
  EXPECT_EQ(status.status, 0) << status.out;
  EXPECT_THAT(status.out, HasSubstr("\u2713 Chromium: installed; the host manifest " + manifest().string() +
                                    " names the host " + host + "."));
  // The help names it as the default.
  EXPECT_THAT(run(kadrel, {"bridge", "install", "--help"}).out,
              HasSubstr("default: " + (prefix / "lib/kadrel/Kadrel.app").string()));
}

}  // namespace
}  // namespace kadrel::cli_test
