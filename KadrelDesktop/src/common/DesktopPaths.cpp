#include "common/DesktopPaths.hpp"

#include <kadrel/LocalSocket.hpp>

namespace kadrel::desktop::paths {
namespace {

// ":0", ":0.0" and "unix:0" name the same local display; any other host
// part is kept, and characters outside a small safe set become '_'.
std::string displayFolderName(std::string_view display) {
  if (display.starts_with("unix:")) display.remove_prefix(4);
  if (display.starts_with(':')) display.remove_prefix(1);
  if (const std::size_t dot = display.rfind('.');
      dot != std::string_view::npos && display.find(':') == std::string_view::npos) {
    display = display.substr(0, dot);
  }
  std::string name;
  for (const char c : display) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    name += safe ? c : '_';
  }
  return name.empty() ? std::string("default") : name;
}

}  // namespace

std::filesystem::path kadrelFolder() { return LocalSocket::directory(); }

std::filesystem::path scenesFolder() { return kadrelFolder() / "Scenes"; }

std::filesystem::path storesFolder() { return kadrelFolder(); }

std::filesystem::path instanceFolder(std::string_view display) {
  return kadrelFolder() / "Desktop" / displayFolderName(display);
}

std::filesystem::path commandSocket(std::string_view display) { return instanceFolder(display) / "commands.sock"; }

std::filesystem::path managementSocket(std::string_view display) { return instanceFolder(display) / "manage.sock"; }

}  // namespace kadrel::desktop::paths
