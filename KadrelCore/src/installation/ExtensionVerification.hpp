#pragma once

// The checks the bridge installer applies to files before it trusts them.
// Both read the file system only; neither changes anything on disk.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileSystem.hpp"

namespace kadrel::ExtensionVerification {

// The files an extension folder must hold as regular files, in the order they
// are checked.
inline constexpr std::array<std::string_view, 4> requiredFiles{"manifest.json", "extension-id.txt", "worker.js",
                                                               "engine.js"};

// Refuses a path that passes through a symbolic link: each prefix of `to`
// (after removing "." and ".." components) is examined without following its
// last component, and the first link found fails with
// InstallationError(linkedPath). Prefixes that cannot be examined (typically
// ones that do not exist yet) are skipped.
void rejectSymbolicLinks(const std::filesystem::path& to);

// Verifies that the folder `at` holds the system's own browser extension:
// no link on the way to it, an identifier file naming the extension
// identifier, a Manifest V3 manifest whose service worker is "worker.js" and
// whose key derives to the extension identifier, and each required file
// present as a regular file. Fails with the first problem found: an
// InstallationError, or the file system's or the JSON reader's own error.
void validateExtension(const std::filesystem::path& at);

// The same checks of a folder the caller holds open (see files::Directory),
// for a copy that must be checked where it was made: every file is read and
// examined relative to the folder, and a link in a required file's place
// fails with InstallationError(linkedPath).
void validateExtension(const files::Directory& folder);

// The checks on the contents of the identifier file (already trimmed) and the
// manifest, in the order validateExtension applies them.
void validateManifest(std::string_view identifier, std::string_view manifestJson);

// The identifier Google Chrome gives an extension whose public key is `key`:
// the first 16 bytes of the key's SHA-256 digest, each written as two letters
// "a" + high 4 bits, "a" + low 4 bits.
std::string derivedExtensionID(std::span<const std::uint8_t> key);

}  // namespace kadrel::ExtensionVerification
