// kadrel-desktop: the desktop application, one per user and X display.
//
//   kadrel-desktop [--display NAME]
//
// Exit status: 0 after SIGTERM or SIGINT, 1 when it cannot start (another
// instance, unreadable scenes, no display) or loses the display, 2 for a
// usage error. Messages go to standard error, one line each.

#include <asio/io_context.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <kadrel/SceneStore.hpp>

#include "app/Application.hpp"
#include "app/InstanceLock.hpp"
#include "common/DesktopPaths.hpp"
#include "x11/X11WindowSystem.hpp"

namespace {

constexpr std::string_view kUsage = "usage: kadrel-desktop [--display NAME]\n";

int fail(const std::string& message) {
  std::cerr << "kadrel-desktop: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kadrel::desktop;
  std::optional<std::string> display;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--display" && i + 1 < argc) {
      display = argv[++i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (!display) {
    const char* environment = std::getenv("DISPLAY");
    if (environment == nullptr || *environment == '\0') {
      return fail("No X display is named; set DISPLAY or pass --display.");
    }
    display = environment;
  }

  try {
    // One writer per scene store: the store is the user's, whatever the display.
    std::optional<std::string> unopened;
    const std::optional<InstanceLock> store = [&]() -> std::optional<InstanceLock> {
      try {
        return InstanceLock::acquireStore(paths::scenesFolder());
      } catch (const std::system_error& error) {
        unopened = error.code().message();
        return std::nullopt;
      }
    }();
    if (unopened) {
      return fail("Cannot open the scenes folder " + paths::scenesFolder().string() + " (" + *unopened +
                  "); make it a folder readable and writable by you, then start kadrel-desktop again.");
    }
    if (!store) {
      return fail("already running for this user (the scenes in " + paths::scenesFolder().string() +
                  " have one writer); use the running one, or stop it first.");
    }
    const std::optional<InstanceLock> lock = InstanceLock::acquire(paths::instanceFolder(*display));
    if (!lock) return fail("already running for this user on display " + *display + "; use the running one.");

    x11::X11WindowSystem windows(*display);
    asio::io_context context(1);
    Application application(context, windows,
                            ApplicationPaths{DesktopFolders{paths::scenesFolder(), paths::storesFolder()},
                                             paths::commandSocket(*display), paths::managementSocket(*display)});
    application.start();
    if (application.desktop()->recoveredFromBackup()) {
      std::cerr << "kadrel-desktop: The scenes were read from the backup, "
                << (paths::scenesFolder() / kadrel::SceneStore::backupFilename).string() << ", as "
                << kadrel::SceneStore::primaryFilename << " was missing or damaged; the next change saves them as "
                << kadrel::SceneStore::primaryFilename << " again.\n";
    }
    const int status = application.run();
    if (status != 0) return fail("Lost the connection to X display " + *display + "; start kadrel-desktop again.");
    return 0;
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}
