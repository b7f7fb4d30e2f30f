/*
 * Tests ChromeBridgeInstallation against a Sandbox: a copy of the built bundle in a temporary
 * Applications folder, plus a home in which only the first browser's user folder exists.
 * Sandbox::installation() builds a fresh installation each time it is called, with a signature
 * check that counts its calls and can be made to throw. That count shows how far install() got
 * before a refusal. The tests drive install(), isInstalled(), registeredApplication() and
 * uninstall() through tables of changes made to the sandbox. Racing processes, and a thread that
 * swaps folders for links, show that readers never see a half-written installation and that
 * nothing is written through a link. leftovers() then confirms that no staging folder or temporary
 * manifest stays behind.
 */
#include "kadrel/ChromeBridgeInstallation.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BridgeTestSupport.hpp"
#include "installation/ExtensionVerification.hpp"
#include "json/Writer.hpp"
#include "kadrel/BuildSettings.hpp"
#include "kadrel/Uuid.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

namespace kadrel {
namespace {

using namespace bridge_test;

// Names the host manifest file, "<bundle id>.json", and forms the prefix of temporary manifests,
// "." + id + "-", that leftovers() looks for.
const std::string kBundleID(BuildSettings::bundleIdentifier);

using Browser = ChromeBridgeInstallation::Browser;

// An environment without variables, so that the folders follow from the home.
const char* unset(const char*) { return nullptr; }

// A copy of the built bundle in a temporary "Applications" folder and a home
// whose Google Chrome folder exists, as after Chrome's first start.
struct Sandbox {
  // Members are initialised in declaration order, and each later path is built from earlier ones.
  // application and home come from temporary, browsers from home, and chrome and manifest from
  // browsers. Reordering these declarations would read members before they are set.
  testing::TemporaryDirectory temporary;
  fs::path application = temporary / "Applications/Kadrel.app";
  fs::path home = temporary / "home";
  fs::path shipped = application / "Contents/Resources/ChromeExtension";
  fs::path host = application / "Contents/MacOS/KadrelChromeHost";
  // Built with unset(), so every browser folder lies under the home's defaults. front() is the
  // browser whose folder the constructor creates, and the tests treat it as Chrome.
  std::vector<Browser> browsers = ChromeBridgeInstallation::browsersOf(home, unset);
  fs::path chrome = browsers.front().userFolder;
  fs::path manifest = ChromeBridgeInstallation::hostManifestFile(browsers.front());
  fs::path kadrel = home / testing::kApplicationSupport / "Kadrel";
  // Counts calls of the signature check. A refusal with 0 happened before the check ran; a refusal
  // with 1 happened after it passed.
  int signatureChecks = 0;
  // When set, the check throws an EPERM system_error, which install() is expected to pass on
  // unchanged as errnoOutcome(EPERM).
  bool signatureFails = false;

  // Only the first browser's user folder is created, so every other browser counts as absent until
  // a test creates its folder.
  Sandbox() {
    copyBuiltBundle(application);
    fs::create_directories(chrome);
  }

  // The lambda captures this, so the returned installation must not outlive the Sandbox. It also
  // asserts that the path handed to the check is the application itself and not some other
  // spelling of it.
  ChromeBridgeInstallation installation() {
    return ChromeBridgeInstallation(
        application, home,
        [this](const fs::path& checked) {
          EXPECT_EQ(checked, application);
          ++signatureChecks;
          if (signatureFails) throw std::system_error(EPERM, std::generic_category(), "signature");
        },
        browsers);
  }

  // Staging folders and temporary manifests anywhere in the temporary folder.
  std::vector<std::string> leftovers() const {
    // The listing includes names nested inside staging folders, but only top-level matches of the
    // two patterns are reported. A correct installation must leave this list empty.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(temporary.path())) {
      const std::string name = entry.path().filename();
      if (name.starts_with(".ChromeExtension-") || name.starts_with("." + kBundleID + "-")) found.push_back(name);
    }
    return found;
  }
};

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  // Paths relative to `folder`, e.g. "icons/icon.txt", so that two trees in different places can
  // be compared name by name.
  for (const fs::path& entry : files::listRecursively(folder)) names.push_back(entry.lexically_relative(folder));
  return names;
}

