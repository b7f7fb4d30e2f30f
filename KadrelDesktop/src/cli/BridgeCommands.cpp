// kadrel bridge install | status | uninstall: Chrome support for the current
// user, through the core's installer.

#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <kadrel/BuildSettings.hpp>
#include <kadrel/ChromeBridgeInstallation.hpp>
#include <kadrel/HostManifest.hpp>
#include <kadrel/InstallationError.hpp>
#include <kadrel/Json.hpp>

#include "cli/Commands.hpp"
#include "cli/DesktopClient.hpp"
#include "cli/InstalledBundle.hpp"
#include "cli/Text.hpp"
#include "common/ManagementProtocol.hpp"

namespace kadrel::cli {
namespace {

namespace fs = std::filesystem;

// Marks that open each line of the status: passed, failed, and a line that neither passes nor
// fails.
constexpr std::string_view kPass = "\u2713";    // ✓
constexpr std::string_view kFail = "\u2717";    // ✗
constexpr std::string_view kAbsent = "\u2013";  // –
// The remedy most failed checks end with, appended after their own sentence.
constexpr std::string_view kInstall = "Run `kadrel bridge install`.";
// How long the status waits for the running application.
constexpr double kStatusTimeout = 5;

using Browser = ChromeBridgeInstallation::Browser;

// Options shared by install and status. An unset bundle means each command's own default, and
// skipSignatureCheck can only be set through install's flag.
struct BridgeOptions {
  std::optional<fs::path> bundle;
  bool skipSignatureCheck = false;
};

// Builds the installer for one bundle. The bundle is made absolute, so the application path does
// not depend on the working folder. The home folder is taken from a default-constructed
// installation, and the signature check is handed over as it stands.
ChromeBridgeInstallation installation(const fs::path& bundle, ChromeBridgeInstallation::SignatureCheck check) {
  return ChromeBridgeInstallation(fs::absolute(bundle), ChromeBridgeInstallation().home(), std::move(check));
}

// The bundle to install from when none is named: the one installed with this
// command line, else the platform's place for the application.
fs::path defaultBundle() { return installedBundle().value_or(ChromeBridgeInstallation::installedApplication()); }

// The host program inside the bundle; status and pathOf test it for being an executable file.
fs::path hostExecutable(const ChromeBridgeInstallation& bridge) {
  return bridge.application() / "Contents/MacOS/KadrelChromeHost";
}
// The extension folder as shipped in the bundle. Status compares the installed copy against it,
// and install errors about support files name it.
fs::path shippedExtension(const ChromeBridgeInstallation& bridge) {
  return bridge.application() / "Contents/Resources/ChromeExtension";
}
// The folder that holds a browser's host manifest. It is named when registration fails and
// searched for links when uninstall refuses.
fs::path manifestFolder(const Browser& browser) {
  return ChromeBridgeInstallation::hostManifestFile(browser).parent_path();
}

// What the installer takes for a browser that is present.
bool isPresent(const Browser& browser) {
  std::error_code error;
  // symlink_status does not follow a link, so a user folder that is a symbolic link does not count
  // as present. An error leaves a status that is not a directory, so it counts as absent too.
  return fs::is_directory(fs::symlink_status(browser.userFolder, error));
}

bool isLink(const fs::path& path) {
  std::error_code error;
  // This does not follow links either; an error reads as no link.
  return fs::is_symlink(fs::symlink_status(path, error));
}

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  // is_regular_file follows links, and access tests the execute permission for the real user. Both
  // must hold, and any error makes the result false.
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The first symbolic link on `path`, walking down from the root.
std::optional<fs::path> firstLinkOn(const fs::path& path) {
  // The path is rebuilt one component at a time after normalising. For /Users/a/Library/x the
  // checks are /, /Users, /Users/a, /Users/a/Library and then the whole path, and the first link
  // is returned. A relative path is tested against the working folder.
  fs::path sofar;
  for (const fs::path& part : path.lexically_normal()) {
    sofar /= part;
    if (isLink(sofar)) return sofar;
  }
  return std::nullopt;
}

// The first symbolic link inside `folder`, which is not followed.
std::optional<fs::path> firstLinkInside(const fs::path& folder) {
  std::error_code error;
  // The iterator does not descend through linked folders by default, and the walk stops at the
  // first error. A missing or unreadable folder therefore yields nothing.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // is_symlink on the entry looks at the link itself, not at its target.
    if (it->is_symlink(error)) return it->path();
  }
  return std::nullopt;
}

// The path an installation error is about, so the one line names it.
fs::path pathOf(const InstallationError& error, const ChromeBridgeInstallation& bridge) {
  // Each case picks the one path the message will start with; a value the switch does not list
  // falls through to the application at the end.
  switch (error.value()) {
    case InstallationError::misplacedApplication:
      // When the host executable is in place, the bundle is judged by its Info.plist; otherwise
      // the missing or unusable host executable is named.
      return isExecutableFile(hostExecutable(bridge)) ? bridge.application() / "Contents/Info.plist"
                                                      : hostExecutable(bridge);
    case InstallationError::linkedPath: {
      // The candidates go in this order: the bundle, its host, each browser's user folder, the
      // installed extension, then each host manifest. The first link found on any of them is
      // named, else the bundle.
      std::vector<fs::path> candidates{bridge.application(), hostExecutable(bridge)};
      for (const Browser& browser : bridge.browsers()) candidates.push_back(browser.userFolder);
      candidates.push_back(bridge.extensionFolder());
      for (const Browser& browser : bridge.browsers()) {
        candidates.push_back(ChromeBridgeInstallation::hostManifestFile(browser));
      }
      for (const fs::path& candidate : candidates) {
        if (const std::optional<fs::path> link = firstLinkOn(candidate)) return *link;
      }
      return bridge.application();
    }
    case InstallationError::unverifiedApplication: return bridge.application();
    case InstallationError::missingChromeProfile: {
      std::vector<std::string> folders;
      for (const Browser& browser : bridge.browsers()) folders.push_back(browser.userFolder.string());
      // There is no single path here: all the browsers' user folders are joined into one, so the
      // message lists every place a profile was looked for.
      return joined(folders, ", ");
    }
    case InstallationError::registrationFailed:
      for (const Browser& browser : bridge.browsers()) {
        // The manifest folder of the first browser that isPresent accepts.
        if (isPresent(browser)) return manifestFolder(browser);
      }
      return bridge.application();
    case InstallationError::linkedSupportFile:
      // The first link inside the shipped extension, or the extension folder itself when none is
      // found.
      return firstLinkInside(shippedExtension(bridge)).value_or(shippedExtension(bridge));
    case InstallationError::unreadableSupportFiles:
    case InstallationError::unverifiedExtension:
    case InstallationError::unverifiedExtensionIdentity:
    case InstallationError::missingSupportFiles: return shippedExtension(bridge);
  }
  return bridge.application();
}

// The default check, refusing early with a clear message when the
// code-signature tool is not there at all (the spawn would only say ENOENT).
void verifySignature(const fs::path& application) {
  // The tool's path is fixed by the build settings and is checked here before the installer spawns
  // it.
  const fs::path tool(BuildSettings::codeSignatureTool);
  if (!isExecutableFile(tool)) {
    throw CommandFailure("The code-signature tool " + tool.string() +
                         " is not installed: install it, or pass --skip-signature-check to install without "
                         "verifying the app.");
  }
  ChromeBridgeInstallation::verifyCodeSignature(application);
}

// Installs from --bundle or the default bundle. Each kind of failure becomes one CommandFailure
// line that starts with the path concerned; on success it prints where everything went.
void install(const BridgeOptions& options) {
  const ChromeBridgeInstallation bridge = installation(
      options.bundle.value_or(defaultBundle()),
      options.skipSignatureCheck ? ChromeBridgeInstallation::SignatureCheck([](const fs::path&) {}) : &verifySignature);
  try {
    bridge.install();
  } catch (const InstallationError& error) {
    // The error's own description, led by the path that pathOf picks for its kind.
    throw CommandFailure(pathOf(error, bridge).string() + ": " + std::string(error.errorDescription()));
  } catch (const JsonError& error) {
    // A JsonError raised during the install is attributed to the shipped extension's
    // manifest.json, so that file is named.
    throw CommandFailure((shippedExtension(bridge) / "manifest.json").string() + ": " + error.what() +
                         ". Reinstall Kadrel, then try again.");
  } catch (const fs::filesystem_error& error) {
    // path1 is the path the failing filesystem call was given.
    throw CommandFailure(error.path1().string() + ": " + error.code().message() +
                         ". Check the folder and its permissions, then install Chrome support again.");
  }
  std::cout << "Installed Chrome support from " << printable(bridge.application().string()) << ".\n";
  for (const Browser& browser : bridge.browsers()) {
    // Only browsers whose registered application now equals this bundle's application get a line.
    if (ChromeBridgeInstallation::registeredApplication(browser) != bridge.application()) continue;
    std::cout << "  host manifest for " << printable(browser.name) << ": "
              << printable(ChromeBridgeInstallation::hostManifestFile(browser).string()) << '\n';
  }
  std::cout << "  extension: " << printable(bridge.extensionFolder().string()) << '\n';
}

// --- status --------------------------------------------------------------

struct Report {
  // Starts true and turns false at the first failed check, never back; notes leave it alone.
  bool sound = true;

