// kadrel config check: reads the settings file as kadrel-desktop reads it
// at start, and says whether it would start with it. Nothing else runs.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/Commands.hpp"
#include "cli/Text.hpp"
#include "common/DesktopPaths.hpp"
#include "settings/SettingsFile.hpp"

namespace kadrel::cli {

void addConfigCommands(CLI::App& app) {
  CLI::App* config = app.add_subcommand("config", "Check the settings file of kadrel-desktop");
  config->require_subcommand(1);
  // Held by shared_ptr because the callback runs after this function returns. CLI11 fills the
  // optional only when --file is given.
  auto file = std::make_shared<std::optional<std::filesystem::path>>();
  CLI::App* check = config->add_subcommand(
      "check",
      "Read the settings file as kadrel-desktop does; exits 1 with the file's line and problem when it is bad");
  check->add_option("--file", *file, "The settings file (default: $XDG_CONFIG_HOME/kadrel/config.toml)");
  check->callback([file] {
    const std::filesystem::path path = file->value_or(desktop::paths::settingsFile());
    try {
      // A bad file ends the command with the reader's own message and exit 1.
      desktop::SettingsFile::read(path);
    } catch (const desktop::SettingsError& error) {
      throw CommandFailure(error.what());
    }
    std::error_code ignored;
    // Reached only when reading raised no SettingsError. An absent file then stands for the
    // defaults, and an error while checking it reads as absent.
    if (!std::filesystem::exists(path, ignored)) {
      std::cout << "No settings file at " << printable(path.string()) << "; kadrel-desktop uses the defaults.\n";
    } else {
      std::cout << printable(path.string()) << " is good; kadrel-desktop would start with it.\n";
    }
  });
}

}  // namespace kadrel::cli
