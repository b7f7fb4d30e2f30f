#pragma once
// The settings file, $XDG_CONFIG_HOME/kadrel/config.toml (paths::settingsFile):
//
//   restore-wait = 20              # seconds a restore waits for windows, 1 to 600
//   workspaces = "saved"           # or "current"
//   auto-save = true
//   pair-identical-windows = true
//   [shortcuts]                    # any of select-1 .. select-9, undo, strip
//   undo = "Super+Alt+Z"
//
// The file is optional; a key it leaves out keeps its default. Anything else
// (a syntax error, an unknown key, a value of the wrong type or out of range,
// a shortcut that is no key combination or one that two actions share) is an
// error, reported as one line naming the file, the line and the problem.

#include <filesystem>
#include <stdexcept>

#include "settings/Settings.hpp"

namespace kadrel::desktop {

// A settings file that cannot be used: what() is the one line for people,
// "<file>:<line>: <problem>" (no line when the file cannot be read).
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace SettingsFile {

// The largest settings file read; anything longer is refused.
inline constexpr std::uintmax_t maximumBytes = 1 << 20;

// The settings `file` holds, or the defaults when nothing is at `file`.
// Throws SettingsError.
Settings read(const std::filesystem::path& file);

}  // namespace SettingsFile

}  // namespace kadrel::desktop