  // `what` and `remedy` carry paths and the manifest's texts.
  void check(bool passed, const std::string& what, const std::string& remedy) {
    sound = sound && passed;
    std::cout << (passed ? kPass : kFail) << ' ' << printable(what);
    // The remedy is printed only for a failure that has one; passing lines are given an empty
    // remedy.
    if (!passed && !remedy.empty()) std::cout << ' ' << printable(remedy);
    std::cout << '\n';
  }

  // A line that neither passes nor fails.
  void note(const std::string& what) const { std::cout << kAbsent << ' ' << printable(what) << '\n'; }
};

// Whole small files only: what the installer writes is a few kilobytes, and
// a planted giant file must not stall the check.
std::optional<std::string> readWhole(const fs::path& path) {
  // 16 << 20 is 16,777,216 bytes, 16 MiB.
  constexpr std::uintmax_t kLargest = 16 << 20;
  std::error_code error;
  // file_size fails for a missing file or for a folder, and both give nothing, as does a file over
  // the limit.
  if (const std::uintmax_t size = fs::file_size(path, error); error || size > kLargest) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // bad() after the read catches an I/O error midway; reaching the end of the file is not one.
  if (in.bad()) return std::nullopt;
  return bytes;
}

// What a folder holds, by path relative to it: the bytes of each file, an
// empty entry for each folder, and nothing at all when a link is inside.
std::optional<std::map<std::string, std::optional<std::string>>> contents(const fs::path& folder) {
  std::map<std::string, std::optional<std::string>> found;
  std::error_code error;
  // increment(error) can set the error, so it is checked at the top of each pass before the entry
  // is used.
  for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
    if (error) return std::nullopt;
    const fs::file_status status = it->symlink_status(error);
    // Using symlink_status means a linked entry is seen as a link. One link anywhere makes the
    // whole folder yield nothing.
    if (error || fs::is_symlink(status)) return std::nullopt;
    // Keys relative to the folder make a shipped tree and its installed copy comparable entry by
    // entry.
    const std::string relative = it->path().lexically_relative(folder).string();
    if (fs::is_directory(status)) {
      // A folder gets an entry without bytes, so an empty subfolder present in only one tree still
      // makes the two differ.
      found.emplace(relative, std::nullopt);
    } else {
      std::optional<std::string> bytes = readWhole(it->path());
      if (!bytes) return std::nullopt;
      found.emplace(relative, std::move(bytes));
    }
  }
  // Catches a folder that could not be opened at all. The loop is then skipped, and the result is
  // nothing rather than an empty map.
  if (error) return std::nullopt;
  return found;
}

