#include "kadrel/ChromeBridgeInstallation.hpp"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "installation/ExtensionVerification.hpp"
#include "json/Writer.hpp"
#include "kadrel/InstallationError.hpp"
#include "kadrel/Uuid.hpp"
#include "platform/ChildProcess.hpp"
#include "platform/FileSystem.hpp"
#include "platform/PropertyList.hpp"
#include "text/Text.hpp"

namespace kadrel {
namespace {

// The path every later step uses: absolute, without "." or ".." components
// or a final separator. The link check examines the standardized path, so the
// installation must go exactly there: "app/link/../Kadrel.app" would
// otherwise pass the check on paper and still travel through the link.
std::filesystem::path standardized(const std::filesystem::path& original) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(original, ignored);
  if (absolute.empty()) absolute = original;
  std::filesystem::path normal = absolute.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

using ExtensionVerification::rejectSymbolicLinks;
using ExtensionVerification::validateExtension;
using std::filesystem::path;

[[noreturn]] void fail(InstallationError::Code code) { throw InstallationError(code); }

path hostExecutable(const path& application) { return application / "Contents" / "MacOS" / "KadrelChromeHost"; }

using Browser = ChromeBridgeInstallation::Browser;

#if !defined(__APPLE__)
// The folder an environment variable names, when it names an absolute one.
std::optional<path> absoluteFolder(const ChromeBridgeInstallation::Environment& environment, const char* variable) {
  const char* value = environment(variable);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return path(value);
}
#endif

std::vector<Browser> browsersFor(const path& home, const ChromeBridgeInstallation::Environment& environment) {
#if defined(__APPLE__)
  (void)environment;
  return {{"Google Chrome", files::applicationSupportDirectory(home) / "Google" / "Chrome"}};
#else
  const path config = absoluteFolder(environment, "XDG_CONFIG_HOME").value_or(home / ".config");
  // Google Chrome and Chromium let this one move their folders alone.
  const path chromeConfig = absoluteFolder(environment, "CHROME_CONFIG_HOME").value_or(config);
  return {
      {"Google Chrome", chromeConfig / "google-chrome"},
      {"Chromium", chromeConfig / "chromium"},
      {"Microsoft Edge", config / "microsoft-edge"},
      {"Brave", config / "BraveSoftware" / "Brave-Browser"},
      {"Vivaldi", config / "vivaldi"},
  };
#endif
}

// Whether the bundle information file names this application.
bool namesThisBundle(const path& infoPlist) {
  std::string bytes;
  try {
    bytes = files::readFile(infoPlist);
  } catch (const std::system_error&) {
    return false;
  }
  const std::optional<std::string> identifier = platform::propertyListText(bytes, "CFBundleIdentifier");
  return identifier && text::equal(*identifier, BuildSettings::bundleIdentifier);
}

// The type of the item at `item`, not following a final link; nothing when
// there is none or it cannot be examined.
std::optional<files::FileType> readableType(const path& item) {
  try {
    if (const std::optional<files::Attributes> found = files::attributes(item)) return found->type;
  } catch (const std::filesystem::filesystem_error&) {
  }
  return std::nullopt;
}

// Opens one of the installation's folders from the root down (creating what
// is missing, 0700, when `create` is set) through descriptors that never
// follow a link: a folder swapped for a link at any moment, before or after
// the link checks, is refused with the link message instead of being written
// through.
files::Directory installationFolder(const path& folder, bool create = true) {
  try {
    return create ? files::Directory::create(folder, files::kPrivateFolderMode) : files::Directory::open(folder);
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code() == std::errc::too_many_symbolic_link_levels) fail(InstallationError::linkedPath);
    throw;
  }
}

// Whether `name` is `prefix`, a canonical UUID and `suffix`: the names of an
// installation's staging folder and temporary manifest.
bool isGeneratedName(std::string_view name, std::string_view prefix, std::string_view suffix) {
  constexpr std::size_t kUuidLength = 36;
  return name.size() == prefix.size() + kUuidLength + suffix.size() && name.starts_with(prefix) &&
         name.ends_with(suffix) && Uuid::parse(name.substr(prefix.size(), kUuidLength)).has_value();
}

constexpr std::string_view kStagingPrefix = ".ChromeExtension-";
// How long an installation waits for another one to finish: far longer than
// one takes, short enough that one stuck for good is reported.
constexpr std::chrono::milliseconds kInstallationPatience{30'000};
std::string temporaryManifestPrefix() { return "." + std::string(BuildSettings::bundleIdentifier) + "-"; }
constexpr std::string_view kManifestSuffix = ".json";

// Removes the staging folders and temporary manifests of installations that
// were killed before their own clean-up. Only while holding the
// installation lock: a running installation's would go too.
void removeKilledInstallations(const files::Directory& extensionParent,
                               const std::vector<files::Directory>& manifestFolders) {
  for (const std::string& name : files::entryNames(extensionParent)) {
    if (isGeneratedName(name, kStagingPrefix, "")) files::removeAllIgnoringErrors(extensionParent, name);
  }
  for (const files::Directory& manifests : manifestFolders) {
    for (const std::string& name : files::entryNames(manifests)) {
      if (isGeneratedName(name, temporaryManifestPrefix(), kManifestSuffix)) {
        files::removeAllIgnoringErrors(manifests, name);
      }
    }
  }
}

// Refuses the copied extension when it holds a symbolic link (the copy keeps
// links as links). Its permissions need no tightening: the copy made every
// folder 0700 and every file 0600 from birth.
void refuseLinkedFiles(const files::Directory& staging) {
  std::vector<files::Entry> entries;
  try {
    entries = files::listRecursively(staging);
  } catch (const std::filesystem::filesystem_error&) {
    fail(InstallationError::unreadableSupportFiles);
  }
  for (const files::Entry& entry : entries) {
    if (entry.type == files::FileType::symbolicLink) fail(InstallationError::linkedSupportFile);
  }
}

// Deletes the staging folder when the installation ends however it ends; a
// failure to delete is ignored, so it never hides the installation's own
// outcome.
class StagingFolder {
 public:
  StagingFolder(const files::Directory& parent, std::string name) : parent_(parent), name_(std::move(name)) {}
  ~StagingFolder() { files::removeAllIgnoringErrors(parent_, name_); }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::string& name() const { return name_; }

 private:
  const files::Directory& parent_;
  std::string name_;
};

// Puts the verified staging folder at `installed` in one rename. An existing
// extension is swapped out, so the staging name then holds it for deletion.
void putInPlace(const files::Directory& parent, const std::string& staging, const std::string& installed) {
  if (files::attributes(parent, installed)) {
    files::exchange(parent, staging, installed);
    return;
  }
  try {
    files::moveItem(parent, staging, installed);
  } catch (const std::filesystem::filesystem_error& error) {
    // Something was put there since the look above: replace it the same way.
    if (error.code() != std::errc::file_exists) throw;
    files::exchange(parent, staging, installed);
  }
}

// The bundle whose host executable the manifest file names, when it is a
// host manifest of ours: no link, small, named after this bundle identifier.
std::optional<path> bundleNamedBy(const path& manifestFile) {
  // Far above the few hundred bytes the installer writes.
  constexpr std::uintmax_t kLargestManifest = 64 << 10;
  try {
    rejectSymbolicLinks(manifestFile);
    const HostManifest manifest = fromJson<HostManifest>(files::readFileNoFollow(manifestFile, kLargestManifest));
    const path host(manifest.path);
    const path application = host.parent_path().parent_path().parent_path();
    if (manifest.name != BuildSettings::bundleIdentifier || !host.is_absolute() || host != host.lexically_normal() ||
        host != hostExecutable(application)) {
      return std::nullopt;
    }
    return application;
  } catch (...) {
    return std::nullopt;
  }
}

// Removes the installed file or folder `item` through its folder held open;
// a regular file only when `ours` accepts it.
ChromeBridgeInstallation::Removed removeInstalled(const path& item,
                                                  const std::function<bool(const path&)>& ours = nullptr) {
  using Removed = ChromeBridgeInstallation::Removed;
  std::optional<files::Directory> folder;
  try {
    folder.emplace(installationFolder(item.parent_path(), false));
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory) return Removed::nothing;
    throw;
  }
  const std::string name = item.filename();
  const std::optional<files::Attributes> found = files::attributes(*folder, name);
  if (!found) return Removed::nothing;
  const bool link = found->type == files::FileType::symbolicLink;
  if (!link && ours && !ours(item)) return Removed::foreign;
  if (!files::removeAll(*folder, name)) return Removed::nothing;
  return link ? Removed::link : Removed::item;
}

}  // namespace

