#include "common/DesktopPaths.hpp"

#include <cstdlib>

#include <kadrel/LocalSocket.hpp>

#include "platform/FileSystem.hpp"

namespace kadrel::desktop::paths {
namespace {

// A session name as one folder name: nothing that could climb out of the
// Desktop folder or surprise a shell.
std::string folderName(std::string_view session) {
  std::string name;
  for (const char c : session) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    name += safe ? c : '_';
  }
  return name.empty() ? std::string("default") : name;
}

}  // namespace

std::filesystem::path kadrelFolder() { return LocalSocket::directory(); }

std::filesystem::path scenesFolder() { return kadrelFolder() / "Scenes"; }

std::filesystem::path storesFolder() { return kadrelFolder(); }

std::filesystem::path instanceFolder(std::string_view session) {
  return kadrelFolder() / "Desktop" / folderName(session);
}

std::filesystem::path stateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && std::filesystem::path(state).is_absolute()) return std::filesystem::path(state) / "kadrel";
  return files::homeDirectory() / ".local" / "state" / "kadrel";
}

std::filesystem::path commandSocket(std::string_view session) { return instanceFolder(session) / "commands.sock"; }

std::filesystem::path managementSocket(std::string_view session) { return instanceFolder(session) / "manage.sock"; }

}  // namespace kadrel::desktop::paths