// The first field in which `found` differs from `expected`, as the line that
// says so and its remedy; nothing when they are equal.
std::optional<std::pair<std::string, std::string>> difference(const HostManifest& found, const HostManifest& expected) {
  // Fields are compared in this order, and only the first difference is reported.
  if (found.name != expected.name) {
    return std::pair("is for the host name \"" + found.name + "\"",
                     "Expected \"" + expected.name + "\". " + std::string(kInstall));
  }
  if (found.path != expected.path) {
    return std::pair(
        "names the host " + found.path,
        "Expected " + expected.path + ". Run `kadrel bridge install` with --bundle naming the Kadrel.app you use.");
  }
  if (found.allowedOrigins != expected.allowedOrigins) {
    // A single origin is quoted as it stands; otherwise only the count shows, e.g. three origins
    // read "allows 3 origins".
    const std::string origins = found.allowedOrigins.size() == 1
                                    ? found.allowedOrigins.front()
                                    : std::to_string(found.allowedOrigins.size()) + " origins";
    // The remedy names the first expected origin.
    return std::pair("allows " + origins,
                     "Expected only " + expected.allowedOrigins.front() + ". " + std::string(kInstall));
  }
  if (found.type != expected.type || found.description != expected.description) {
    return std::pair(
        "has the type \"" + found.type + "\" and the description \"" + found.description + "\"",
        "Expected \"" + expected.type + "\" and \"" + expected.description + "\". " + std::string(kInstall));
  }
  return std::nullopt;
}