TEST(ChromeBridgeInstallation, FirstInstallMovesTheExtensionIntoPlaceAndTheNextReplacesIt) {
  Sandbox setup;
  writeFile(setup.shipped / "icons/icon.txt", "icon");
  // The shipped modes are deliberately looser (0755 and 0644). The checks below show that the
  // installed copy gets 0700 for folders and 0600 for files whatever the source had.
  fs::permissions(setup.shipped / "icons", fs::perms(0755));
  fs::permissions(setup.shipped / "icons/icon.txt", fs::perms(0644));
  const ChromeBridgeInstallation installation = setup.installation();
  EXPECT_FALSE(installation.isInstalled());

  installation.install();
  const fs::path installed = installation.extensionFolder();
  EXPECT_EQ(installed, setup.kadrel / "ChromeExtension");
  EXPECT_EQ(namesIn(installed), namesIn(setup.shipped));
  EXPECT_EQ(modeOf(setup.kadrel), 0700);
  EXPECT_EQ(modeOf(installed), 0700);
  for (const fs::path& entry : files::listRecursively(installed)) {
    EXPECT_EQ(modeOf(entry), fs::is_directory(entry) ? 0700 : 0600) << entry;
    if (!fs::is_directory(entry)) {
      EXPECT_EQ(readText(entry), readText(setup.shipped / entry.lexically_relative(installed)));
    }
  }

  // The manifest lives at <Chrome folder>/NativeMessagingHosts/<bundle id>.json, and
  // hostManifestFile() of the first browser must agree with that spelled-out path.
  const fs::path manifestFile = setup.chrome / "NativeMessagingHosts" / (kBundleID + ".json");
  EXPECT_EQ(setup.manifest, manifestFile);
  EXPECT_EQ(modeOf(manifestFile), 0600);
  const HostManifest expected{kBundleID,
                              "Kadrel local Chrome bridge",
                              setup.host.string(),
                              "stdio",
                              {"chrome-extension://" + std::string(BuildSettings::extensionIdentifier) + "/"}};
  EXPECT_EQ(installation.hostManifest(), expected);
  const std::string manifest = readText(manifestFile);
  EXPECT_EQ(fromJson<HostManifest>(manifest), expected);
  EXPECT_EQ(manifest, json::prettySorted(toJson(expected)));  // pretty-printed, keys sorted
  // Sorted keys put allowed_origins before description and path before type. Declaration order, as
  // toJson writes it, would put them the other way round.
  EXPECT_LT(manifest.find("\"allowed_origins\""), manifest.find("\"description\""));
  EXPECT_LT(manifest.find("\"path\""), manifest.find("\"type\""));
  EXPECT_TRUE(installation.isInstalled());
  // One install() means exactly one signature check.
  EXPECT_EQ(setup.signatureChecks, 1);

  // A stray file in the installed folder must vanish on the next install(). This shows the folder
  // is replaced as a whole rather than merged with the new copy.
  writeFile(installed / "previous.js", "from the last installation");
  installation.install();
  EXPECT_FALSE(fs::exists(installed / "previous.js"));
  EXPECT_EQ(namesIn(installed), namesIn(setup.shipped));
  EXPECT_EQ(readText(manifestFile), manifest);
  EXPECT_TRUE(installation.isInstalled());
  EXPECT_EQ(setup.leftovers(), std::vector<std::string>{});
  // After a reinstall the Kadrel folder holds only ChromeExtension: the staging folder was renamed
  // into place or removed.
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(setup.kadrel)) top.push_back(entry.path().filename());
  EXPECT_EQ(top, std::vector<std::string>{"ChromeExtension"});
}

#if !defined(__APPLE__)
// On platforms other than macOS, browsersOf() places Chrome and Chromium under CHROME_CONFIG_HOME
// and the other three under XDG_CONFIG_HOME. Each falls back to home/.config when its variable is
// missing, empty or relative.
TEST(ChromeBridgeInstallation, BrowsersKeepTheirFoldersInTheConfigurationFolder) {
  const fs::path home = "/home/ada";
  const auto under = [](const fs::path& chrome, const fs::path& config) {
    return std::vector<Browser>{{"Google Chrome", chrome / "google-chrome"},
                                {"Chromium", chrome / "chromium"},
                                {"Microsoft Edge", config / "microsoft-edge"},
                                {"Brave", config / "BraveSoftware/Brave-Browser"},
                                {"Vivaldi", config / "vivaldi"}};
  };
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<Browser> expected;
  };
  const std::vector<Case> cases = {
      {"nothing set", {}, under(home / ".config", home / ".config")},
      {"XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "/cfg"}}, under("/cfg", "/cfg")},
      {"CHROME_CONFIG_HOME moves Chrome and Chromium alone",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"CHROME_CONFIG_HOME", "/chrome"}},
       under("/chrome", "/cfg")},
      {"relative or empty paths are ignored",
       {{"XDG_CONFIG_HOME", "cfg"}, {"CHROME_CONFIG_HOME", ""}},
       under(home / ".config", home / ".config")},
      {"a roundabout path is standardized", {{"XDG_CONFIG_HOME", "/cfg/./x/../"}}, under("/cfg", "/cfg")},
  };
  for (const Case& c : cases) {
    // Plays the part of getenv: a name missing from the case's map yields nullptr, and a present
    // one yields its value, including an empty string.
    const auto environment = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(ChromeBridgeInstallation::browsersOf(home, environment), c.expected) << c.name;
  }
}

// A browser is present when its user folder exists; each one present, and
// only those, gets the manifest.
TEST(ChromeBridgeInstallation, InstallRegistersWithEveryBrowserPresent) {
  const std::vector<std::vector<std::string>> cases = {
      {"Google Chrome"},
      {"Chromium"},
      {"Chromium", "Brave"},
      {"Google Chrome", "Chromium", "Microsoft Edge", "Brave", "Vivaldi"},
  };
  for (const std::vector<std::string>& present : cases) {
    const std::string name = ::testing::PrintToString(present);
    Sandbox setup;
    // Removes the folder the Sandbox made for the first browser, so that exactly the browsers
    // listed in the case are present.
    fs::remove(setup.chrome);
    const auto isPresent = [&](const Browser& browser) {
      return std::find(present.begin(), present.end(), browser.name) != present.end();
    };
    for (const Browser& browser : setup.browsers) {
      if (isPresent(browser)) fs::create_directories(browser.userFolder);
    }
    const ChromeBridgeInstallation installation = setup.installation();
    installation.install();
    const std::string expected = json::prettySorted(toJson(installation.hostManifest()));
    for (const Browser& browser : setup.browsers) {
      const fs::path manifest = ChromeBridgeInstallation::hostManifestFile(browser);
      if (isPresent(browser)) {
        EXPECT_EQ(readText(manifest), expected) << name << ", " << browser.name;
        EXPECT_EQ(modeOf(manifest), 0600) << name << ", " << browser.name;
      } else {
        // An absent browser must get no manifest, and install() must not create even its user
        // folder.
        EXPECT_FALSE(fs::exists(browser.userFolder)) << name << ", " << browser.name << ": created";
      }
    }
    EXPECT_TRUE(installation.isInstalled()) << name;
    // registeredApplication() reads the bundle back from the written manifests and must name this
    // sandbox's application.
    EXPECT_EQ(installation.registeredApplication(), setup.application) << name;
    EXPECT_EQ(setup.leftovers(), std::vector<std::string>{}) << name;

    // A browser started for the first time since needs its manifest too.
    for (const Browser& browser : setup.browsers) {
      if (isPresent(browser)) continue;
      fs::create_directories(browser.userFolder);
      EXPECT_FALSE(installation.isInstalled()) << name << ", then " << browser.name;
      installation.install();
      EXPECT_TRUE(installation.isInstalled()) << name << ", then " << browser.name;
      break;
    }
  }
}
#endif

