// kadrel-desktop: the desktop application, one per user and window-system
// session (X11: the display named by --display or $DISPLAY).
//
//   kadrel-desktop [--display NAME] [--socket-folder FOLDER] [--verbose]
//
// Exit status: 0 after SIGTERM or SIGINT, 1 when it cannot start (another
// instance, unreadable scenes, a bad settings file, no session, no EWMH
// window manager) or loses the window system, 2 for a usage error. Its log
// goes to standard error, one line per event; --verbose adds a line per window.

#include <asio/io_context.hpp>

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <kadrel/LocalSocket.hpp>

#include "app/Application.hpp"
#include "app/FolderMove.hpp"
#include "app/InstanceLock.hpp"
#include "app/Log.hpp"
#include "common/DesktopPaths.hpp"
#include "settings/SettingsFile.hpp"
#include "windowing/Backends.hpp"
#include "windowing/Session.hpp"

namespace {

constexpr std::string_view kUsage = "usage: kadrel-desktop [--display NAME] [--socket-folder FOLDER] [--verbose]\n";

int fail(const std::string& message) {
  kadrel::desktop::Log::standard().error(message);
  return 1;
}

// Earlier versions kept the Kadrel folder in ~/Library/Application Support
// on Linux too; it moves to the data home once, before anything opens it.
void moveEarlierFolder() {
  using kadrel::desktop::FolderMove;
  const std::filesystem::path earlier = kadrel::desktop::paths::legacyKadrelFolder();
  if (earlier.empty()) return;
  const FolderMove move = FolderMove::run(earlier, kadrel::LocalSocket::directory());
  kadrel::desktop::Log& log = kadrel::desktop::Log::standard();
  switch (move.result) {
    case FolderMove::Result::nothingToMove: break;
    case FolderMove::Result::renamed:
    case FolderMove::Result::copied: log.info(move.message); break;
    case FolderMove::Result::keptBoth:
    case FolderMove::Result::inUse:
    case FolderMove::Result::failed: log.warning(move.message); break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kadrel::desktop;
  std::optional<std::string> address;
  std::optional<std::filesystem::path> socketFolder;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--display" && i + 1 < argc) {
      address = argv[++i];
    } else if (argument == "--socket-folder" && i + 1 < argc) {
      socketFolder = std::filesystem::absolute(argv[++i]);
    } else if (argument == "--verbose") {
      Log::standard().setVerbose(true);
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  Settings settings;
  try {
    moveEarlierFolder();
    settings = SettingsFile::read(paths::settingsFile());
  } catch (const std::exception& error) {
    // A bad settings file, or no home folder to find the files in.
    return fail(error.what());
  }
  const std::optional<Session> session = findSession(address);
  if (!session)
    return fail(
        "No window-system session is named (set DISPLAY or pass --display), or this kadrel-desktop was built "
        "without its window system.");

  try {
    // One writer per scene store: the store is the user's, whatever the display.
    std::optional<InstanceLock> store;
    try {
      store = InstanceLock::acquireStore(paths::scenesFolder());
    } catch (const std::system_error& error) {
      return fail("Cannot open the scenes folder " + paths::scenesFolder().string() + " (" + error.code().message() +
                  "); make it a folder readable and writable by you, then start kadrel-desktop again.");
    }
    if (!store) {
      return fail("already running for this user (the scenes in " + paths::scenesFolder().string() +
                  " have one writer); use the running one, or stop it first.");
    }
    const std::filesystem::path instance = socketFolder.value_or(paths::instanceFolder(session->name));
    const std::optional<InstanceLock> lock = InstanceLock::acquire(instance);
    if (!lock) {
      return fail("already running for this user on " + session->system + " session " + session->address +
                  "; use the running one.");
    }

    const std::unique_ptr<WindowSystem> windows = openWindowSystem(*session);
    asio::io_context context(1);
    Application application(
        context, *windows,
        ApplicationPaths{DesktopFolders{paths::scenesFolder(), paths::storesFolder(), paths::browserSocket()},
                         paths::commandSocketIn(instance), paths::managementSocketIn(instance), paths::settingsFile()});
    application.desktop()->useSettings(std::move(settings));
    application.start();
    Log::standard().info("Started on " + session->system + " session " + session->address + " with " +
                         std::to_string(application.desktop()->book().scenes().size()) + " scenes from " +
                         paths::kadrelFolder().string() + ".");
    application.desktop()->setLog([](const std::string& line) { Log::standard().info(line); });
    for (const std::string& notice : application.desktop()->notices()) Log::standard().warning(notice);
    const int status = application.run();
    if (status != 0) {
      return fail("Lost the connection to " + session->system + " session " + session->address +
                  "; start kadrel-desktop again.");
    }
    return 0;
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}
