/*
 * Maps each installation error code to the sentence shown to the user, saying what went wrong and
 * what to do before trying again.
 */
#include "kadrel/InstallationError.hpp"

namespace kadrel {

// Each case returns a string literal, so the pointer stays valid for the whole program and
// building it cannot throw.
const char* InstallationError::describe(Code code) noexcept {
  switch (code) {
    case misplacedApplication:
      return "Move Kadrel to Applications and open it there, then install Chrome support again.";
    case linkedPath:
      return "Chrome support found a linked folder or file. Use a regular Applications and Library folder, then try "
             "again.";
    case unverifiedApplication:
      return "Kadrel could not verify its installed app. Reinstall Kadrel in Applications, then try again.";
    case missingChromeProfile: return "Open Google Chrome once to create a profile, then install Chrome support again.";
    case registrationFailed:
      return "Chrome support could not be registered. Check your Library folder permissions, then try again.";
    case unreadableSupportFiles:
      return "Kadrel could not read its Chrome support files. Reinstall Kadrel, then try again.";
    case linkedSupportFile: return "Kadrel Chrome support contains a linked file. Reinstall Kadrel, then try again.";
    case unverifiedExtension: return "Kadrel could not verify its Chrome extension. Reinstall Kadrel, then try again.";
    case unverifiedExtensionIdentity:
      return "Kadrel could not verify its Chrome extension identity. Reinstall Kadrel, then try again.";
    case missingSupportFiles: return "Kadrel is missing Chrome support files. Reinstall Kadrel, then try again.";
  }
  // Reached only by a code value that matches none of the cases above; the user still gets a
  // generic instruction rather than nothing.
  return "Chrome support could not be installed. Reinstall Kadrel, then try again.";
}

}  // namespace kadrel