TEST(ChromeBridgeInstallation, InstallsFromThePathItCheckedNotThroughALinkAndBack) {
  Sandbox setup;
  // "detour" leads somewhere else; "detour/.." is that place's parent to the
  // system, but the Applications folder to a reader of the text.
  const fs::path elsewhere = setup.temporary / "elsewhere/inner";
  // A second copy of the bundle sits at elsewhere/Kadrel.app, so resolving the link would also
  // reach a valid bundle. Only the chosen path tells the two apart.
  fs::create_directories(elsewhere);
  copyBuiltBundle(elsewhere.parent_path() / "Kadrel.app");
  fs::create_directory_symlink(elsewhere, setup.application.parent_path() / "detour");
  // Text-wise, "detour/../Kadrel.app/" standardises to Applications/Kadrel.app, while through the
  // link it would reach elsewhere/Kadrel.app. application() and the host path must both take the
  // textual form.
  const ChromeBridgeInstallation installation(setup.application.parent_path() / "detour/../Kadrel.app/", setup.home,
                                              [](const fs::path&) {});
  EXPECT_EQ(installation.application(), setup.application);
  installation.install();
  EXPECT_EQ(installation.hostManifest().path, setup.host.string());
  EXPECT_TRUE(installation.isInstalled());
}

// Changes of an installed sandbox, for tables of cases.
using Change = std::function<void(Sandbox&)>;

// Writes the manifest the installation would write, edited.
Change editManifest(const std::function<void(HostManifest&)>& edit) {
  // Starts from a fresh installation's manifest and writes it with the same pretty, sorted
  // formatting as install(), so that only the edited field differs from what install() wrote.
  return [edit](Sandbox& setup) {
    HostManifest manifest = setup.installation().hostManifest();
    edit(manifest);
    writeFile(setup.manifest, json::prettySorted(toJson(manifest)));
  };
}

// Moves the manifest aside and puts a link to it in its place.
void linkManifest(Sandbox& setup) {
  // The link's target keeps the exact content, so only the fact that the manifest is a link can
  // explain a changed result.
  fs::rename(setup.manifest, setup.temporary / "manifest.json");
  fs::create_symlink(setup.temporary / "manifest.json", setup.manifest);
}

// Any change to one of the five fields, a missing key, a linked manifest, a missing engine.js or a
// host that is no longer executable must turn isInstalled() false. An extra unknown key must not.
TEST(ChromeBridgeInstallation, IsInstalledOnlyWhileTheInstallationIsCompleteAndCurrent) {
  struct Case {
    const char* name;
    Change change;
    bool installed;
  };
  const std::vector<Case> cases = {
      {"untouched", [](Sandbox&) {}, true},
      {"an extra manifest key",
       [](Sandbox& setup) {
         // Replaces the opening brace with one that adds a "comment" key ahead of the original
         // keys. This relies on the written manifest starting with "{".
         writeFile(setup.manifest, "{\"comment\": [1, {}],\n" + readText(setup.manifest).substr(1));
       },
       true},
      {"another name", editManifest([](HostManifest& m) { m.name = "com.other.app"; }), false},
      {"another description", editManifest([](HostManifest& m) { m.description += "."; }), false},
      {"another path", editManifest([](HostManifest& m) { m.path = "/usr/bin/true"; }), false},
      {"another type", editManifest([](HostManifest& m) { m.type = "socket"; }), false},
      {"origin without its slash", editManifest([](HostManifest& m) { m.allowedOrigins[0].pop_back(); }), false},
      {"a second origin", editManifest([](HostManifest& m) { m.allowedOrigins.push_back("chrome-extension://x/"); }),
       false},
      {"a manifest key missing", [](Sandbox& setup) { writeFile(setup.manifest, R"({"name": "x"})"); }, false},
      {"manifest a link to an equal copy", linkManifest, false},
      {"manifest deleted", [](Sandbox& setup) { fs::remove(setup.manifest); }, false},
      {"engine.js deleted", [](Sandbox& setup) { fs::remove(setup.installation().extensionFolder() / "engine.js"); },
       false},
      {"host no longer executable", [](Sandbox& setup) { fs::permissions(setup.host, fs::perms(0644)); }, false},
  };
  for (const Case& c : cases) {
    Sandbox setup;
    // Each case gets its own freshly installed sandbox, so no case's change leaks into the next.
    setup.installation().install();
    c.change(setup);
    EXPECT_EQ(setup.installation().isInstalled(), c.installed) << c.name;
  }
}