// One line for one browser: not present, not installed, or which host its
// manifest names and whether that is this installation's.
void checkBrowser(Report& report, const ChromeBridgeInstallation& bridge, const Browser& browser) {
  const std::string name = browser.name + ": ";
  std::error_code error;
  // symlink_status does not follow a link. An error leaves a status that is neither a link nor a
  // folder, which reads as not present.
  const fs::file_status folder = fs::symlink_status(browser.userFolder, error);
  // A linked user folder fails before anything inside it is read.
  if (fs::is_symlink(folder)) {
    report.check(false, name + "its user folder " + browser.userFolder.string() + " is a symbolic link.",
                 "Chrome support is never installed through a link.");
    return;
  }
  // An absent browser is only a note; checkBrowsers decides whether having none at all fails.
  if (!fs::is_directory(folder)) {
    report.note(name + "browser not present (no " + browser.userFolder.string() + ").");
    return;
  }
  const fs::path file = ChromeBridgeInstallation::hostManifestFile(browser);
  const fs::file_status status = fs::symlink_status(file, error);
  // The manifest is probed without following a link, so even a dangling link exists here and is
  // caught by the next test.
  if (!fs::exists(status)) {
    report.check(false, name + "not installed (no host manifest " + file.string() + ").", std::string(kInstall));
    return;
  }
  if (fs::is_symlink(status)) {
    report.check(false, name + "the host manifest " + file.string() + " is a symbolic link.",
                 "Run `kadrel bridge uninstall`, then `kadrel bridge install`.");
    return;
  }
  // A file that is too large or unreadable, or that does not parse as a HostManifest, ends in the
  // same failure below.
  const std::optional<std::string> bytes = readWhole(file);
  std::optional<HostManifest> manifest;
  if (bytes) {
    try {
      manifest = fromJson<HostManifest>(*bytes);
    } catch (const JsonError&) {
    }
  }
  if (!manifest) {
    report.check(false, name + "the host manifest " + file.string() + " cannot be read as a host manifest.",
                 std::string(kInstall));
    return;
  }
  // Compared against the manifest this bundle's installation would write.
  if (const auto differs = difference(*manifest, bridge.hostManifest())) {
    report.check(false, name + "the host manifest " + file.string() + " " + differs->first + ".", differs->second);
    return;
  }
  // The passing line names the host path, so the user sees which program the browser will start.
  report.check(true, name + "installed; the host manifest " + file.string() + " names the host " + manifest->path + ".",
               "");
}

void checkBrowsers(Report& report, const ChromeBridgeInstallation& bridge) {
  bool anyPresent = false;
  for (const Browser& browser : bridge.browsers()) {
    checkBrowser(report, bridge, browser);
    // Uses isPresent, so a linked user folder counts as absent here even though its line above
    // failed.
    anyPresent = anyPresent || isPresent(browser);
  }
  // With no browser present the status fails, even though each browser line was only a note.
  if (!anyPresent) {
    report.check(false, "No Chrome-family browser has its user folder here.",
                 "Open Google Chrome or Chromium once to create a profile.");
  }
}

