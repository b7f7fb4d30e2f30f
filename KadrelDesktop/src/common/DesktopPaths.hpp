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

// The folder of one session's instance, named after the session's name
// (`Session::name`; characters outside a small safe set become '_', so
// "host:1" gives "host_1"); its lock file and sockets live there, so the
// application and the command line agree on them.
std::filesystem::path instanceFolder(std::string_view session);

// The application's state folder: "$XDG_STATE_HOME/kadrel" when that is set
// and absolute, else "~/.local/state/kadrel". It keeps what the application
// remembers between runs that is neither a scene nor a setting.
std::filesystem::path stateFolder();

// The local command socket and the management socket of that instance.
std::filesystem::path commandSocket(std::string_view session);
std::filesystem::path managementSocket(std::string_view session);

}  // namespace kadrel::desktop::paths