TEST(ChromeBridgeInstallation, RegisteredApplicationIsTheBundleTheManifestNames) {
  const auto manifestNaming = [](const std::string& host) {
    // Every case built with this keeps the host name and changes only the path, so the path alone
    // decides whether the bundle is recognised.
    return editManifest([host](HostManifest& manifest) { manifest.path = host; });
  };
  struct Case {
    const char* name;
    Change change;
    bool registered;
  };
  // Only an unchanged manifest names the bundle. A relative host path, a host path with ".." that
  // is not standardised, another program, another host name, broken JSON or a linked manifest all
  // give nullopt.
  const std::vector<Case> cases = {
      {"as installed", [](Sandbox&) {}, true},
      {"no manifest", [](Sandbox& setup) { fs::remove(setup.manifest); }, false},
      {"not a manifest", [](Sandbox& setup) { writeFile(setup.manifest, "{"); }, false},
      {"another host name", editManifest([](HostManifest& manifest) { manifest.name = "com.other.app"; }), false},
      {"another program", manifestNaming("/usr/bin/true"), false},
      {"a relative host", manifestNaming("Kadrel.app/Contents/MacOS/KadrelChromeHost"), false},
      {"a roundabout host", manifestNaming("/Apps/Kadrel.app/Contents/../Contents/MacOS/KadrelChromeHost"), false},
      {"manifest a link", linkManifest, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox setup;
    setup.installation().install();
    c.change(setup);
    // Asked through an installation made for another bundle.
    const ChromeBridgeInstallation other(setup.temporary / "Elsewhere/Kadrel.app", setup.home, {}, setup.browsers);
    EXPECT_EQ(other.registeredApplication(), c.registered ? std::optional(setup.application) : std::nullopt);
  }
}

TEST(ChromeBridgeInstallation, RefusalsChangeNothingChromeSeesAndLeaveNothingBehind) {
  // Creates the folder, moves it to "<path>-real", and leaves a link under the original name, so
  // the path still resolves to a real folder.
  const auto linkInstead = [](const fs::path& path) {
    fs::create_directories(path);
    fs::rename(path, path.string() + "-real");
    fs::create_symlink(path.string() + "-real", path);
  };
  const std::string misplaced = messageOf(InstallationError::misplacedApplication);
  const std::string linked = messageOf(InstallationError::linkedPath);
  struct Case {
    const char* name;
    std::function<void(Sandbox&)> change;
    std::string expected;
    int signatureChecks;
  };
  // A signatureChecks value of 0 expects the refusal before the signature check: links on the way
  // to the bundle, a bad Info.plist, a missing or non-executable host, a linked top-level shipped
  // file, or a foreign extension key. A value of 1 expects it after the check, for a nested link
  // in the shipped extension and for problems in the home.
  const std::vector<Case> cases = {
      {"Applications a link", [&](Sandbox& s) { linkInstead(s.application.parent_path()); }, linked, 0},
      {"bundle a link", [&](Sandbox& s) { linkInstead(s.application); }, linked, 0},
      {"Contents/MacOS a link", [&](Sandbox& s) { linkInstead(s.host.parent_path()); }, linked, 0},
      {"no Info.plist", [](Sandbox& s) { fs::remove(s.application / "Contents/Info.plist"); }, misplaced, 0},
      {"Info.plist of another bundle",
       [](Sandbox& s) {
         const fs::path plist = s.application / "Contents/Info.plist";
         std::string text = readText(plist);
         // Only the first occurrence of the bundle identifier is replaced, so the plist stays
         // readable but names another bundle.
         text.replace(text.find(kBundleID), kBundleID.size(), "com.other.app");
         writeFile(plist, text);
       },
       misplaced, 0},
      {"bundle identifier not text",
       [](Sandbox& s) {
         writeFile(s.application / "Contents/Info.plist",
                   "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><integer>1</integer></dict></plist>");
       },
       misplaced, 0},
      {"Info.plist not a property list", [](Sandbox& s) { writeFile(s.application / "Contents/Info.plist", "{}"); },
       misplaced, 0},
      {"host not executable", [](Sandbox& s) { fs::permissions(s.host, fs::perms(0644)); }, misplaced, 0},
      {"host missing", [](Sandbox& s) { fs::remove(s.host); }, misplaced, 0},
      {"host a link to an executable",
       [](Sandbox& s) {
         fs::rename(s.host, s.host.string() + "-real");
         fs::create_symlink(s.host.string() + "-real", s.host);
       },
       misplaced, 0},
      {"shipped worker.js a link",
       [](Sandbox& s) {
         fs::rename(s.shipped / "worker.js", s.shipped / "real.js");
         fs::create_symlink("real.js", s.shipped / "worker.js");
       },
       linked, 0},
      {"shipped key of another extension",
       [](Sandbox& s) {
         const fs::path manifest = s.shipped / "manifest.json";
         std::string text = readText(manifest);
         const auto key = text.find("\"key\"");
         const auto start = text.find("MII", key);
         // Replaces the key value, from "MII" to its closing quote, with a different string.
         // Everything else in manifest.json stays as shipped.
         text.replace(start, text.find('"', start) - start, "S2FkcmVsIG90aGVyIGtleQ==");
         writeFile(manifest, text);
       },
       messageOf(InstallationError::unverifiedExtensionIdentity), 0},
      {"a link deep inside the shipped extension",
       [](Sandbox& s) {
         fs::create_directories(s.shipped / "icons");
         fs::create_symlink("../worker.js", s.shipped / "icons/logo.js");
       },
       messageOf(InstallationError::linkedSupportFile), 1},
      {"signature not verified", [](Sandbox& s) { s.signatureFails = true; }, errnoOutcome(EPERM), 1},
      {"Chrome folder missing", [](Sandbox& s) { fs::remove_all(s.home); },
       messageOf(InstallationError::missingChromeProfile), 1},
      {"Chrome folder a file",
       [](Sandbox& s) {
         fs::remove(s.chrome);
         writeFile(s.chrome, "");
       },
       messageOf(InstallationError::missingChromeProfile), 1},
      {"Chrome folder a link", [&](Sandbox& s) { linkInstead(s.chrome); }, linked, 1},
      {"first folder of the data home a link",
       [&](Sandbox& s) { linkInstead(s.home / *testing::kApplicationSupport.begin()); }, linked, 1},
      {"the browsers' configuration folder a link", [&](Sandbox& s) { linkInstead(s.chrome.parent_path()); }, linked,
       1},
      {"an absent browser's folder a link",
       [&](Sandbox& s) {
         fs::create_directories(s.temporary / "elsewhere");
         // Only the last browser's parent folder exists, and its user folder is a link. A link
         // where an absent browser's folder would be is still refused, even though no manifest is
         // due there.
         fs::create_directories(s.browsers.back().userFolder.parent_path());
         fs::create_directory_symlink(s.temporary / "elsewhere", s.browsers.back().userFolder);
       },
       linked, 1},
      {"Kadrel folder a link", [&](Sandbox& s) { linkInstead(s.kadrel); }, linked, 1},
      {"NativeMessagingHosts a link", [&](Sandbox& s) { linkInstead(s.chrome / "NativeMessagingHosts"); }, linked, 1},
      {"host manifest a link",
       [](Sandbox& s) {
         fs::create_directories(s.chrome / "NativeMessagingHosts");
         fs::create_symlink("/dev/null", s.manifest);
       },
       linked, 1},
      {"another browser's host manifest a link",
       [](Sandbox& s) {
         const fs::path manifest = ChromeBridgeInstallation::hostManifestFile(s.browsers.back());
         fs::create_directories(manifest.parent_path());
         fs::create_symlink("/dev/null", manifest);
       },
       linked, 1},
  };
  for (const Case& c : cases) {
    Sandbox setup;
    c.change(setup);
    // Recorded after the change, because only cases that removed the home must show that install()
    // did not recreate it.
    const bool hadHome = fs::exists(setup.home);
    const ChromeBridgeInstallation installation = setup.installation();
    EXPECT_EQ(outcomeOf([&] { installation.install(); }), c.expected) << c.name;
    EXPECT_EQ(setup.signatureChecks, c.signatureChecks) << c.name;
    EXPECT_EQ(setup.leftovers(), std::vector<std::string>{}) << c.name;
    // After any refusal, the installed extension folder must not exist, and no staging folder or
    // temporary manifest may remain.
    EXPECT_FALSE(fs::exists(installation.extensionFolder())) << c.name;
    EXPECT_FALSE(installation.isInstalled()) << c.name;
    if (!hadHome) {
      EXPECT_FALSE(fs::exists(setup.home)) << c.name << ": created a folder";
    }
  }
}

TEST(ChromeBridgeInstallation, DefaultSignatureCheckFailsWhenTheToolCannotStart) {
  const fs::path tool(BuildSettings::codeSignatureTool);
  // The expected ENOENT only holds where the signature tool is missing, so the test skips wherever
  // it exists.
  if (fs::exists(tool)) GTEST_SKIP() << tool << " exists here";
  Sandbox setup;
  const ChromeBridgeInstallation installation(setup.application, setup.home,
                                              &ChromeBridgeInstallation::verifyCodeSignature, setup.browsers);
  // The default check must fail before install() writes anything, and calling
  // verifyCodeSignature() directly must report the same errno.
  EXPECT_EQ(outcomeOf([&] { installation.install(); }), errnoOutcome(ENOENT));
  EXPECT_FALSE(fs::exists(installation.extensionFolder()));
  EXPECT_EQ(outcomeOf([&] { ChromeBridgeInstallation::verifyCodeSignature(setup.application); }), errnoOutcome(ENOENT));
}

TEST(ChromeBridgeInstallation, DefaultsAreTheInstalledApplicationAndTheUsersHome) {
  // TemporaryHome stands in for the user's home while the default-constructed installation below
  // reads it.
  const testing::TemporaryHome home;
  const ChromeBridgeInstallation installation;
  EXPECT_EQ(installation.application(), "/Applications/Kadrel.app");
  EXPECT_EQ(ChromeBridgeInstallation::installedApplication(), "/Applications/Kadrel.app");
  EXPECT_EQ(installation.home(), home.path());
  EXPECT_EQ(installation.extensionFolder(), home.applicationSupport() / "Kadrel/ChromeExtension");
  EXPECT_EQ(installation.hostManifest().path, "/Applications/Kadrel.app/Contents/MacOS/KadrelChromeHost");
  EXPECT_EQ(ChromeBridgeInstallation::extensionID, BuildSettings::extensionIdentifier);
}

TEST(ChromeBridgeInstallation, RacingInstallationsLeaveOneCompleteInstallation) {
  Sandbox setup;
  const ChromeBridgeInstallation installation = setup.installation();
  constexpr int kRounds = 15;
  std::vector<pid_t> children;
  // Two forked children each run 15 install() calls on copies of the same installation. A throw
  // marks the child's exit status 1 but does not stop its rounds.
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      for (int round = 0; round < kRounds; ++round) {
        try {
          installation.install();
        } catch (...) {
          status = 1;
        }
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  // Meanwhile, whatever Chrome could read is whole: once there, the manifest
  // and the extension are always complete.
  const fs::path manifestFile = setup.manifest;
  // The manifest counts as whole only when it parses and equals the expected manifest field for
  // field. A parse error counts as torn.
  const auto manifestIsWhole = [&] {
    try {
      return fromJson<HostManifest>(readText(manifestFile)) == installation.hostManifest();
    } catch (const JsonError&) {
      return false;
    }
  };
  const auto extensionIsWhole = [&] {
    return outcomeOf([&] { ExtensionVerification::validateExtension(installation.extensionFolder()); }) == "passes";
  };
  int tornReads = 0;
  // After 60 seconds, each child still running is killed. Its status is then not a clean exit, so
  // the expectation below reports it as a failed installation.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!children.empty()) {
    // Each poll counts a read of a present manifest or extension that is incomplete. Absence is
    // allowed, because a reader may look between steps.
    if (fs::exists(manifestFile) && !manifestIsWhole()) ++tornReads;
    if (fs::exists(installation.extensionFolder()) && !extensionIsWhole()) ++tornReads;
    for (auto pid = children.begin(); pid != children.end();) {
      int status = 0;
      if (std::chrono::steady_clock::now() > deadline) ::kill(*pid, SIGKILL);
      // WNOHANG lets the loop keep polling files while children run, and reaped children are
      // erased so the loop ends once both are gone.
      if (::waitpid(*pid, &status, WNOHANG) == *pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an installation failed";
        pid = children.erase(pid);
      } else {
        ++pid;
      }
    }
  }
  EXPECT_EQ(tornReads, 0);
  // When both racers have finished, exactly one complete installation must be left: current, with
  // no leftovers, and with the shipped file names.
  EXPECT_TRUE(installation.isInstalled());
  EXPECT_EQ(setup.leftovers(), std::vector<std::string>{});
  EXPECT_EQ(namesIn(installation.extensionFolder()), namesIn(setup.shipped));
}

// The link checks hold only at the moment of checking. A folder of the
// installation swapped for a link to a decoy again and again while many
// installations run: each installation succeeds or refuses the link, and
// nothing ever lands in the decoy.
TEST(ChromeBridgeInstallation, AFolderSwappedForALinkMidwayIsNeverWrittenThrough) {
  const std::string linked = messageOf(InstallationError::linkedPath);
  for (const char* swapped : {"Kadrel", "NativeMessagingHosts"}) {
    Sandbox setup;
    const ChromeBridgeInstallation installation = setup.installation();
    // Two positions are exercised: the Kadrel folder that holds the extension, and the
    // NativeMessagingHosts folder that holds the manifest.
    const fs::path folder = swapped == std::string("Kadrel") ? setup.kadrel : setup.manifest.parent_path();
    fs::create_directories(folder);
    const fs::path decoy = setup.temporary / "decoy";
    fs::create_directories(decoy);
    // A link beside the folder points to the empty decoy. Swapping the two names briefly puts the
    // link where the folder belongs.
    const fs::path link = folder.string() + ".link";
    fs::create_directory_symlink(decoy, link);

    std::atomic<bool> done = false;
    std::thread swapper([&] {
      while (!done) {
        // Two exchanges per round restore the original arrangement, so between rounds the real
        // folder is in place and some installs can pass.
        files::exchange(folder, link);
        files::exchange(folder, link);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    int installed = 0;
    for (int round = 0; round < 200; ++round) {
      const std::string outcome = outcomeOf([&] { installation.install(); });
      // Each of the 200 rounds must either pass or be refused as linkedPath; any other outcome
      // fails the test with its round number.
      if (outcome == "passes") {
        ++installed;
      } else if (outcome != linked) {
        ADD_FAILURE() << swapped << ", round " << round << ": " << outcome;
      }
    }
    done = true;
    swapper.join();

    // The decoy must stay empty, so no install wrote through the link, and at least one round must
    // have succeeded.
    EXPECT_EQ(namesIn(decoy), std::vector<std::string>{}) << swapped;
    EXPECT_GT(installed, 0) << swapped;
    // A final install() after the swapper stops must complete cleanly whatever the last round
    // left.
    installation.install();
    EXPECT_TRUE(installation.isInstalled()) << swapped;
    EXPECT_EQ(setup.leftovers(), std::vector<std::string>{}) << swapped;
  }
}

// An installation killed half-way leaves its staging folder and temporary
// manifest behind; the next one clears them.
TEST(ChromeBridgeInstallation, RemovesWhatAKilledInstallationLeftBehind) {
  Sandbox setup;
  const ChromeBridgeInstallation installation = setup.installation();
  installation.install();
  const fs::path hosts = setup.chrome / "NativeMessagingHosts";
  // A random Uuid gives the names the same form as an installation's own staging folder and
  // temporary manifest, so the next install() treats them as its leftovers.
  const std::string uuid = Uuid::random().text();
  writeFile(setup.kadrel / (".ChromeExtension-" + uuid) / "worker.js", "half copied");
  writeFile(hosts / ("." + kBundleID + "-" + uuid + ".json"), "{");
  // Names of the same look but not generated by an installation stay.
  writeFile(setup.kadrel / ".ChromeExtension-notes" / "keep.txt", "mine");
  writeFile(hosts / "com.other.app.json", "{}");

  installation.install();
  EXPECT_TRUE(installation.isInstalled());
  EXPECT_EQ(setup.leftovers(), std::vector<std::string>{".ChromeExtension-notes"});
  EXPECT_TRUE(fs::exists(hosts / "com.other.app.json"));
}

using Removed = ChromeBridgeInstallation::Removed;
using Uninstallation = ChromeBridgeInstallation::Uninstallation;

// What uninstall() reports with `first` for Google Chrome's manifest and
// nothing at the other browsers'.
Uninstallation removedFirst(const Sandbox& setup, Removed first, Removed extension) {
  // One entry per browser, in the order of setup.browsers, with `extension` as the second member
  // of the result.
  std::vector<Removed> manifests(setup.browsers.size(), Removed::nothing);
  manifests.front() = first;
  return {manifests, extension};
}

TEST(ChromeBridgeInstallation, UninstallRemovesWhatInstallPutInPlaceAndKeepsTheFolders) {
  Sandbox setup;
  const ChromeBridgeInstallation installation = setup.installation();
  installation.install();
  // A manifest of another app in the same folder must survive uninstall().
  writeFile(setup.chrome / "NativeMessagingHosts/com.other.app.json", "{}");

  // The first uninstall reports item for the first browser's manifest and for the extension. A
  // second one, and one for a home that never had the browsers' folders, report nothing.
  EXPECT_EQ(installation.uninstall(), removedFirst(setup, Removed::item, Removed::item));
  EXPECT_FALSE(fs::exists(fs::symlink_status(setup.manifest)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(installation.extensionFolder())));
  // What the installation shares with the rest of the system stays.
  EXPECT_TRUE(fs::exists(setup.chrome / "NativeMessagingHosts/com.other.app.json"));
  EXPECT_TRUE(fs::is_directory(setup.kadrel));
  // The Kadrel folder and the shipped extension inside the bundle both stay; only the installed
  // copy goes.
  EXPECT_TRUE(fs::exists(setup.shipped / "worker.js"));

  EXPECT_EQ(installation.uninstall(), removedFirst(setup, Removed::nothing, Removed::nothing));
  // A home where Chrome support never was.
  const fs::path nobody = setup.temporary / "nobody";
  EXPECT_EQ(ChromeBridgeInstallation(setup.application, nobody, {}, ChromeBridgeInstallation::browsersOf(nobody, unset))
                .uninstall(),
            removedFirst(setup, Removed::nothing, Removed::nothing));
}

// A file under our manifest's name goes only when it registers a Kadrel
// bundle's host, this one's or another's.
TEST(ChromeBridgeInstallation, UninstallRemovesOnlyHostManifestsOfKadrel) {
  const auto naming = [](const std::string& host) {
    return [host](Sandbox& setup) {
      HostManifest manifest = setup.installation().hostManifest();
      manifest.path = host;
      return json::prettySorted(toJson(manifest));
    };
  };
  struct Case {
    const char* name;
    std::function<std::string(Sandbox&)> content;
    Removed removed;
  };
  const std::vector<Case> cases = {
      {"this bundle's", [](Sandbox& setup) { return json::prettySorted(toJson(setup.installation().hostManifest())); },
       Removed::item},
      {"another Kadrel bundle's", naming("/opt/kadrel/lib/kadrel/Kadrel.app/Contents/MacOS/KadrelChromeHost"),
       Removed::item},
      {"another program's", naming("/usr/bin/true"), Removed::foreign},
      {"another host name",
       [](Sandbox& setup) {
         HostManifest manifest = setup.installation().hostManifest();
         manifest.name = "com.other.app";
         return json::prettySorted(toJson(manifest));
       },
       Removed::foreign},
      {"not a manifest", [](Sandbox&) { return std::string("{\"name\": 1}"); }, Removed::foreign},
      {"not JSON", [](Sandbox&) { return std::string("notes"); }, Removed::foreign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox setup;
    // Making the second browser present means install() writes two manifests. The last browser's
    // file is then planted by the case itself.
    fs::create_directories(setup.browsers[1].userFolder);
    setup.installation().install();
    // Another browser's manifest, written by someone else.
    const fs::path planted = ChromeBridgeInstallation::hostManifestFile(setup.browsers.back());
    const std::string content = c.content(setup);
    writeFile(planted, content);

    // Both installed manifests are expected to be removed as item. The planted one is item when
    // its host path names a Kadrel bundle's host, wherever that bundle is, and foreign otherwise.
    std::vector<Removed> expected(setup.browsers.size(), Removed::nothing);
    expected[0] = expected[1] = Removed::item;
    expected.back() = c.removed;
    EXPECT_EQ(setup.installation().uninstall(), (Uninstallation{expected, Removed::item}));
    EXPECT_FALSE(fs::exists(ChromeBridgeInstallation::hostManifestFile(setup.browsers[1])));
    // A foreign file is reported and left byte for byte as planted; a Kadrel one must be gone.
    if (c.removed == Removed::foreign) {
      EXPECT_EQ(readText(planted), content);
    } else {
      EXPECT_FALSE(fs::exists(planted));
    }
  }
}

TEST(ChromeBridgeInstallation, UninstallRemovesLinksInPlaceButNeverWhatTheyPointTo) {
  Sandbox setup;
  const ChromeBridgeInstallation installation = setup.installation();
  writeFile(setup.temporary / "elsewhere/manifest.json", "keep me");
  writeFile(setup.temporary / "elsewhere/folder/worker.js", "keep me too");
  fs::create_directories(setup.manifest.parent_path());
  fs::create_directories(installation.extensionFolder().parent_path());
  // Links stand where the manifest and the extension folder belong. uninstall() must report them
  // as link and remove only the links.
  fs::create_symlink(setup.temporary / "elsewhere/manifest.json", setup.manifest);
  fs::create_directory_symlink(setup.temporary / "elsewhere/folder", installation.extensionFolder());

  EXPECT_EQ(installation.uninstall(), removedFirst(setup, Removed::link, Removed::link));
  EXPECT_FALSE(fs::exists(fs::symlink_status(setup.manifest)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(installation.extensionFolder())));
  EXPECT_EQ(readText(setup.temporary / "elsewhere/manifest.json"), "keep me");
  EXPECT_EQ(readText(setup.temporary / "elsewhere/folder/worker.js"), "keep me too");

  // A link inside the installed extension goes as a link too.
  installation.install();
  fs::create_directory_symlink(setup.temporary / "elsewhere/folder", installation.extensionFolder() / "planted");
  // The folder itself counts as item, while the planted link inside it is removed as a link, so
  // worker.js at its target keeps its text.
  EXPECT_EQ(installation.uninstall().extension, Removed::item);
  EXPECT_EQ(readText(setup.temporary / "elsewhere/folder/worker.js"), "keep me too");
}

TEST(ChromeBridgeInstallation, UninstallRemovesNothingThroughALinkedFolder) {
  Sandbox setup;
  const ChromeBridgeInstallation installation = setup.installation();
  installation.install();
  const fs::path hosts = setup.manifest.parent_path();
  fs::rename(hosts, setup.temporary / "hosts");
  fs::create_directory_symlink(setup.temporary / "hosts", hosts);

  // A linked NativeMessagingHosts folder makes uninstall() throw linkedPath. The manifest behind
  // the link stays, and because the removal stops there, the installed extension stays too.
  EXPECT_EQ(outcomeOf([&] { installation.uninstall(); }), messageOf(InstallationError::linkedPath));
  EXPECT_TRUE(fs::exists(setup.temporary / "hosts" / setup.manifest.filename()));
  // The removal ends at the refusal: the extension is still in place.
  EXPECT_TRUE(fs::exists(installation.extensionFolder() / "worker.js"));
}

TEST(HostManifest, ReadsTheFiveKeysItNeedsAndIgnoresOthers) {
  const HostManifest manifest{"com.kadrel.desktop",
                              "Kadrel local Chrome bridge",
                              "/Applications/Kadrel.app/h",
                              "stdio",
                              {"chrome-extension://abc/"}};
  // toJson writes the keys in the order name, description, path, type, allowed_origins, not
  // sorted. Reading back the pretty, sorted text must still give an equal value.
  EXPECT_EQ(
      toJson(manifest),
      R"({"name":"com.kadrel.desktop","description":"Kadrel local Chrome bridge","path":"/Applications/Kadrel.app/h",)"
      R"("type":"stdio","allowed_origins":["chrome-extension://abc/"]})");
  EXPECT_EQ(fromJson<HostManifest>(json::prettySorted(toJson(manifest))), manifest);
  struct Case {
    const char* json;
    std::optional<JsonError::Code> error;
  };
  // Extra keys are ignored. A missing name or allowed_origins gives missingKey; null, a string
  // instead of a list, a number in the list or a top-level array give wrongType; truncated text
  // gives invalidJson.
  const std::vector<Case> cases = {
      {R"({"name":"n","description":"d","path":"p","type":"t","allowed_origins":[],"extra":{}})", std::nullopt},
      {R"({"description":"d","path":"p","type":"t","allowed_origins":[]})", JsonError::missingKey},
      {R"({"name":"n","description":"d","path":"p","type":"t"})", JsonError::missingKey},
      {R"({"name":"n","description":"d","path":null,"type":"t","allowed_origins":[]})", JsonError::wrongType},
      {R"({"name":"n","description":"d","path":"p","type":"t","allowed_origins":"o"})", JsonError::wrongType},
      {R"({"name":"n","description":"d","path":"p","type":"t","allowed_origins":[1]})", JsonError::wrongType},
      {R"(["n"])", JsonError::wrongType},
      {R"({"name":"n",)", JsonError::invalidJson},
  };
  for (const Case& c : cases) {
    std::optional<JsonError::Code> error;
    try {
      fromJson<HostManifest>(c.json);
    } catch (const JsonError& e) {
      error = e.value();
    }
    EXPECT_EQ(error, c.error) << c.json;
  }
}

TEST(InstallationError, CarriesTheUserFacingMessageOfItsCase) {
  const std::vector<std::pair<InstallationError::Code, std::string_view>> cases = {
      {InstallationError::misplacedApplication,
       "Move Kadrel to Applications and open it there, then install Chrome support again."},
      {InstallationError::linkedPath,
       "Chrome support found a linked folder or file. Use a regular Applications and Library folder, then try again."},
      {InstallationError::unverifiedApplication,
       "Kadrel could not verify its installed app. Reinstall Kadrel in Applications, then try again."},
      {InstallationError::missingChromeProfile,
       "Open Google Chrome once to create a profile, then install Chrome support again."},
      {InstallationError::registrationFailed,
       "Chrome support could not be registered. Check your Library folder permissions, then try again."},
      {InstallationError::unreadableSupportFiles,
       "Kadrel could not read its Chrome support files. Reinstall Kadrel, then try again."},
      {InstallationError::linkedSupportFile,
       "Kadrel Chrome support contains a linked file. Reinstall Kadrel, then try again."},
      {InstallationError::unverifiedExtension,
       "Kadrel could not verify its Chrome extension. Reinstall Kadrel, then try again."},
      {InstallationError::unverifiedExtensionIdentity,
       "Kadrel could not verify its Chrome extension identity. Reinstall Kadrel, then try again."},
      {InstallationError::missingSupportFiles,
       "Kadrel is missing Chrome support files. Reinstall Kadrel, then try again."},
  };
  // For each code, value() returns the code, and errorDescription() and what() both return the
  // same user-facing sentence.
  for (const auto& [code, message] : cases) {
    const InstallationError error(code);
    EXPECT_EQ(error.value(), code);
    EXPECT_EQ(error.errorDescription(), message);
    EXPECT_EQ(std::string_view(error.what()), message);
  }
}

}  // namespace
}  // namespace kadrel