void checkExtension(Report& report, const ChromeBridgeInstallation& bridge) {
  const fs::path installed = bridge.extensionFolder();
  std::error_code error;
  // The link is not followed, so a linked extension folder counts as existing and is caught as not
  // plain below.
  const fs::file_status status = fs::symlink_status(installed, error);
  if (!fs::exists(status)) {
    report.check(false, "Installed extension " + installed.string() + " is missing.", std::string(kInstall));
    return;
  }
  if (fs::is_symlink(status) || !fs::is_directory(status)) {
    report.check(false, "Installed extension " + installed.string() + " is not a plain folder.",
                 "Run `kadrel bridge uninstall`, then `kadrel bridge install`.");
    return;
  }
  const auto shipped = contents(shippedExtension(bridge));
  // An empty shipped folder counts as unreadable, so an empty installed copy can never pass by
  // matching it.
  if (!shipped || shipped->empty()) {
    report.check(false, "The bundle's extension " + shippedExtension(bridge).string() + " cannot be read.",
                 "Pass --bundle with the Kadrel.app you installed from.");
    return;
  }
  const auto copy = contents(installed);
  // A copy that cannot be read, or that holds a link, fails just as a differing one does. Equality
  // compares every relative path and its bytes.
  report.check(copy && *copy == *shipped, "Installed extension " + installed.string() + " matches the bundle's.",
               "It differs from " + shippedExtension(bridge).string() + ". " + std::string(kInstall));
}

// Whether the running kadrel-desktop has heard from the extension. Neither
// answer fails the check: the application or the browser may simply not be
// running now.
void reportHello(const Report& report) {
  // Asks the running application over its management socket. With no display or folder given, the
  // socket is found from the environment.
  std::optional<std::vector<std::string>> profiles;
  try {
    const std::string raw = exchange(desktopSockets(std::nullopt, std::nullopt).management,
                                     desktop::toJson(desktop::ManagementRequest::browsers()), kStatusTimeout,
                                     desktop::ManagementResponse::maximumBytes);
    profiles = desktop::ManagementResponse::decode(raw).browsers;
  } catch (const std::exception&) {
    report.note("kadrel-desktop does not answer here, so whether the extension has said hello is not known.");
    return;
  }
  if (!profiles || profiles->empty()) {
    report.note("The extension has not said hello to kadrel-desktop; start the browser with the extension loaded.");
    return;
  }
  // One passing line per profile the application reports; these lines bypass the report, so they
  // never change its verdict.
  for (const std::string& profile : *profiles) {
    std::cout << kPass << ' ' << "The extension has said hello to kadrel-desktop for browser profile "
              << printable(profile) << ".\n";
  }
}

// Runs every check, then asks for the installer's own verdict. It prints a closing sentence and
// exits 1 unless both say the support is installed.
void status(const BridgeOptions& options) {
  // Without --bundle, the installation judged is the one the host manifests
  // describe, wherever it was installed from.
  const fs::path bundle =
      options.bundle.value_or(ChromeBridgeInstallation().registeredApplication().value_or(defaultBundle()));
  // Status always builds the installation with the full signature check; only install offers the
  // skip flag.
  const ChromeBridgeInstallation bridge = installation(bundle, &verifySignature);
  Report report;
  checkBrowsers(report, bridge);
  checkExtension(report, bridge);
  const fs::path host = hostExecutable(bridge);
  // An executable regular file, reached through links or not, counts as present.
  const bool hostRuns = isExecutableFile(host);
  report.check(hostRuns,
               "Host executable " + host.string() +
                   (hostRuns ? " is present and executable." : " is missing or not executable."),
               "Reinstall Kadrel, or pass --bundle with the Kadrel.app that holds it.");
  reportHello(report);
  // The installer's own verdict also weighs what the lines above do not
  // show, such as a link on the way to a manifest; whether the extension
  // said hello is news, not part of it.
  const bool installed = bridge.isInstalled();
  // A failing line already explains itself, so the extra line is added only when every line passed
  // but the installer still disagrees.
  if (report.sound && !installed) {
    report.check(false, "The installation does not verify as a whole.", "Run `kadrel bridge install` again.");
  }
  std::cout << (report.sound && installed ? "Chrome support is installed." : "Chrome support is not installed.")
            << '\n';
  // Exit 1 comes through ExitStatus after everything is printed, so no CommandFailure line is
  // added.
  if (!report.sound || !installed) throw ExitStatus{1};
}

// --- uninstall -----------------------------------------------------------

