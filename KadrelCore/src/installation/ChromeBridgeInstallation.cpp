#include "kadrel/ChromeBridgeInstallation.hpp"

#include <optional>
#include <string>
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

path applicationSupport(const path& home) { return home / "Library" / "Application Support"; }
path hostExecutable(const path& application) { return application / "Contents" / "MacOS" / "KadrelChromeHost"; }
path chromeFolder(const path& home) { return applicationSupport(home) / "Google" / "Chrome"; }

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

// Makes the copied extension private to the user (folders 0700, files 0600)
// and refuses it when it holds a symbolic link. Entries changed before a
// failure stay changed.
void makePrivate(const path& folder) {
  files::setPermissions(folder, files::kPrivateFolderMode);
  std::vector<path> entries;
  try {
    entries = files::listRecursively(folder);
  } catch (const std::filesystem::filesystem_error&) {
    fail(InstallationError::unreadableSupportFiles);
  }
  for (const path& entry : entries) {
    const files::Attributes attributes = files::requiredAttributes(entry);
    if (attributes.type == files::FileType::symbolicLink) fail(InstallationError::linkedSupportFile);
    files::setPermissions(
        entry, attributes.type == files::FileType::directory ? files::kPrivateFolderMode : files::kPrivateFileMode);
  }
}

// Deletes, when the installation ends however it ends, the temporary manifest
// and then the staging folder; failures to delete are ignored, so they never
// hide the installation's own outcome.
class Leftovers {
 public:
  Leftovers() = default;
  ~Leftovers() {
    if (manifest_) files::removeAllIgnoringErrors(*manifest_);
    if (staging_) files::removeAllIgnoringErrors(*staging_);
  }
  Leftovers(const Leftovers&) = delete;
  Leftovers& operator=(const Leftovers&) = delete;

  void staging(path folder) { staging_ = std::move(folder); }
  void manifest(path file) { manifest_ = std::move(file); }

 private:
  std::optional<path> staging_;
  std::optional<path> manifest_;
};

// Puts the verified staging folder at `installed` in one rename. An existing
// extension is swapped out, so the staging path then holds it for deletion.
void putInPlace(const path& staging, const path& installed) {
  if (files::attributes(installed)) {
    files::exchange(staging, installed);
    return;
  }
  try {
    files::moveItem(staging, installed);
  } catch (const std::filesystem::filesystem_error& error) {
    // Another installation put its extension there since the look above:
    // replace it the same way, so that the last one to rename wins.
    if (error.code() != std::errc::file_exists) throw;
    files::exchange(staging, installed);
  }
}

}  // namespace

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
    : application_(standardized(application)),
      home_(standardized(home)),
      verifySignature_(std::move(verifySignature)) {}

path ChromeBridgeInstallation::extensionFolder() const {
  return applicationSupport(home_) / "Kadrel" / "ChromeExtension";
}

path ChromeBridgeInstallation::hostManifestFile() const {
  return chromeFolder(home_) / "NativeMessagingHosts" / (std::string(BuildSettings::bundleIdentifier) + ".json");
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

  const path chrome = chromeFolder(home_);
  rejectSymbolicLinks(chrome);
  if (readableType(chrome) != files::FileType::directory) fail(InstallationError::missingChromeProfile);
  const path installed = extensionFolder();
  const path manifestFile = hostManifestFile();
  rejectSymbolicLinks(installed);
  rejectSymbolicLinks(manifestFile);

  const path parent = installed.parent_path();
  const path manifestFolder = manifestFile.parent_path();
  files::createDirectories(parent, files::kPrivateFolderMode);
  files::setPermissions(parent, files::kPrivateFolderMode);
  files::createDirectories(manifestFolder, files::kPrivateFolderMode);

  // Build the new extension beside the installed one, under a name no other
  // installation uses.
  Leftovers leftovers;
  const path staging = parent / (".ChromeExtension-" + Uuid::random().text());
  leftovers.staging(staging);
  files::copyRecursively(shipped, staging);
  makePrivate(staging);
  validateExtension(staging);
  const std::string manifest = json::prettySorted(toJson(hostManifest()));

  putInPlace(staging, installed);

  const path temporary =
      manifestFolder / ("." + std::string(BuildSettings::bundleIdentifier) + "-" + Uuid::random().text() + ".json");
  leftovers.manifest(temporary);
  try {
    files::createFile(temporary, manifest, files::kPrivateFileMode);
  } catch (const std::system_error&) {
    fail(InstallationError::registrationFailed);
  }
  files::rename(temporary, manifestFile);
}

bool ChromeBridgeInstallation::isInstalled() const noexcept {
  try {
    validateExtension(extensionFolder());
    const path manifestFile = hostManifestFile();
    rejectSymbolicLinks(manifestFile);
    if (fromJson<HostManifest>(files::readFile(manifestFile)) != hostManifest()) return false;
    return files::isExecutableFile(hostExecutable(application_));
  } catch (...) {
    return false;
  }
}

}  // namespace kadrel
