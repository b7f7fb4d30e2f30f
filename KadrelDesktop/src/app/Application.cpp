/*
 * Builds and runs the desktop application around one io_context. The constructor makes the
 * Desktop. start() reads the scenes and then builds Parts. It opens the command, management and
 * browser sockets in turn, and if a later one fails it stops the ones opened before. After that it
 * arms the signals and starts the watcher, the settings reloader, the scene strip if there is an
 * overlay, and the shortcuts. run() handles one event at a time and lets the watcher dispatch
 * after each. stop() may be called repeatedly; it ends the desktop, then the parts, then the
 * context.
 */
#include "app/Application.hpp"

#include <asio/signal_set.hpp>

#include <csignal>
#include <iostream>
#include <stdexcept>

#include <kadrel/BrowserProtocolError.hpp>

#include "app/CommandServer.hpp"
#include "app/ManagementServer.hpp"
#include "app/SceneCommands.hpp"
#include "app/SceneStrip.hpp"
#include "app/SettingsReloader.hpp"
#include "app/ShortcutKeys.hpp"
#include "app/WindowSystemWatcher.hpp"

namespace kadrel::desktop {

struct Application::Parts {
  // Members are built in declaration order, so the management server's reload callback can reach
  // settings, which is built before it. The watcher's second callback sets the exit status to 1
  // before stopping.
  Parts(asio::io_context& context, WindowSystem& windows, const ApplicationPaths& paths,
        const std::shared_ptr<Desktop>& desktop, Application& application)
      : commands(context.get_executor(), paths.commandSocket, desktop),
        settings(context, paths.settings, desktop, [&application] { return application.grabShortcuts(); }),
        management(context.get_executor(), paths.managementSocket, desktop, [this] { return settings.reload(); }),
        watcher(
            context.get_executor(), windows,
            [weak = std::weak_ptr<Desktop>(desktop)](Change change) {
              // The watcher holds only a weak pointer, so a change that arrives after the desktop
              // is gone is dropped.
              if (const std::shared_ptr<Desktop> alive = weak.lock()) alive->changed(change);
            },
            [&application] { application.status_ = 1, application.stop(); }),
        signals(context, SIGTERM, SIGINT),
        sceneCommands(context.get_executor(), desktop, log) {}

  // One line on standard error, as the application's other messages.
  static void log(const std::string& line) { std::cerr << "kadrel-desktop: " << line << '\n'; }