void uninstall() {
  // Removal needs no bundle, so a default-constructed installation is used.
  const ChromeBridgeInstallation bridge;
  ChromeBridgeInstallation::Uninstallation removed;
  try {
    removed = bridge.uninstall();
  } catch (const InstallationError& error) {
    // Only a linked path is explained here; any other installation error is rethrown unchanged.
    if (error.value() != InstallationError::linkedPath) throw;
    std::vector<fs::path> folders;
    for (const Browser& browser : bridge.browsers()) folders.push_back(manifestFolder(browser));
    // The folders that uninstall removes things from are each manifest folder and the folder
    // holding the installed extension. The first link on any of them is named, else the home
    // folder.
    folders.push_back(bridge.extensionFolder().parent_path());
    fs::path link = bridge.home();
    for (const fs::path& folder : folders) {
      if (const std::optional<fs::path> found = firstLinkOn(folder)) {
        link = *found;
        break;
      }
    }
    throw CommandFailure(link.string() +
                         " is a symbolic link, so nothing was removed through it: remove the link yourself, then run "
                         "`kadrel bridge uninstall` again.");
  } catch (const fs::filesystem_error& error) {
    throw CommandFailure(error.path1().string() + ": " + error.code().message() +
                         ". Check the folder's permissions, then run `kadrel bridge uninstall` again.");
  }
  // Prints one line per removal result. foreign means the item was left in place as not Kadrel's.
  const auto report = [](ChromeBridgeInstallation::Removed found, const fs::path& target, std::string_view what) {
    const std::string shown = printable(target.string());
    switch (found) {
      case ChromeBridgeInstallation::Removed::nothing: std::cout << "No " << what << " at " << shown << ".\n"; break;
      case ChromeBridgeInstallation::Removed::item: std::cout << "Removed the " << what << ' ' << shown << ".\n"; break;
      case ChromeBridgeInstallation::Removed::link:
        std::cout << "Removed the symbolic link " << shown << " in place of the " << what
                  << "; what it pointed to was left alone.\n";
        break;
      case ChromeBridgeInstallation::Removed::foreign:
        std::cout << "Left " << shown << " alone: it is no " << what << " of Kadrel.\n";
        break;
    }
  };
  // hostManifests is read in the same order as browsers(), index for index.
  for (std::size_t index = 0; index < removed.hostManifests.size(); ++index) {
    const Browser& browser = bridge.browsers()[index];
    std::cout << printable(browser.name) << ": ";
    report(removed.hostManifests[index], ChromeBridgeInstallation::hostManifestFile(browser), "host manifest");
  }
  report(removed.extension, bridge.extensionFolder(), "Chrome extension folder");
}

}  // namespace

void addBridgeCommands(CLI::App& app) {
  CLI::App* bridge = app.add_subcommand("bridge", "Install, check or remove Chrome support for this user");
  // Exactly one of install, status or uninstall must follow.
  bridge->require_subcommand(1);

  // One options object serves install and status, which both bind --bundle to it; only one
  // subcommand runs per invocation.
  auto options = std::make_shared<BridgeOptions>();
  // Worked out when the commands are added, for the help texts only; each command works out its
  // default again when it runs.
  const std::string installedApplication = defaultBundle().string();
  const std::string bundleHelp = "The Kadrel.app to install from (default: " + installedApplication + ")";

  CLI::App* installCommand =
      bridge->add_subcommand("install", "Install or replace Chrome support for every Chrome-family browser present");
  installCommand->add_option("--bundle", options->bundle, bundleHelp);
  installCommand->add_flag("--skip-signature-check", options->skipSignatureCheck,
                           "Do not verify the app's code signature (for systems without the code-signature tool)");
  installCommand->callback([options] { install(*options); });

  CLI::App* statusCommand =
      bridge->add_subcommand("status", "Check every part of the installation; exit 0 when installed");
  statusCommand->add_option("--bundle", options->bundle,
                            "The Kadrel.app to check against (default: the one the installed host manifest names, "
                            "else " +
                                installedApplication + ")");
  statusCommand->callback([options] { status(*options); });

  CLI::App* uninstallCommand =
      bridge->add_subcommand("uninstall", "Remove Kadrel's host manifests and the installed extension");
  uninstallCommand->callback([] { uninstall(); });
}

}  // namespace kadrel::cli