std::vector<Browser> ChromeBridgeInstallation::browsersOf(const path& home, const Environment& environment) {
  std::vector<Browser> browsers = browsersFor(home, environment);
  for (Browser& browser : browsers) browser.userFolder = standardized(browser.userFolder);
  return browsers;
}

std::vector<Browser> ChromeBridgeInstallation::browsersOf(const path& home) {
  return browsersOf(home, [](const char* variable) { return std::getenv(variable); });
}

ChromeBridgeInstallation::Uninstallation ChromeBridgeInstallation::uninstall() const {
  Uninstallation removed;
  for (const Browser& browser : browsers_) {
    removed.hostManifests.push_back(removeInstalled(
        hostManifestFile(browser), [](const path& manifest) { return bundleNamedBy(manifest).has_value(); }));
  }
  removed.extension = removeInstalled(extensionFolder());
  return removed;
}

path ChromeBridgeInstallation::installedApplication() { return "/Applications/Kadrel.app"; }

void ChromeBridgeInstallation::verifyCodeSignature(const path& application) {
  const std::string arguments[] = {"--verify", "--strict", application.string()};
  if (!platform::runDiscardingOutput(path(BuildSettings::codeSignatureTool), arguments).succeeded()) {
    fail(InstallationError::unverifiedApplication);
  }
}

