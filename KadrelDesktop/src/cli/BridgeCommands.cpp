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
#include "cli/Text.hpp"

namespace kadrel::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPass = "\u2713";  // ✓
constexpr std::string_view kFail = "\u2717";  // ✗
constexpr std::string_view kInstall = "Run `kadrel bridge install`.";

struct BridgeOptions {
  std::optional<fs::path> bundle;
  bool skipSignatureCheck = false;
};

ChromeBridgeInstallation installation(const fs::path& bundle, ChromeBridgeInstallation::SignatureCheck check) {
  return ChromeBridgeInstallation(fs::absolute(bundle), ChromeBridgeInstallation().home(), std::move(check));
}

fs::path hostExecutable(const ChromeBridgeInstallation& bridge) {
  return bridge.application() / "Contents/MacOS/KadrelChromeHost";
}
fs::path shippedExtension(const ChromeBridgeInstallation& bridge) {
  return bridge.application() / "Contents/Resources/ChromeExtension";
}
fs::path chromeFolder(const ChromeBridgeInstallation& bridge) {
  return bridge.hostManifestFile().parent_path().parent_path();
}

bool isLink(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The first symbolic link on `path`, walking down from the root.
std::optional<fs::path> firstLinkOn(const fs::path& path) {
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
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_symlink(error)) return it->path();
  }
  return std::nullopt;
}

