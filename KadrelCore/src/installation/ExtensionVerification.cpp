#include "installation/ExtensionVerification.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

#include "json/Reader.hpp"
#include "kadrel/BuildSettings.hpp"
#include "kadrel/FileError.hpp"
#include "kadrel/InstallationError.hpp"
#include "platform/Base64.hpp"
#include "platform/FileSystem.hpp"
#include "platform/Sha256.hpp"
#include "text/Text.hpp"

namespace kadrel::ExtensionVerification {
namespace {

[[noreturn]] void fail(InstallationError::Code code) { throw InstallationError(code); }

// The member `key` of `object` when it is present and of the wanted kind.
template <class T>
bool member(json::Object object, std::string_view key, T& out) {
  return object.at_key(key).get(out) == simdjson::SUCCESS;
}

// Whether any object in `value` names a member twice. Our reader takes the
// first of two "key" members while a browser may take the last and derive
// another identifier, so such a manifest cannot be verified at all.
bool repeatsMember(json::Element value) {
  json::Object object;
  json::Array array;
  if (value.get(object) == simdjson::SUCCESS) {
    std::vector<std::string_view> names;
    for (const auto member : object) {
      if (repeatsMember(member.value)) return true;
      names.push_back(member.key);
    }
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
  }
  if (value.get(array) == simdjson::SUCCESS) {
    for (const json::Element item : array) {
      if (repeatsMember(item)) return true;
    }
  }
  return false;
}

}  // namespace

void rejectSymbolicLinks(const std::filesystem::path& to) {
  const std::filesystem::path standardized = std::filesystem::absolute(to).lexically_normal();
  std::filesystem::path prefix = standardized.root_path();
  for (const std::filesystem::path& component : standardized.relative_path()) {
    if (component.empty()) continue;  // the trailing separator of a folder path
    prefix /= component;
    std::optional<files::Attributes> found;
    try {
      found = files::attributes(prefix);
    } catch (const std::filesystem::filesystem_error&) {
      continue;
    }
    if (found && found->type == files::FileType::symbolicLink) fail(InstallationError::linkedPath);
  }
}

std::string derivedExtensionID(std::span<const std::uint8_t> key) {
  const platform::Sha256Digest digest = platform::sha256(key);
  std::string identifier;
  identifier.reserve(32);
  for (std::size_t i = 0; i < 16; ++i) {
    identifier.push_back(static_cast<char>('a' + (digest[i] >> 4)));
    identifier.push_back(static_cast<char>('a' + (digest[i] & 0x0F)));
  }
  return identifier;
}

void validateManifest(std::string_view identifier, std::string_view manifestJson) {
  const json::Document document(manifestJson);
  json::Object manifest;
  if (document.root().get(manifest) != simdjson::SUCCESS) fail(InstallationError::unverifiedExtension);
  if (repeatsMember(document.root())) fail(InstallationError::unverifiedExtension);
  if (!text::equal(identifier, BuildSettings::extensionIdentifier)) fail(InstallationError::unverifiedExtension);

  std::string_view encodedKey;
  if (!member(manifest, "key", encodedKey)) fail(InstallationError::unverifiedExtension);
  const auto key = platform::decodeBase64(encodedKey);
  if (!key) fail(InstallationError::unverifiedExtension);

  // Any JSON number equal to 3: 3 and 3.0 pass, "3" does not.
  double version = 0;
  if (!member(manifest, "manifest_version", version) || version != 3.0) fail(InstallationError::unverifiedExtension);

  json::Object background;
  std::string_view serviceWorker;
  if (!member(manifest, "background", background) || !member(background, "service_worker", serviceWorker) ||
      !text::equal(serviceWorker, "worker.js")) {
    fail(InstallationError::unverifiedExtension);
  }

  if (derivedExtensionID(*key) != BuildSettings::extensionIdentifier) {
    fail(InstallationError::unverifiedExtensionIdentity);
  }
}

namespace {

// The identifier file's text, refused when it is no UTF-8 text.
std::string_view identifierText(const std::string& file, const std::filesystem::path& path) {
  if (!text::isValidUtf8(file)) {
    throw std::system_error(FileError::fileReadInapplicableStringEncoding, path.string());
  }
  return text::trimmingWhitespace(file);
}

// A required file must be there as a regular file. A missing one is not
// reported as a regular file, like a folder or a device in its place.
void requireRegularFile(const std::optional<files::Attributes>& found) {
  if (!found || found->type != files::FileType::regular) fail(InstallationError::missingSupportFiles);
}

}  // namespace

void validateExtension(const std::filesystem::path& at) {
  rejectSymbolicLinks(at);

  const std::string identifierFile = files::readFile(at / "extension-id.txt");
  const std::string manifest = files::readFile(at / "manifest.json");
  validateManifest(identifierText(identifierFile, at / "extension-id.txt"), manifest);

  for (const std::string_view name : requiredFiles) {
    const std::filesystem::path file = at / name;
    rejectSymbolicLinks(file);
    requireRegularFile(files::attributes(file));
  }
}

void validateExtension(const files::Directory& folder) {
  std::string identifierFile;
  std::string manifest;
  try {
    identifierFile = files::readFile(folder, "extension-id.txt");
    manifest = files::readFile(folder, "manifest.json");
  } catch (const std::filesystem::filesystem_error& error) {
    if (error.code() == std::errc::too_many_symbolic_link_levels) fail(InstallationError::linkedPath);
    throw;
  }
  validateManifest(identifierText(identifierFile, folder.path() / "extension-id.txt"), manifest);

  for (const std::string_view name : requiredFiles) {
    const std::optional<files::Attributes> found = files::attributes(folder, name);
    if (found && found->type == files::FileType::symbolicLink) fail(InstallationError::linkedPath);
    requireRegularFile(found);
  }
}

}  // namespace kadrel::ExtensionVerification
