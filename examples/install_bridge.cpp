// Installs Chrome support from an application bundle into a home folder and
// prints where the host manifest and the extension went.
//
//   install_bridge <home> [--bundle <Kadrel.app>] [--skip-signature-check]
//
// The bundle defaults to the one the build assembles. Google Chrome's user
// folder (<home>/Library/Application Support/Google/Chrome) must exist; to
// try the bridge with Chromium, start it with that folder as its
// --user-data-dir. --skip-signature-check is for systems without the
// code-signature tool, where the default check fails.

#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "kadrel/ChromeBridgeInstallation.hpp"
#include "kadrel/InstallationError.hpp"
#include "kadrel/Json.hpp"

namespace {

int usage() {
  std::cerr << "usage: install_bridge <home> [--bundle <Kadrel.app>] [--skip-signature-check]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path home;
  std::filesystem::path bundle = KADREL_BUNDLE_DIR;
  bool checkSignature = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--bundle" && i + 1 < argc) {
      bundle = argv[++i];
    } else if (argument == "--skip-signature-check") {
      checkSignature = false;
    } else if (!argument.starts_with("--") && home.empty()) {
      home = argument;
    } else {
      return usage();
    }
  }
  if (home.empty()) return usage();

  using kadrel::ChromeBridgeInstallation;
  const ChromeBridgeInstallation installation(
      std::filesystem::absolute(bundle), std::filesystem::absolute(home),
      checkSignature ? ChromeBridgeInstallation::SignatureCheck(&ChromeBridgeInstallation::verifyCodeSignature)
                     : [](const std::filesystem::path&) {});
  try {
    installation.install();
  } catch (const kadrel::InstallationError& error) {
    std::cerr << error.errorDescription() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "Chrome support could not be installed: " << error.what() << '\n';
    return 1;
  }
  std::cout << "manifest: " << installation.hostManifestFile().string() << '\n'
            << "extension: " << installation.extensionFolder().string() << '\n'
            << "installed: " << (installation.isInstalled() ? "yes" : "no") << '\n';
  return 0;
}