  CommandServer commands;
  SettingsReloader settings;
  ManagementServer management;
  WindowSystemWatcher watcher;
  asio::signal_set signals;
  SceneCommands sceneCommands;
  std::unique_ptr<SceneStrip> strip;        // when the window system shows an overlay
  std::unique_ptr<ShortcutKeys> shortcuts;  // when the window system grabs keys
};

// workers_ is declared before desktop_, so it exists when the Desktop receives it and is destroyed
// after the Desktop.
Application::Application(asio::io_context& context, WindowSystem& windows, ApplicationPaths paths)
    : context_(context),
      windows_(windows),
      paths_(std::move(paths)),
      desktop_(std::make_shared<Desktop>(windows, context.get_executor(), workers_, paths_.folders)) {}

// Stopping here removes the sockets even when run() ended without stop() being called.
Application::~Application() { stop(); }

namespace {

// BrowserProtocolError::invalidMessage while opening a socket is turned into the busy-or-too-long
// sentence; any other error points at the folder's permissions.
std::runtime_error socketFailure(const std::filesystem::path& socket, const std::exception& error) {
  if (const auto* protocol = dynamic_cast<const BrowserProtocolError*>(&error);
      protocol != nullptr && protocol->value() == BrowserProtocolError::invalidMessage) {
    return std::runtime_error(
        "Another program already listens on " + socket.string() +
        ", or the path is longer than 103 bytes; stop that program or use a shorter home folder.");
  }
  return std::runtime_error("Cannot open the socket " + socket.string() + " (" + error.what() +
                            "); check the permissions of its folder.");
}

}  // namespace

void Application::start() {
  try {
    // Scenes recovered from the backup are the last sound list; nothing to do.
    desktop_->start();
  } catch (const std::filesystem::filesystem_error& error) {
    // Not damage but access: the files may hold the newest scenes, so
    // nothing is to be moved aside.
    throw std::runtime_error("Cannot read the scenes in " + paths_.folders.scenes.string() + " (" +
                             error.code().message() + ": " + error.path1().string() +
                             "); make the folder and its files readable and writable by you, then start "
                             "kadrel-desktop again.");
  } catch (const std::exception& error) {
    // Any other failure to read the scenes is treated as damaged files.
    throw std::runtime_error("Cannot read the scenes in " + paths_.folders.scenes.string() + " (" + error.what() +
                             "); move the damaged scene files aside, then start kadrel-desktop again.");
  }
  // A client that goes away mid-answer must not end the application.
  std::signal(SIGPIPE, SIG_IGN);
  // Parts exist only once the scenes have been read; a socket failure after this leaves them in
  // place for stop() to tear down.
  parts_ = std::make_unique<Parts>(context_, windows_, paths_, desktop_, *this);
  try {
    parts_->commands.start();
  } catch (const std::exception& error) {
    // Nothing else is running yet, so there is nothing to undo.
    throw socketFailure(paths_.commandSocket, error);
  }
  try {
    parts_->management.start();
  } catch (const std::exception& error) {
    // The command socket is stopped so that its file does not stay behind when start() fails.
    parts_->commands.stop();
    throw socketFailure(paths_.managementSocket, error);
  }
  try {
    desktop_->browsers().start();
  } catch (const std::exception& error) {
    parts_->commands.stop();
    parts_->management.stop();
    throw socketFailure(paths_.folders.browserSocket, error);
  }
  // One wait only: the first SIGTERM or SIGINT stops the application. Cancelling the set in stop()
  // gives an error and no second stop.
  parts_->signals.async_wait([this](const std::error_code& error, int) {
    if (!error) stop();
  });
  parts_->watcher.start();
  parts_->settings.start();
  // The strip exists only when the window system offers an overlay.
  if (Overlay* overlay = windows_.overlay()) {
    parts_->strip = std::make_unique<SceneStrip>(
        context_.get_executor(),
        SceneStrip::Parts{windows_, *overlay, parts_->sceneCommands, desktop_, workers_, paths_.folders.stores,
                          StripPreferenceFile(paths_.state), Parts::log});
    parts_->strip->start();
  }
  // Runs after the strip exists, so the shortcut that opens the strip can be bound.
  grabShortcuts();
}

std::vector<std::string> Application::grabShortcuts() {
  KeyGrabs* grabs = windows_.keyGrabs();
  // Before start() there are no parts, so a settings reload then grabs nothing.
  if (grabs == nullptr || !parts_) return {};
  const Shortcuts wanted = Shortcuts::from(desktop_->settings().shortcuts);
  // Unchanged shortcuts keep their grabs and report no refusals.
  if (parts_->shortcuts && parts_->shortcuts->shortcuts() == wanted) return {};
  // The old keys go before the new ones are taken: a key both name stays ours.
  parts_->shortcuts.reset();
  std::function<void()> openStrip;
  // The shortcut holds the strip by raw pointer. stop() and Parts' member order both destroy
  // shortcuts before the strip.
  if (parts_->strip) openStrip = [strip = parts_->strip.get()] { strip->open(); };
  parts_->shortcuts = std::make_unique<ShortcutKeys>(*grabs, wanted, parts_->sceneCommands, std::move(openStrip));
  std::vector<std::string> refusals = parts_->shortcuts->start();
  // The refusals become the desktop's "shortcuts" notices and are also returned to the settings
  // reloader that called this.
  desktop_->setNotices("shortcuts", refusals);
  return refusals;
}

int Application::run() {
  // One handler at a time, so events that a reply brought along are handled
  // right after the handler that caused them, and its requests go out then.
  while (!stopped_ && context_.run_one()) {
    // The watcher runs only while not stopped; a handler that called stop() skips it.
    if (parts_ && !stopped_) parts_->watcher.dispatch();
  }
  // 0 unless the watcher's failure callback set 1.
  return status_;
}

void Application::stop() {
  // Guards against the second call, since the destructor stops again after a signal or explicit
  // stop.
  if (stopped_) return;
  stopped_ = true;
  desktop_->stop();
  if (parts_) {
    parts_->commands.stop();
    parts_->management.stop();
    parts_->settings.stop();
    parts_->watcher.stop();
    parts_->shortcuts.reset();
    parts_->strip.reset();
    std::error_code ignored;
    parts_->signals.cancel(ignored);
  }
  // Stopping the context makes run_one() return 0, which ends run().
  context_.stop();
}

}  // namespace kadrel::desktop
