#pragma once
// Where the desktop application keeps its files and sockets. The data lies in
// the core's Kadrel folder (`LocalSocket::directory()`, private 0700), so the
// application, the command line and the browser host agree on it; the
// instances' sockets lie in the session's runtime folder where there is one,
// and the settings in the user's configuration folder.
// Pure path arithmetic, read from the environment: nothing is created here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kadrel::desktop::paths {

// The core's Kadrel folder; on Linux, while only the folder of earlier
// versions exists (legacyKadrelFolder()), that one, so that nothing is lost
// before it is moved.
std::filesystem::path kadrelFolder();

// Where earlier versions kept the Kadrel folder on Linux:
// ~/Library/Application Support/Kadrel. Empty on macOS, where it never moved.
std::filesystem::path legacyKadrelFolder();

// The application's scene store folder ("scenes.json", "scenes.backup.json").
std::filesystem::path scenesFolder();

// The base folder of the picture and wallpaper stores (they keep
// "WindowSnapshots" and "Wallpapers" inside it).
std::filesystem::path storesFolder();

// Where browser hosts connect: the core's browser socket
// (`LocalSocket::path()`), the one place the host looks.
std::filesystem::path browserSocket();

// The folder of one session's instance: its lock file and sockets. It is
// $KADREL_SOCKET_DIR when that is set to an absolute path; otherwise a folder
// named after the session's name (`Session::name`; characters outside a small
// safe set become '_', so "host:1" gives "host_1") in $XDG_RUNTIME_DIR/kadrel
// when that variable is an absolute path, else in <Kadrel folder>/Desktop.
std::filesystem::path instanceFolder(std::string_view session);

// The application's state folder: "$XDG_STATE_HOME/kadrel" when that is set
// and absolute, else "~/.local/state/kadrel". It keeps what the application
// remembers between runs that is neither a scene nor a setting.
std::filesystem::path stateFolder();

// $KADREL_SOCKET_DIR when it is an absolute path: the instance folder that
// the environment chose, whatever the session.
std::optional<std::filesystem::path> chosenInstanceFolder();

// The folder below which the instance folders' components are opened
// without following links: $XDG_RUNTIME_DIR for a folder inside it, the
// folder holding the Kadrel folder otherwise. Above it are the user's own
// folders, which may be links (a home on another disk).
std::filesystem::path trustedParent(const std::filesystem::path& folder);

// The local command socket and the management socket of an instance folder,
// and of the session's.
std::filesystem::path commandSocketIn(const std::filesystem::path& instance);
std::filesystem::path managementSocketIn(const std::filesystem::path& instance);
std::filesystem::path commandSocket(std::string_view session);
std::filesystem::path managementSocket(std::string_view session);

// The application's settings: $XDG_CONFIG_HOME/kadrel/config.toml, with
// ~/.config for an unset or relative variable.
std::filesystem::path settingsFile();

}  // namespace kadrel::desktop::paths
