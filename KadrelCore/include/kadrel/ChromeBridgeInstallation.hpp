#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "kadrel/BuildSettings.hpp"
#include "kadrel/HostManifest.hpp"

namespace kadrel {

// Registers the browser bridge for one user: copies the browser extension
// shipped inside the application bundle into the user's Library and writes
// the native-messaging host manifest that tells Google Chrome where the host
// executable is and which extension may start it.
//
// Nothing on the way is trusted: a symbolic link on any path involved is
// refused, the bundle's identity and code signature are checked, the
// extension is verified in the bundle and again after copying, and the
// extension folder and the manifest are each replaced by one atomic rename,
// so Chrome never sees half of either. Everything runs synchronously on the
// caller's thread.
//
// Paths (A = application, S = the Application Support folder of the home:
// H/Library/Application Support on macOS, the XDG data home elsewhere,
// normally H/.local/share):
//   A/Contents/Info.plist                         bundle information file
//   A/Contents/MacOS/KadrelChromeHost             host executable
//   A/Contents/Resources/ChromeExtension          shipped extension
//   S/Kadrel/ChromeExtension                      installed extension
//   S/Google/Chrome/NativeMessagingHosts/<bundle identifier>.json
//                                                 host manifest
class ChromeBridgeInstallation {
 public:
  // Verifies an application bundle's code signature; throws when it does not.
  using SignatureCheck = std::function<void(const std::filesystem::path& application)>;

  // What uninstall() found in one of the two places an installation writes.
  enum class Removed {
    nothing,  // nothing was there
    item,     // the file or folder was removed, a folder with everything in it
    link,     // a symbolic link stood there; the link alone was removed
  };

  // What uninstall() did, place by place.
  struct Uninstallation {
    Removed hostManifest = Removed::nothing;
    Removed extension = Removed::nothing;

    friend bool operator==(const Uninstallation&, const Uninstallation&) = default;
  };

  // The identifier of the browser extension (32 letters a to p).
  static constexpr std::string_view extensionID = BuildSettings::extensionIdentifier;

  // Where the application is installed: "/Applications/Kadrel.app".
  static std::filesystem::path installedApplication();

  // Removes Chrome support for the user whose home folder is `home`: the host
  // manifest first, so that Chrome stops starting the host, then the
  // installed extension. The folders holding them stay, and no bundle is
  // needed. Nothing is removed through a link: each is removed through its
  // folder held open, a link in an item's place is removed as a link (what it
  // points to is left alone), and links inside the extension are removed the
  // same way. A link on the way to either folder fails with
  // InstallationError(linkedPath); any other failure with the file system's
  // error. The first failure ends the removal, leaving what was removed
  // before it removed, so a second run finishes the work.
  static Uninstallation uninstall(const std::filesystem::path& home);

  // Runs the code-signature tool as `tool --verify --strict <application>`
  // with its output discarded. An exit status other than 0 throws
  // InstallationError(unverifiedApplication); a tool that cannot be started
  // throws the operating system's error (std::system_error).
  static void verifyCodeSignature(const std::filesystem::path& application);

  // The installed application, the current user's home folder and the
  // code-signature tool.
  ChromeBridgeInstallation();
  ChromeBridgeInstallation(const std::filesystem::path& application, const std::filesystem::path& home,
                           SignatureCheck verifySignature = &verifyCodeSignature);

  const std::filesystem::path& application() const { return application_; }
  const std::filesystem::path& home() const { return home_; }
  const SignatureCheck& verifySignature() const { return verifySignature_; }

  // Installs or replaces Chrome support. Fails with InstallationError, or
  // with the error of the file system, the signature check or the operating
  // system. No staging folder or temporary manifest is left behind either way.
  // A failure after the extension has been put in place leaves the new
  // extension with the previous manifest.
  void install() const;

  // Whether a complete, current installation is present: the installed
  // extension verifies, and the host manifest is no link, reads as a
  // HostManifest equal to hostManifest() and names an executable host. The
  // code signature and the bundle information file are not consulted.
  bool isInstalled() const noexcept;

  // Where the extension is installed.
  std::filesystem::path extensionFolder() const;

  // Where the host manifest is written, in Google Chrome's user folder.
  std::filesystem::path hostManifestFile() const;

  // The application that the host manifest in this home registers: the
  // bundle whose host executable the manifest names, whichever bundle this
  // installation was made for. Absent when there is no manifest, it is a link
  // or cannot be read as a HostManifest, or it names anything but the host
  // executable of a bundle.
  std::optional<std::filesystem::path> registeredApplication() const noexcept;

  // The manifest an installation of `application` writes.
  HostManifest hostManifest() const;

 private:
  std::filesystem::path application_;
  std::filesystem::path home_;
  SignatureCheck verifySignature_;
};

}  // namespace kadrel