ChromeBridgeInstallation::ChromeBridgeInstallation()
    : ChromeBridgeInstallation(installedApplication(), files::homeDirectory()) {}

ChromeBridgeInstallation::ChromeBridgeInstallation(const path& application, const path& home,
                                                   SignatureCheck verifySignature)
    : ChromeBridgeInstallation(application, home, std::move(verifySignature), browsersOf(home)) {}

ChromeBridgeInstallation::ChromeBridgeInstallation(const path& application, const path& home,
                                                   SignatureCheck verifySignature, std::vector<Browser> browsers)
    : application_(standardized(application)),
      home_(standardized(home)),
      verifySignature_(std::move(verifySignature)),
      browsers_(std::move(browsers)) {
  for (Browser& browser : browsers_) browser.userFolder = standardized(browser.userFolder);
}

path ChromeBridgeInstallation::extensionFolder() const {
  return files::applicationSupportDirectory(home_) / "Kadrel" / "ChromeExtension";
}

path ChromeBridgeInstallation::hostManifestFile(const Browser& browser) {
  return browser.userFolder / "NativeMessagingHosts" / (std::string(BuildSettings::bundleIdentifier) + ".json");
}

HostManifest ChromeBridgeInstallation::hostManifest() const {
  return HostManifest{std::string(BuildSettings::bundleIdentifier),
                      "Kadrel local Chrome bridge",
                      hostExecutable(application_).string(),
                      "stdio",
                      {"chrome-extension://" + std::string(extensionID) + "/"}};
}

