#pragma once

#include <string_view>

#include "kadrel/ErrorWithCode.hpp"

namespace kadrel {

// The cases of InstallationError.
struct InstallationErrorCases {
  enum Code {
    // The bundle information file is missing, unreadable or names another
    // bundle, or the host executable is not an executable regular file.
    misplacedApplication,
    // A link check found a symbolic link on a path.
    linkedPath,
    // The code-signature tool did not verify the application.
    unverifiedApplication,
    // No Chrome-family browser has its user folder (a missing one, or one
    // that is not a folder).
    missingChromeProfile,
    // The new host manifest could not be created.
    registrationFailed,
    // The copied extension could not be enumerated.
    unreadableSupportFiles,
    // The copied extension contains a symbolic link.
    linkedSupportFile,
    // An extension's identifier file or manifest is not the expected one.
    unverifiedExtension,
    // An extension's key does not derive to the extension identifier.
    unverifiedExtensionIdentity,
    // A required extension file is not a regular file.
    missingSupportFiles,
  };
};

// Why installing Chrome support failed, as a message for the user that names
// the remedy. Errors of the file system, the JSON reader and the operating
// system reach the installer's caller unchanged instead.
class InstallationError : public ErrorWithCode<InstallationErrorCases> {
 public:
  explicit InstallationError(Code code) noexcept : ErrorWithCode(code, describe(code)) {}

  // The user-facing message: a whole sentence that names the remedy; what()
  // gives the same text.
  std::string_view errorDescription() const noexcept { return what(); }

 private:
  static const char* describe(Code code) noexcept;
};

}  // namespace kadrel
