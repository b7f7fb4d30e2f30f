#pragma once
// The subcommand groups of the `kadrel` command line. Each adds its
// subcommands to the program's CLI11 app; a subcommand's callback reports a
// failure by throwing `CommandFailure` (one line for people, exit 1) or ends
// with another status by throwing `ExitStatus`. CLI11 handles usage errors
// (exit 2) and `--help` (exit 0).

#include <stdexcept>
#include <string>

namespace CLI {
class App;
}

namespace kadrel::cli {

// A failure for people: one sentence that names the remedy.
class CommandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends the program with `status` after the command printed what it had to say.
struct ExitStatus {
  int status;
};

void addBridgeCommands(CLI::App& app);     // kadrel bridge install | status | uninstall
void addSceneFileCommands(CLI::App& app);  // kadrel scenes check | show
// list, status, select, restore, new, rename, delete, record, wallpaper, undo,
// windows, displays; their options (--json, --x-display, --socket-folder) go
// on `app` too, so they may come before the subcommand.
void addDesktopCommands(CLI::App& app);
void addPreviewCommand(CLI::App& app);  // kadrel preview SCENE -o FILE.png
void addConfigCommands(CLI::App& app);  // kadrel config check

}  // namespace kadrel::cli
