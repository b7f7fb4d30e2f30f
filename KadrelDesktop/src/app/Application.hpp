#pragma once
// The running application: the desktop with its two sockets and the window
// system's events, on one io_context driven by the calling thread. SIGTERM
// and SIGINT end it cleanly; losing the window system ends it with a failure.
//
// Effects on disk: the command and management sockets (folder 0700, socket
// 0600) exist while it runs and are removed when it ends, however it ends
// short of being killed; the scene files change only through the desktop.

#include <asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Desktop.hpp"
#include "common/DesktopPaths.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

struct ApplicationPaths {
  DesktopFolders folders;
  std::filesystem::path commandSocket;
  std::filesystem::path managementSocket;
  std::filesystem::path settings = {};                 // read again on SIGHUP and `kadrel reload`
  std::filesystem::path state = paths::stateFolder();  // what is remembered between runs (the strip's display)
};

class Application {
 public:
  Application(asio::io_context& context, WindowSystem& windows, ApplicationPaths paths);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Reads the scenes, opens both sockets and starts watching the window
  // system and the signals. Throws with a sentence for people (std::runtime_error)
  // when the scenes cannot be read or a socket cannot be opened.
  void start();

  // Runs until stop() or a signal (0) or until the window system is lost (1).
  int run();

  // Ends run() soon; sockets are removed at once.
  void stop();

  const std::shared_ptr<Desktop>& desktop() const { return desktop_; }

 private:
  struct Parts;
  // Grabs the keys the settings name, when the window system grabs keys and
  // they are not the keys held now; one sentence for each key it could not take.
  std::vector<std::string> grabShortcuts();

  asio::io_context& context_;
  WindowSystem& windows_;
  ApplicationPaths paths_;
  // Joined after the desktop lets go of it, and before the loop the jobs
  // report to goes away.
  Workers workers_;
  std::shared_ptr<Desktop> desktop_;
  std::unique_ptr<Parts> parts_;
  int status_ = 0;
  bool stopped_ = false;
};

}  // namespace kadrel::desktop