void ChromeBridgeInstallation::install() const {
  // Check everything before changing anything.
  rejectSymbolicLinks(application_);
  if (!namesThisBundle(application_ / "Contents" / "Info.plist")) fail(InstallationError::misplacedApplication);
  const path host = hostExecutable(application_);
  // An executable regular file itself, not a link to one.
  if (!files::isExecutableFile(host) || readableType(host) != files::FileType::regular) {
    fail(InstallationError::misplacedApplication);
  }
  rejectSymbolicLinks(host);
  const path shipped = application_ / "Contents" / "Resources" / "ChromeExtension";
  validateExtension(shipped);
  verifySignature_(application_);

  // A link on the way to any browser's folder is refused, present or not:
  // the browser may make its folder there later.
  std::vector<path> manifestFiles;
  for (const Browser& browser : browsers_) {
    rejectSymbolicLinks(browser.userFolder);
    if (readableType(browser.userFolder) == files::FileType::directory) {
      manifestFiles.push_back(hostManifestFile(browser));
    }
  }
  if (manifestFiles.empty()) fail(InstallationError::missingChromeProfile);
  const path installed = extensionFolder();
  rejectSymbolicLinks(installed);
  for (const path& manifestFile : manifestFiles) rejectSymbolicLinks(manifestFile);

  // From here on every change happens relative to folders held open, so
  // that none of it can be led elsewhere by a link swapped in after the
  // checks above.
  const files::Directory extensionParent = installationFolder(installed.parent_path());
  files::setPermissions(extensionParent, files::kPrivateFolderMode);
  std::vector<files::Directory> manifestFolders;
  for (const path& manifestFile : manifestFiles) {
    manifestFolders.push_back(installationFolder(manifestFile.parent_path()));
  }
  // One installation at a time from here, so that whatever is left of
  // another one was left by one that was killed.
  extensionParent.lockExclusively(kInstallationPatience);
  removeKilledInstallations(extensionParent, manifestFolders);

  // Build the new extension beside the installed one.
  const StagingFolder staging(extensionParent, std::string(kStagingPrefix) + Uuid::random().text());
  files::copyRecursively(shipped, extensionParent, staging.name());
  {
    const files::Directory copy = extensionParent.child(staging.name());
    refuseLinkedFiles(copy);
    validateExtension(copy);
  }
  const std::string manifest = json::prettySorted(toJson(hostManifest()));

  putInPlace(extensionParent, staging.name(), installed.filename());

  // Every new manifest is written before any replaces its predecessor, so a
  // failure to write one leaves every browser with its previous manifest.
  // Removed, if never renamed, before the staging folder.
  std::deque<files::Replacement> registrations;
  try {
    for (const files::Directory& manifests : manifestFolders) {
      registrations.emplace_back(manifests,
                                 temporaryManifestPrefix() + Uuid::random().text() + std::string(kManifestSuffix),
                                 manifest, files::kPrivateFileMode);
    }
  } catch (const std::system_error&) {
    fail(InstallationError::registrationFailed);
  }
  for (std::size_t index = 0; index < registrations.size(); ++index) {
    registrations[index].replace(manifestFiles[index].filename().native());
  }
}

std::optional<path> ChromeBridgeInstallation::registeredApplication(const Browser& browser) noexcept {
  return bundleNamedBy(hostManifestFile(browser));
}

std::optional<path> ChromeBridgeInstallation::registeredApplication() const noexcept {
  for (const Browser& browser : browsers_) {
    if (std::optional<path> application = registeredApplication(browser)) return application;
  }
  return std::nullopt;
}

bool ChromeBridgeInstallation::isInstalled() const noexcept {
  try {
    validateExtension(extensionFolder());
    bool present = false;
    for (const Browser& browser : browsers_) {
      if (readableType(browser.userFolder) != files::FileType::directory) continue;
      present = true;
      const path manifestFile = hostManifestFile(browser);
      rejectSymbolicLinks(manifestFile);
      if (fromJson<HostManifest>(files::readFile(manifestFile)) != hostManifest()) return false;
    }
    return present && files::isExecutableFile(hostExecutable(application_));
  } catch (...) {
    return false;
  }
}

}  // namespace kadrel