// The path an installation error is about, so the one line names it.
fs::path pathOf(const InstallationError& error, const ChromeBridgeInstallation& bridge) {
  switch (error.value()) {
    case InstallationError::misplacedApplication:
      return isExecutableFile(hostExecutable(bridge)) ? bridge.application() / "Contents/Info.plist"
                                                      : hostExecutable(bridge);
    case InstallationError::linkedPath:
      for (const fs::path& candidate : {bridge.application(), hostExecutable(bridge), chromeFolder(bridge),
                                        bridge.extensionFolder(), bridge.hostManifestFile()}) {
        if (const std::optional<fs::path> link = firstLinkOn(candidate)) return *link;
      }
      return bridge.application();
    case InstallationError::unverifiedApplication: return bridge.application();
    case InstallationError::missingChromeProfile: return chromeFolder(bridge);
    case InstallationError::registrationFailed: return bridge.hostManifestFile().parent_path();
    case InstallationError::linkedSupportFile:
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
  const fs::path tool(BuildSettings::codeSignatureTool);
  if (!isExecutableFile(tool)) {
    throw CommandFailure("The code-signature tool " + tool.string() +
                         " is not installed: install it, or pass --skip-signature-check to install without "
                         "verifying the app.");
  }
  ChromeBridgeInstallation::verifyCodeSignature(application);
}

void install(const BridgeOptions& options) {
  const ChromeBridgeInstallation bridge = installation(
      options.bundle.value_or(ChromeBridgeInstallation::installedApplication()),
      options.skipSignatureCheck ? ChromeBridgeInstallation::SignatureCheck([](const fs::path&) {}) : &verifySignature);
  try {
    bridge.install();
  } catch (const InstallationError& error) {
    throw CommandFailure(pathOf(error, bridge).string() + ": " + std::string(error.errorDescription()));
  } catch (const JsonError& error) {
    throw CommandFailure((shippedExtension(bridge) / "manifest.json").string() + ": " + error.what() +
                         ". Reinstall Kadrel, then try again.");
  } catch (const fs::filesystem_error& error) {
    throw CommandFailure(error.path1().string() + ": " + error.code().message() +
                         ". Check the folder and its permissions, then install Chrome support again.");
  }
  std::cout << "Installed Chrome support from " << printable(bridge.application().string()) << ".\n"
            << "  host manifest: " << printable(bridge.hostManifestFile().string()) << '\n'
            << "  extension:     " << printable(bridge.extensionFolder().string()) << '\n';
}

// --- status --------------------------------------------------------------

struct Report {
  bool sound = true;

  // `what` and `remedy` carry paths and the manifest's texts.
  void check(bool passed, const std::string& what, const std::string& remedy) {
    sound = sound && passed;
    std::cout << (passed ? kPass : kFail) << ' ' << printable(what);
    if (!passed && !remedy.empty()) std::cout << ' ' << printable(remedy);
    std::cout << '\n';
  }
};

// Whole small files only: what the installer writes is a few kilobytes, and
// a planted giant file must not stall the check.
std::optional<std::string> readWhole(const fs::path& path) {
  constexpr std::uintmax_t kLargest = 16 << 20;
  std::error_code error;
  if (const std::uintmax_t size = fs::file_size(path, error); error || size > kLargest) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

// What a folder holds, by path relative to it: the bytes of each file, an
// empty entry for each folder, and nothing at all when a link is inside.
std::optional<std::map<std::string, std::optional<std::string>>> contents(const fs::path& folder) {
  std::map<std::string, std::optional<std::string>> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
    if (error) return std::nullopt;
    const fs::file_status status = it->symlink_status(error);
    if (error || fs::is_symlink(status)) return std::nullopt;
    const std::string relative = it->path().lexically_relative(folder).string();
    if (fs::is_directory(status)) {
      found.emplace(relative, std::nullopt);
    } else {
      std::optional<std::string> bytes = readWhole(it->path());
      if (!bytes) return std::nullopt;
      found.emplace(relative, std::move(bytes));
    }
  }
  if (error) return std::nullopt;
  return found;
}

void checkManifest(Report& report, const ChromeBridgeInstallation& bridge) {
  const fs::path file = bridge.hostManifestFile();
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  if (!fs::exists(status)) {
    report.check(false, "Host manifest " + file.string() + " is missing.", std::string(kInstall));
    return;
  }
  if (fs::is_symlink(status)) {
    report.check(false, "Host manifest " + file.string() + " is a symbolic link.",
                 "Run `kadrel bridge uninstall`, then `kadrel bridge install`.");
    return;
  }
  const std::optional<std::string> bytes = readWhole(file);
  std::optional<HostManifest> manifest;
  if (bytes) {
    try {
      manifest = fromJson<HostManifest>(*bytes);
    } catch (const JsonError&) {
    }
  }
  if (!manifest) {
    report.check(false, "Host manifest " + file.string() + " cannot be read as a host manifest.",
                 std::string(kInstall));
    return;
  }
  report.check(true, "Host manifest " + file.string() + " is present.", "");
  const HostManifest expected = bridge.hostManifest();
  report.check(manifest->name == expected.name, "Manifest host name is \"" + manifest->name + "\".",
               "Expected \"" + expected.name + "\". " + std::string(kInstall));
  report.check(
      manifest->path == expected.path, "Manifest host executable is " + manifest->path + ".",
      "Expected " + expected.path + ". Run `kadrel bridge install` with --bundle naming the Kadrel.app you use.");
  const std::string origins = manifest->allowedOrigins.size() == 1
                                  ? manifest->allowedOrigins.front()
                                  : std::to_string(manifest->allowedOrigins.size()) + " origins";
  report.check(manifest->allowedOrigins == expected.allowedOrigins, "Manifest allows " + origins + ".",
               "Expected only " + expected.allowedOrigins.front() + ". " + std::string(kInstall));
  report.check(manifest->type == expected.type && manifest->description == expected.description,
               "Manifest type is \"" + manifest->type + "\".",
               "Expected \"" + expected.type + "\" and the description \"" + expected.description + "\". " +
                   std::string(kInstall));
}

void checkExtension(Report& report, const ChromeBridgeInstallation& bridge) {
  const fs::path installed = bridge.extensionFolder();
  std::error_code error;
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
  if (!shipped || shipped->empty()) {
    report.check(false, "The bundle's extension " + shippedExtension(bridge).string() + " cannot be read.",
                 "Pass --bundle with the Kadrel.app you installed from.");
    return;
  }
  const auto copy = contents(installed);
  report.check(copy && *copy == *shipped, "Installed extension " + installed.string() + " matches the bundle's.",
               "It differs from " + shippedExtension(bridge).string() + ". " + std::string(kInstall));
}

void status(const BridgeOptions& options) {
  // Without --bundle, the installation judged is the one the host manifest
  // describes, wherever it was installed from.
  const fs::path bundle = options.bundle.value_or(
      ChromeBridgeInstallation().registeredApplication().value_or(ChromeBridgeInstallation::installedApplication()));
  const ChromeBridgeInstallation bridge = installation(bundle, &verifySignature);
  Report report;
  std::error_code error;
  report.check(fs::is_directory(chromeFolder(bridge), error),
               "Google Chrome user folder " + chromeFolder(bridge).string() + " is present.",
               "Open Google Chrome once to create a profile.");
  checkManifest(report, bridge);
  checkExtension(report, bridge);
  const fs::path host = hostExecutable(bridge);
  const bool hostRuns = isExecutableFile(host);
  report.check(hostRuns,
               "Host executable " + host.string() +
                   (hostRuns ? " is present and executable." : " is missing or not executable."),
               "Reinstall Kadrel, or pass --bundle with the Kadrel.app that holds it.");
  // The installer's own verdict also weighs what the lines above do not
  // show, such as a link on the way to the manifest.
  const bool installed = bridge.isInstalled();
  if (report.sound && !installed) {
    report.check(false, "The installation does not verify as a whole.", "Run `kadrel bridge install` again.");
  }
  std::cout << (report.sound && installed ? "Chrome support is installed." : "Chrome support is not installed.")
            << '\n';
  if (!report.sound || !installed) throw ExitStatus{1};
}

// --- uninstall -----------------------------------------------------------

void uninstall() {
  const ChromeBridgeInstallation bridge;
  ChromeBridgeInstallation::Uninstallation removed;
  try {
    removed = ChromeBridgeInstallation::uninstall(bridge.home());
  } catch (const InstallationError& error) {
    if (error.value() != InstallationError::linkedPath) throw;
    const fs::path link = firstLinkOn(bridge.hostManifestFile().parent_path())
                              .value_or(firstLinkOn(bridge.extensionFolder().parent_path()).value_or(bridge.home()));
    throw CommandFailure(link.string() +
                         " is a symbolic link, so nothing was removed through it: remove the link yourself, then run "
                         "`kadrel bridge uninstall` again.");
  } catch (const fs::filesystem_error& error) {
    throw CommandFailure(error.path1().string() + ": " + error.code().message() +
                         ". Check the folder's permissions, then run `kadrel bridge uninstall` again.");
  }
  const auto report = [](ChromeBridgeInstallation::Removed found, const fs::path& target, std::string_view what) {
    const std::string shown = printable(target.string());
    switch (found) {
      case ChromeBridgeInstallation::Removed::nothing: std::cout << "No " << what << " at " << shown << ".\n"; break;
      case ChromeBridgeInstallation::Removed::item: std::cout << "Removed the " << what << ' ' << shown << ".\n"; break;
      case ChromeBridgeInstallation::Removed::link:
        std::cout << "Removed the symbolic link " << shown << " in place of the " << what
                  << "; what it pointed to was left alone.\n";
        break;
    }
  };
  report(removed.hostManifest, bridge.hostManifestFile(), "host manifest");
  report(removed.extension, bridge.extensionFolder(), "Chrome extension folder");
}

}  // namespace

void addBridgeCommands(CLI::App& app) {
  CLI::App* bridge = app.add_subcommand("bridge", "Install, check or remove Chrome support for this user");
  bridge->require_subcommand(1);

  auto options = std::make_shared<BridgeOptions>();
  const std::string installedApplication = ChromeBridgeInstallation::installedApplication().string();
  const std::string bundleHelp = "The Kadrel.app to install from (default: " + installedApplication + ")";

  CLI::App* installCommand = bridge->add_subcommand("install", "Install or replace Chrome support");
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
      bridge->add_subcommand("uninstall", "Remove the host manifest and the installed extension");
  uninstallCommand->callback([] { uninstall(); });
}

}  // namespace kadrel::cli
