/*
 * Works out where the desktop keeps its files. That covers the Kadrel folder with its Scenes and
 * stores, per-session instance folders holding the command and management sockets, and the state
 * and settings files. Most paths start from kadrelFolder, which takes LocalSocket's directory
 * unless that is missing and the folder from legacyKadrelFolder exists. The XDG variables and
 * KADREL_SOCKET_DIR count only when they hold absolute paths. The functions here cache nothing, so
 * each call reads the environment and file system again.
 */
#include "common/DesktopPaths.hpp"

#include <cstdlib>
#include <system_error>

#include <kadrel/LocalSocket.hpp>

#include "platform/FileSystem.hpp"

namespace kadrel::desktop::paths {
namespace {

// A session name as one folder name: nothing that could climb out of the
// Desktop folder or surprise a shell.
std::string folderName(std::string_view session) {
  // Each byte outside ASCII letters, digits and '-' becomes '_', one for one. Example: "work:1"
  // gives "work_1", ".." gives "__", and an empty session gives "default".
  std::string name;
  for (const char c : session) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    name += safe ? c : '_';
  }
  return name.empty() ? std::string("default") : name;
}

// The variable's value when it is an absolute path; anything else is
// ignored, as the XDG rules ask of their variables.
std::optional<std::filesystem::path> absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  // An unset, empty or relative value all give nullopt, because only a leading '/' passes.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

bool isFolder(const std::filesystem::path& path) {
  std::error_code ignored;
  // Any error while checking counts as not a folder.
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace

std::filesystem::path legacyKadrelFolder() {
#if defined(__APPLE__)
  return {};
#else
  // Outside Apple platforms this returns the Library path under the home folder. On Apple it is
  // empty, which kadrelFolder treats as having no alternative.
  return files::homeDirectory() / "Library" / "Application Support" / "Kadrel";
#endif
}

std::filesystem::path kadrelFolder() {
  std::filesystem::path current = LocalSocket::directory();
  // The alternative is taken only when the current folder is missing and the alternative exists.
  // Otherwise the current folder is returned, even when neither exists.
  if (const std::filesystem::path legacy = legacyKadrelFolder();
      !legacy.empty() && !isFolder(current) && isFolder(legacy)) {
    return legacy;
  }
  return current;
}

std::filesystem::path scenesFolder() { return kadrelFolder() / "Scenes"; }

std::filesystem::path storesFolder() { return kadrelFolder(); }

std::filesystem::path browserSocket() { return LocalSocket::path(); }

std::filesystem::path instanceFolder(std::string_view session) {
  // The order is: KADREL_SOCKET_DIR exactly as given, with no session name added; then
  // XDG_RUNTIME_DIR/kadrel/<session>; then the Kadrel folder's Desktop/<session>.
  if (std::optional<std::filesystem::path> chosen = chosenInstanceFolder()) return *chosen;
  if (std::optional<std::filesystem::path> runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
    return *runtime / "kadrel" / folderName(session);
  }
  return kadrelFolder() / "Desktop" / folderName(session);
}

std::optional<std::filesystem::path> chosenInstanceFolder() { return absoluteVariable("KADREL_SOCKET_DIR"); }

std::filesystem::path stateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // An unset, empty or relative XDG_STATE_HOME falls back to ~/.local/state/kadrel.
  if (state != nullptr && std::filesystem::path(state).is_absolute()) return std::filesystem::path(state) / "kadrel";
  return files::homeDirectory() / ".local" / "state" / "kadrel";
}

std::filesystem::path trustedParent(const std::filesystem::path& folder) {
  if (std::optional<std::filesystem::path> runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
    // A folder inside the runtime folder relates to it without "..". Example:
    // /run/user/1000/kadrel/x against /run/user/1000 gives "kadrel/x". A folder elsewhere starts
    // with "..", and paths that cannot be related give an empty result.
    const std::filesystem::path inside = folder.lexically_relative(*runtime);
    if (!inside.empty() && *inside.begin() != "..") return *runtime;
  }
  // Every other folder is measured against the parent of the Kadrel folder.
  return kadrelFolder().parent_path();
}

std::filesystem::path commandSocketIn(const std::filesystem::path& instance) { return instance / "commands.sock"; }

std::filesystem::path managementSocketIn(const std::filesystem::path& instance) { return instance / "manage.sock"; }

std::filesystem::path commandSocket(std::string_view session) { return commandSocketIn(instanceFolder(session)); }

std::filesystem::path managementSocket(std::string_view session) { return managementSocketIn(instanceFolder(session)); }

std::filesystem::path settingsFile() {
  // A relative or unset XDG_CONFIG_HOME falls back to ~/.config.
  const std::filesystem::path config = absoluteVariable("XDG_CONFIG_HOME").value_or(files::homeDirectory() / ".config");
  return config / "kadrel" / "config.toml";
}

}  // namespace kadrel::desktop::paths
