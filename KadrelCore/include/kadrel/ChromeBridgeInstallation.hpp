#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kadrel/BuildSettings.hpp"
#include "kadrel/HostManifest.hpp"

namespace kadrel {

// Registers the browser bridge for one user: copies the browser extension
// shipped inside the application bundle into the user's Library and writes
// the native-messaging host manifest that tells each Chrome-family browser
// where the host executable is and which extension may start it.
//
// Nothing on the way is trusted: a symbolic link on any path involved is
// refused, the bundle's identity and code signature are checked, the
// extension is verified in the bundle and again after copying, and the
// extension folder and the manifest are each replaced by one atomic rename,
// so Chrome never sees half of either. Everything runs synchronously on the
// caller's thread.
//
// Paths (A = application, H = home, S = the Application Support folder of the
// home: H/Library/Application Support on macOS, the XDG data home elsewhere,
// normally H/.local/share; B = a browser's user folder):
//   A/Contents/Info.plist                         bundle information file
//   A/Contents/MacOS/KadrelChromeHost             host executable
//   A/Contents/Resources/ChromeExtension          shipped extension
//   S/Kadrel/ChromeExtension                      installed extension
//   B/NativeMessagingHosts/<bundle identifier>.json
//                                                 host manifest, one per browser present
class ChromeBridgeInstallation {
 public:
  // Verifies an application bundle's code signature; throws when it does not.
  using SignatureCheck = std::function<void(const std::filesystem::path& application)>;

  // A Chrome-family browser, which looks for host manifests in the
  // "NativeMessagingHosts" folder of its user folder. It is present when
  // that user folder exists: the browser makes it at its first start.
  struct Browser {
    std::string name;                  // as people know it: "Chromium"
    std::filesystem::path userFolder;  // where it keeps its profiles

    friend bool operator==(const Browser&, const Browser&) = default;
  };

  // Reads one environment variable: nullptr when it is not set.
  using Environment = std::function<const char*(const char* name)>;

  // What uninstall() found in one of the places an installation writes.
  enum class Removed {
    nothing,  // nothing was there
    item,     // the file or folder was removed, a folder with everything in it
    link,     // a symbolic link stood there; the link alone was removed
    foreign,  // a file that is no host manifest of a Kadrel bundle; left alone
  };

  // What uninstall() did, place by place.
  struct Uninstallation {
    std::vector<Removed> hostManifests;  // one for each of browsers(), in order
    Removed extension = Removed::nothing;

    friend bool operator==(const Uninstallation&, const Uninstallation&) = default;
  };

  // The identifier of the browser extension (32 letters a to p).
  static constexpr std::string_view extensionID = BuildSettings::extensionIdentifier;

  // Where the application is installed: "/Applications/Kadrel.app".
  static std::filesystem::path installedApplication();

  // The Chrome-family browsers of this platform, with their user folders
  // for the user whose home folder is `home`. On Linux: Google Chrome,
  // Chromium, Microsoft Edge, Brave and Vivaldi in the configuration folder,
  // $XDG_CONFIG_HOME or else home/.config, where Google Chrome and Chromium
  // take $CHROME_CONFIG_HOME first, as they do; a variable that is not an
  // absolute path is ignored. On macOS: Google Chrome in the Application
  // Support folder. Nothing is created or checked.
  static std::vector<Browser> browsersOf(const std::filesystem::path& home, const Environment& environment);
  // The same with the process's environment.
  static std::vector<Browser> browsersOf(const std::filesystem::path& home);

  // Runs the code-signature tool as `tool --verify --strict <application>`
  // with its output discarded. An exit status other than 0 throws
  // InstallationError(unverifiedApplication); a tool that cannot be started
  // throws the operating system's error (std::system_error).
  static void verifyCodeSignature(const std::filesystem::path& application);

  // The installed application, the current user's home folder, the
  // code-signature tool and the browsers of browsersOf(home).
  ChromeBridgeInstallation();
  ChromeBridgeInstallation(const std::filesystem::path& application, const std::filesystem::path& home,
                           SignatureCheck verifySignature = &verifyCodeSignature);
  ChromeBridgeInstallation(const std::filesystem::path& application, const std::filesystem::path& home,
                           SignatureCheck verifySignature, std::vector<Browser> browsers);

  const std::filesystem::path& application() const { return application_; }
  const std::filesystem::path& home() const { return home_; }
  const SignatureCheck& verifySignature() const { return verifySignature_; }
  const std::vector<Browser>& browsers() const { return browsers_; }

  // Installs or replaces Chrome support, with a host manifest for every
  // browser present. Every browser's user folder is checked for links before
  // anything changes; none present fails with
  // InstallationError(missingChromeProfile). Fails with InstallationError, or
  // with the error of the file system, the signature check or the operating
  // system. No staging folder or temporary manifest is left behind either way.
  // A failure after the extension has been put in place leaves the new
  // extension with the previous manifests; the new manifests are all written
  // before the first replaces its predecessor.
  void install() const;

  // Whether a complete, current installation is present: the installed
  // extension verifies, at least one browser is present, and for every
  // browser present the host manifest is no link and reads as a HostManifest
  // equal to hostManifest(), and the host is executable. The code signature
  // and the bundle information file are not consulted.
  bool isInstalled() const noexcept;

  // Removes Chrome support: first the host manifests, browser by browser, so
  // that no browser starts the host any more, then the installed extension.
  // A manifest goes only when it is a host manifest of a Kadrel bundle
  // (what registeredApplication() accepts); anything else is left alone. The
  // folders holding them stay, and no bundle is needed. Nothing is removed
  // through a link: each is removed through its folder held open, a link in
  // an item's place is removed as a link (what it points to is left alone),
  // and links inside the extension are removed the same way. A link on the
  // way to a folder fails with InstallationError(linkedPath); any other
  // failure with the file system's error. The first failure ends the
  // removal, leaving what was removed before it removed.
  Uninstallation uninstall() const;

  // Where the extension is installed.
  std::filesystem::path extensionFolder() const;

  // Where `browser` looks for the host manifest.
  static std::filesystem::path hostManifestFile(const Browser& browser);

  // The application that the host manifests in this home register: the
  // bundle whose host executable the manifest of the first browser that has
  // one names, whichever bundle this installation was made for. A manifest
  // that is a link, cannot be read as a HostManifest, or names anything but
  // the host executable of a bundle registers nothing.
  std::optional<std::filesystem::path> registeredApplication() const noexcept;

  // The same for one browser.
  static std::optional<std::filesystem::path> registeredApplication(const Browser& browser) noexcept;

  // The manifest an installation of `application` writes.
  HostManifest hostManifest() const;

 private:
  std::filesystem::path application_;
  std::filesystem::path home_;
  SignatureCheck verifySignature_;
  std::vector<Browser> browsers_;
};

}  // namespace kadrel
