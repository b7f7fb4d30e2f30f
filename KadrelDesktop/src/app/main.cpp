// kadrel-desktop: the desktop application, one per user and window-system
// session (X11: the display named by --display or $DISPLAY).
//
//   kadrel-desktop [--display NAME]
//
// Exit status: 0 after SIGTERM or SIGINT, 1 when it cannot start (another
// instance, unreadable scenes, no session) or loses the window system, 2 for
// a usage error. Messages go to standard error, one line each.

#include <asio/io_context.hpp>

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/Application.hpp"
#include "app/InstanceLock.hpp"
#include "common/DesktopPaths.hpp"
#include "windowing/Backends.hpp"
#include "windowing/Session.hpp"

namespace {

constexpr std::string_view kUsage = "usage: kadrel-desktop [--display NAME]\n";

int fail(const std::string& message) {
  std::cerr << "kadrel-desktop: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kadrel::desktop;
  std::optional<std::string> address;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--display" && i + 1 < argc) {
      address = argv[++i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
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
    const std::optional<InstanceLock> lock = InstanceLock::acquire(paths::instanceFolder(session->name));
    if (!lock) {
      return fail("already running for this user on " + session->system + " session " + session->address +
                  "; use the running one.");
    }

    const std::unique_ptr<WindowSystem> windows = openWindowSystem(*session);
    asio::io_context context(1);
    Application application(
        context, *windows,
        ApplicationPaths{DesktopFolders{paths::scenesFolder(), paths::storesFolder()},
                         paths::commandSocket(session->name), paths::managementSocket(session->name)});
    application.start();
    application.desktop()->setLog([](const std::string& line) { std::cerr << "kadrel-desktop: " << line << '\n'; });
    for (const std::string& notice : application.desktop()->notices())
      std::cerr << "kadrel-desktop: " << notice << '\n';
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
