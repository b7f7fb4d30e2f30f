#pragma once
// Where the desktop application keeps its files and sockets. Everything lies
// in the core's Kadrel folder (`LocalSocket::directory()`, private 0700), so
// the application, the command line and the browser host agree on it.
// Pure path arithmetic: nothing is created or checked here.

#include <filesystem>
#include <string>
#include <string_view>

namespace kadrel::desktop::paths {

// The core's Kadrel folder.
std::filesystem::path kadrelFolder();

// The application's scene store folder ("scenes.json", "scenes.backup.json").
std::filesystem::path scenesFolder();

// The base folder of the picture and wallpaper stores (they keep
// "WindowSnapshots" and "Wallpapers" inside it).
std::filesystem::path storesFolder();

// The folder of one X display's instance, named after the display (":0",
// "unix:0.0" and "unix/:0" give "0", "host:1" gives "host_1"); its lock file
// and sockets live there, so the application and the command line agree on
// them however the display is spelt.
std::filesystem::path instanceFolder(std::string_view display);

// The local command socket and the management socket of that instance.
std::filesystem::path commandSocket(std::string_view display);
std::filesystem::path managementSocket(std::string_view display);

}  // namespace kadrel::desktop::paths
