#include "common/DesktopPaths.hpp"

#include <kadrel/LocalSocket.hpp>

namespace kadrel::desktop::paths {
namespace {

// An X display name is [protocol/][host]:number[.screen]. The local forms
// (":0", ":0.0", "unix:0", "unix/:0", "local/:0") name one display and so one
// folder, whatever the protocol and screen; any other host part is kept, and
// characters outside a small safe set become '_'.
std::string displayFolderName(std::string_view display) {
  if (const std::size_t slash = display.find('/'); slash != std::string_view::npos) display.remove_prefix(slash + 1);
  std::string_view host;
  if (const std::size_t colon = display.rfind(':'); colon != std::string_view::npos) {
    host = display.substr(0, colon);
    display.remove_prefix(colon + 1);
  }
  if (host == "unix") host = {};
  if (const std::size_t dot = display.find('.'); dot != std::string_view::npos) display = display.substr(0, dot);
  std::string name;
  for (const char c : host.empty() ? std::string(display) : std::string(host) + ':' + std::string(display)) {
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
