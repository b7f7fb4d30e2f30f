// The commands that drive the running kadrel-desktop: list, status, select
// and restore over its local command socket; new, rename, delete, record,
// wallpaper, auto, undo and reload over its management socket; and windows
// and displays, what it sees, over the same.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <kadrel/Json.hpp>
#include <kadrel/LocalCommandRequest.hpp>
#include <kadrel/LocalCommandResponse.hpp>
#include <kadrel/NativeFrame.hpp>
#include <kadrel/SceneStore.hpp>
#include <kadrel/Uuid.hpp>

#include "cli/Commands.hpp"
#include "cli/DesktopClient.hpp"
#include "cli/SceneReference.hpp"
#include "cli/Text.hpp"
#include "common/DesktopPaths.hpp"
#include "common/ManagementProtocol.hpp"
#include "common/OutcomeText.hpp"
#include "text/Text.hpp"

namespace kadrel::cli {
namespace {

// Queries answer at once; a restore or a recording moves windows and may wait
// for the browser, so it gets longer before the command gives up.
constexpr double kQueryTimeout = 15;
// Also bounds settledStatus' polling, and the restore, new, record, wallpaper and undo requests.
constexpr double kOperationTimeout = 300;

// Where the application is, as a display or a socket folder passed to desktopSockets, and whether
// to print its raw JSON.
struct DesktopOptions {
  std::optional<std::string> display;
  std::optional<std::filesystem::path> socketFolder;
  bool json = false;

  // Worked out anew at each call, so it can throw CommandFailure when no folder or session is
  // known.
  DesktopSockets sockets() const { return desktopSockets(display, socketFolder); }
};

// One invocation runs one command, so every command shares one set of
// options, which the program takes before the subcommand too
// (`kadrel --json list` as `kadrel list --json`).
std::shared_ptr<DesktopOptions> sharedOptions() {
  // A function-local static, so every call returns the same object. The top-level app and each
  // subcommand that uses it write into one set of options.
  static const auto options = std::make_shared<DesktopOptions>();
  return options;
}

// Registers the connection options and, when json is true, --json; every caller in this file
// passes true.
void addConnectionOptions(CLI::App& command, DesktopOptions& options, bool json) {
  command.add_option("--x-display", options.display, "X display of the kadrel-desktop to talk to (default: $DISPLAY)");
  command.add_option("--socket-folder", options.socketFolder,
                     "Folder holding the instance's sockets, for a kadrel-desktop started with one");
  if (json) command.add_flag("--json", options.json, "Print the application's response JSON unchanged");
}

// Returned rather than thrown, so each caller writes `throw protocolMismatch()`.
CommandFailure protocolMismatch() {
  return CommandFailure(
      "Kadrel sent an answer this command line cannot read: use a kadrel and a kadrel-desktop of the same version.");
}

// One local command, answered. A refusal ends the command with the
// protocol's own message; with --json the response is printed first.
struct Answer {
  LocalCommandResponse response;
  std::string raw;
};

// Sends one local command with a fresh random id over the command socket and decodes the answer; a
// JSON error in the answer counts as a version mismatch.
Answer ask(const DesktopOptions& options, LocalCommand command, std::optional<Uuid> scene, double timeout) {
  const LocalCommandRequest request(Uuid::random(), command, scene);
  Answer answer;
  answer.raw = exchange(options.sockets().commands, toJson(request), timeout, NativeFrame::maximum);
  try {
    answer.response = fromJson<LocalCommandResponse>(answer.raw);
  } catch (const JsonError&) {
    throw protocolMismatch();
  }
  // An answer that carries another id is refused; one with no id is accepted.
  if (answer.response.id && *answer.response.id != request.id) throw protocolMismatch();
  // Printed before the ok check, so --json shows a refusal's JSON before the failure line.
  if (options.json) std::cout << answer.raw << '\n';
  if (!answer.response.ok) {
    // The protocol's message wins over the error's message when both are present.
    if (answer.response.message) throw CommandFailure(*answer.response.message);
    if (answer.response.error) throw CommandFailure(std::string(answer.response.error->message()));
    // A restore that did not complete is refused without an error: its
    // outcome tells why, and the restore command prints it.
    if (command != LocalCommand::restore || !answer.response.outcome) throw protocolMismatch();
  }
  return answer;
}

std::vector<LocalSceneEntry> listScenes(const DesktopOptions& options) {
  // A copy with --json off, so the list fetched to resolve a name does not print its raw answer
  // among the command's own output.
  DesktopOptions quiet = options;
  quiet.json = false;
  Answer answer = ask(quiet, LocalCommand::list, std::nullopt, kQueryTimeout);
  // A list answer without scenes is a mismatch, not an empty list.
  if (!answer.response.scenes) throw protocolMismatch();
  return std::move(*answer.response.scenes);
}

std::string windows(const LocalSceneEntry& scene) {
  // A negative window count is shown as zero.
  return counted(static_cast<std::size_t>(std::max<std::int64_t>(scene.windowCount, 0)), "window", "windows");
}

std::string describe(const LocalSceneEntry& scene) {
  // The name is made printable; the id text is printed as it stands.
  return "\"" + printable(scene.name) + "\" (" + scene.id.text() + ")";
}

// The scene a command names. An id is sent as it stands: looking it up in
// the list would make every command depend on the list of all scenes fitting
// in one answer.
struct NamedScene {
  Uuid id;
  std::optional<LocalSceneEntry> entry;  // when it was named by its name
};

NamedScene namedScene(const DesktopOptions& options, std::string_view reference) {
  // A reference that reads as an id is used at once, without the list; anything else costs one
  // list request and is resolved against it.
  if (const std::optional<Uuid> id = referencedId(reference)) return {*id, std::nullopt};
  LocalSceneEntry entry = resolveScene(listScenes(options), reference);
  return {entry.id, std::move(entry)};
}

std::string describe(const NamedScene& scene) {
  // A scene named by id has no entry, so it is shown by its id alone.
  return scene.entry ? describe(*scene.entry) : "scene " + scene.id.text();
}

// Checked here as the application checks it, so that a name it would refuse
// is refused before anything is sent.
void checkName(std::string_view name) {
  try {
    // Throws ManagementError on a name the application would refuse, and its message becomes the
    // failure line.
    desktop::ManagementRequest::checkName(name);
  } catch (const desktop::ManagementError& refusal) {
    throw CommandFailure(refusal.what());
  }
}

// The application's display ids, as they may be printed.
std::string displayList(const std::vector<std::string>& ids, std::string_view empty = "no display") {
  std::vector<std::string> shown;
  for (const std::string& id : ids) shown.push_back(printable(id));
  // An empty list shows as `empty`, by default "no display".
  return joined(shown, ", ", empty);
}

// --- local commands ------------------------------------------------------

// The scenes marked to restore by themselves. The list the application sends
// does not say, so they are read from the scene store it writes; a store
// that cannot be read marks none, and the list still shows.
std::set<Uuid> automaticScenes() {
  std::set<Uuid> marked;
  try {
    // Read from the scenes folder on disk, not from the application; an unset autoRestore counts
    // as off.
    for (const Scene& scene : SceneStore(desktop::paths::scenesFolder()).load().scenes) {
      if (scene.autoRestore.value_or(false)) marked.insert(scene.id);
    }
  } catch (const std::exception&) {
  }
  return marked;
}

void printList(const std::vector<LocalSceneEntry>& scenes) {
  if (scenes.empty()) {
    std::cout << "No scenes yet: record one with `kadrel new NAME`.\n";
    return;
  }
  const std::set<Uuid> automatic = automaticScenes();
  std::vector<std::string> names;
  // The widest printable name, in bytes. Each name is padded to it plus two spaces: with "A" and
  // "Work" the width is 4, and "A" gets 5 spaces.
  std::size_t width = 0;
  for (const LocalSceneEntry& scene : scenes) {
    names.push_back(printable(scene.name));
    width = std::max(width, names.back().size());
  }
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    const LocalSceneEntry& scene = scenes[i];
    // Columns are name, id, window count and displays, then active, paused and auto where they
    // apply.
    std::string line = names[i] + std::string(width - names[i].size() + 2, ' ') + scene.id.text() + "  " +
                       windows(scene) + "  on " + displayList(scene.displayIDs);
    if (scene.active) line += "  active";
    if (scene.paused) line += "  paused";
    if (automatic.contains(scene.id)) line += "  auto";
    std::cout << line << '\n';
  }
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }

void printStatus(const LocalCommandStatus& status, const std::map<Uuid, std::string>& names) {
  // A scene with a known name shows as its quoted name and id, otherwise as its bare id.
  const auto scene = [&](const Uuid& id) {
    const auto found = names.find(id);
    return found == names.end() ? id.text() : "\"" + printable(found->second) + "\" (" + id.text() + ")";
  };
  std::cout << "Selected scene:  " << (status.selectedSceneID ? scene(*status.selectedSceneID) : "none") << '\n';
  if (status.activeScenes.empty()) {
    std::cout << "Active scenes:   none\n";
  } else {
    std::cout << "Active scenes:\n";
    // Each active scene is listed under its key, made printable.
    for (const auto& [key, id] : status.activeScenes) std::cout << "  " << printable(key) << ": " << scene(id) << '\n';
  }
  std::cout << "Busy:            " << yesNo(status.busy) << '\n'
            << "Editing:         " << yesNo(status.editing) << '\n'
            << "Accessibility:   " << (status.accessibilityGranted ? "granted" : "not granted") << '\n'
            << "Auto-save:       " << (status.autoSaveEnabled ? "on" : "off")
            << (status.autoSaveState.empty() ? "" : " (" + printable(status.autoSaveState) + ")") << '\n';
  // The outcome of the last restore, with how many of its windows were placed.
  if (const std::optional<RestoreOutcome>& last = status.lastRestore) {
    std::cout << "Last restore:    " << scene(last->sceneID) << ", " << desktop::stateText(last->state) << ", "
              << last->restored << " of " << last->total << " windows placed\n";
  } else {
    std::cout << "Last restore:    none\n";
  }
}

std::vector<std::string> notices(const DesktopOptions& options) {
  // The status stands without them: an application that cannot say (an
  // older one, or one that stopped meanwhile) simply has none to show.
  try {
    // Notices come from the management socket, unlike the status itself.
    const std::string raw =
        exchange(options.sockets().management, desktop::toJson(desktop::ManagementRequest::notices()), kQueryTimeout,
                 desktop::ManagementResponse::maximumBytes);
    return desktop::ManagementResponse::decode(raw).notices.value_or(std::vector<std::string>{});
  } catch (const std::exception&) {
    return {};
  }
}

// The status once the application is no longer busy. A select is answered
// while its switch still runs, and what follows it (an undo, a script's next
// step) should find the switch done.
LocalCommandStatus settledStatus(const DesktopOptions& options) {
  DesktopOptions quiet = options;
  quiet.json = false;
  // Polls every 50 ms until the application is no longer busy. After 300 seconds the last status
  // is returned even if it is still busy, and each poll can itself wait up to 15 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kOperationTimeout);
  for (;;) {
    const Answer answer = ask(quiet, LocalCommand::status, std::nullopt, kQueryTimeout);
    if (!answer.response.status) throw protocolMismatch();
    if (!answer.response.status->busy || std::chrono::steady_clock::now() >= deadline) {
      return *answer.response.status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A switch's outcome for people: `done` ("Restored", "Selected") and the
// scene, then its counts and details; fails (exit 1) unless it completed,
// naming it as `what` ("The restore of").
void reportSwitch(std::string_view done, std::string_view what, const NamedScene& scene, const RestoreOutcome& outcome,
                  bool json) {
  // With --json the lines for people are left out, but the exit status still follows the outcome.
  if (!json) {
    std::cout << done << ' ' << describe(scene) << ": " << desktop::outcomeSummary(outcome) << ".\n";
    for (const std::string& detail : outcome.details) std::cout << "  " << printable(detail) << '\n';
  }
  // Any state other than completed ends the command with exit 1, after the details are printed.
  if (outcome.state != RestoreState::completed) {
    throw CommandFailure(std::string(what) + ' ' + describe(scene) + " was " +
                         std::string(desktop::stateText(outcome.state)) +
                         ": see the details above or run `kadrel status`, then try again.");
  }
}

// Declared ahead because restore --no-launch below uses it.
desktop::ManagementResponse answered(const DesktopOptions& options, const desktop::ManagementRequest& request,
                                     double timeout);

void addLocalCommands(CLI::App& app) {
  {
    const auto options = sharedOptions();
    CLI::App* list = app.add_subcommand("list", "List the scenes of the running kadrel-desktop");
    addConnectionOptions(*list, *options, true);
    list->callback([options] {
      const Answer answer = ask(*options, LocalCommand::list, std::nullopt, kQueryTimeout);
      // An answer without scenes is a mismatch; an empty list prints a hint instead.
      if (!answer.response.scenes) throw protocolMismatch();
      if (!options->json) printList(*answer.response.scenes);
    });
  }
  {
    const auto options = sharedOptions();
    CLI::App* status = app.add_subcommand("status", "Show what the running kadrel-desktop is doing");
    addConnectionOptions(*status, *options, true);
    status->callback([options] {
      const Answer answer = ask(*options, LocalCommand::status, std::nullopt, kQueryTimeout);
      if (!answer.response.status) throw protocolMismatch();
      // With --json the raw answer is the whole output, with no names and no notices.
      if (options->json) return;
      // The names only dress the ids; a list the application cannot send
      // (too large for one answer) leaves the ids bare.
      std::map<Uuid, std::string> names;
      // Only CommandFailure is swallowed here, because the status itself has already been
      // answered.
      try {
        for (const LocalSceneEntry& scene : listScenes(*options)) names.emplace(scene.id, scene.name);
      } catch (const CommandFailure&) {
      }
      printStatus(*answer.response.status, names);
      // The notices follow the status lines.
      for (const std::string& notice : notices(*options)) std::cout << "Notice:          " << printable(notice) << '\n';
    });
  }
  {
    const auto options = sharedOptions();
    auto reference = std::make_shared<std::string>();
    CLI::App* select = app.add_subcommand(
        "select",
        "Switch to a scene in the running kadrel-desktop: restore it and minimise the other windows; exits 1 unless "
        "the switch completed");
    select->add_option("SCENE", *reference, "The scene's name or id")->required();
    addConnectionOptions(*select, *options, true);
    select->callback([options, reference] {
      const NamedScene scene = namedScene(*options, *reference);
      // The answer only acknowledges the select; a refusal ends the command here.
      ask(*options, LocalCommand::select, scene.id, kQueryTimeout);
      // The switch runs on after the answer; its outcome is the last restore.
      const std::optional<RestoreOutcome> outcome = settledStatus(*options).lastRestore;
      // No outcome, or the outcome of another scene: a last restore of B while selecting A prints
      // only "Selected A." and exits 0.
      if (!outcome || outcome->sceneID != scene.id) {
        if (!options->json) std::cout << "Selected " << describe(scene) << ".\n";
        return;
      }
      reportSwitch("Selected", "The switch to", scene, *outcome, options->json);
    });
  }
  {
    const auto options = sharedOptions();
    auto reference = std::make_shared<std::string>();
    auto noLaunch = std::make_shared<bool>(false);
    CLI::App* restore = app.add_subcommand(
        "restore", "Restore a scene's windows in the running kadrel-desktop; exits 1 unless the restore completed");
    restore->add_option("SCENE", *reference, "The scene's name or id")->required();
    restore->add_flag("--no-launch", *noLaunch, "Restore only the windows that are open; start no application");
    addConnectionOptions(*restore, *options, true);
    restore->callback([options, reference, noLaunch] {
      const NamedScene scene = namedScene(*options, *reference);
      // false asks the application to start nothing; the answer must carry an outcome.
      if (*noLaunch) {
        // The local command has no such choice; the management socket does.
        const desktop::ManagementResponse response =
            answered(*options, desktop::ManagementRequest::restore(scene.id, false), kOperationTimeout);
        if (!response.outcome) throw protocolMismatch();
        reportSwitch("Restored", "The restore of", scene, *response.outcome, options->json);
        return;
      }
      // ask lets a refused restore through when it carries an outcome, so the outcome decides the
      // exit status below.
      const Answer answer = ask(*options, LocalCommand::restore, scene.id, kOperationTimeout);
      if (!answer.response.outcome) throw protocolMismatch();
      const RestoreOutcome& outcome = *answer.response.outcome;
      // A refused restore that claims to have completed contradicts itself and is treated as a
      // mismatch.
      if (!answer.response.ok && outcome.state == RestoreState::completed) throw protocolMismatch();
      reportSwitch("Restored", "The restore of", scene, outcome, options->json);
    });
  }
}

// --- management commands -------------------------------------------------

// One management request, answered; a refusal ends the command with the
// application's sentence. With --json the response is printed first.
desktop::ManagementResponse answered(const DesktopOptions& options, const desktop::ManagementRequest& request,
                                     double timeout) {
  // Uses the management socket and that response's own size limit.
  const std::string raw = exchange(options.sockets().management, desktop::toJson(request), timeout,
                                   desktop::ManagementResponse::maximumBytes);
  desktop::ManagementResponse response;
  try {
    // decode throws ManagementError on an answer it cannot read, which counts as a version
    // mismatch.
    response = desktop::ManagementResponse::decode(raw);
  } catch (const desktop::ManagementError&) {
    throw protocolMismatch();
  }
  // Printed before the ok check, as in ask.
  if (options.json) std::cout << raw << '\n';
  // A refusal without an error text gets a generic sentence.
  if (!response.ok) throw CommandFailure(response.error.value_or("Kadrel refused the request."));
  return response;
}

// The scene an action left, and what the application noted about it.
struct Managed {
  LocalSceneEntry scene;
  std::vector<std::string> notes;
};

Managed manage(const DesktopOptions& options, const desktop::ManagementRequest& request, double timeout) {
  desktop::ManagementResponse response = answered(options, request, timeout);
  // Every action that goes through manage must answer with the scene it touched.
  if (!response.scene) throw protocolMismatch();
  return Managed{std::move(*response.scene), response.notices.value_or(std::vector<std::string>{})};
}

void printNotes(const Managed& managed) {
  for (const std::string& note : managed.notes) std::cout << "Note: " << printable(note) << '\n';
}

void addManagementCommands(CLI::App& app) {
  {
    const auto options = sharedOptions();
    auto name = std::make_shared<std::string>();
    auto displays = std::make_shared<std::vector<std::string>>();
    CLI::App* create = app.add_subcommand("new", "Record the windows on the desktop as a new scene");
    create->add_option("NAME", *name, "The new scene's name")->required();
    create->add_option("--display", *displays,
                       "Record only the windows on this display (repeatable); without it, the scene strip's display "
                       "when one is chosen, else the whole desktop");
    addConnectionOptions(*create, *options, true);
    create->callback([options, name, displays] {
      // Checked before the scene is resolved or anything is sent.
      checkName(*name);
      std::optional<std::vector<std::string>> only;
      // Without --display the choice is left to the application; the displays given are sent as
      // listed.
      if (!displays->empty()) only = *displays;
      const Managed created =
          manage(*options, desktop::ManagementRequest::create(*name, std::move(only)), kOperationTimeout);
      const LocalSceneEntry& scene = created.scene;
      if (!options->json) {
        std::cout << "Created " << describe(scene) << ": " << windows(scene) << " on " << displayList(scene.displayIDs)
                  << ".\n";
        printNotes(created);
      }
    });
  }
  {
    const auto options = sharedOptions();
    auto reference = std::make_shared<std::string>();
    auto name = std::make_shared<std::string>();
    CLI::App* rename = app.add_subcommand("rename", "Rename a scene");
    rename->add_option("SCENE", *reference, "The scene's name or id")->required();
    rename->add_option("NAME", *name, "Its new name")->required();
    addConnectionOptions(*rename, *options, true);
    rename->callback([options, reference, name] {
      checkName(*name);
      const NamedScene scene = namedScene(*options, *reference);
      const LocalSceneEntry renamed =
          manage(*options, desktop::ManagementRequest::rename(scene.id, *name), kQueryTimeout).scene;
      // The old description comes from the reference as named, the new name from the application's
      // answer.
      if (!options->json) std::cout << "Renamed " << describe(scene) << " to \"" << printable(renamed.name) << "\".\n";
    });
  }
  {
    const auto options = sharedOptions();
    auto reference = std::make_shared<std::string>();
    auto state = std::make_shared<std::string>();
    CLI::App* automatic = app.add_subcommand(
        "auto", "Mark a scene to restore by itself when the connected displays become its displays, or unmark it");
    automatic->add_option("SCENE", *reference, "The scene's name or id")->required();
    automatic->add_option("STATE", *state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    addConnectionOptions(*automatic, *options, true);
    automatic->callback([options, reference, state] {
      const NamedScene scene = namedScene(*options, *reference);
      const bool on = *state == "on";
      const LocalSceneEntry marked =
          manage(*options, desktop::ManagementRequest::autoRestore(scene.id, on), kQueryTimeout).scene;
      if (options->json) return;
      std::cout << (on ? "Marked " : "Unmarked ") << describe(marked)
                << (on ? ": it restores by itself when the connected displays become its displays.\n"
                       : ": it no longer restores by itself.\n");
    });
  }
  {
    // Its own options object, not the shared one, so only the connection options and --json given
    // after `delete` reach it.
    auto options = std::make_shared<DesktopOptions>();
    auto reference = std::make_shared<std::string>();
    CLI::App* remove = app.add_subcommand("delete", "Delete a scene");
    remove->add_option("SCENE", *reference, "The scene's name or id")->required();
    addConnectionOptions(*remove, *options, true);
    remove->callback([options, reference] {
      const NamedScene scene = namedScene(*options, *reference);
      const LocalSceneEntry deleted =
          manage(*options, desktop::ManagementRequest::remove(scene.id), kQueryTimeout).scene;
      // Described from the entry the application returned, which is the deleted scene.
      if (!options->json) std::cout << "Deleted " << describe(deleted) << ".\n";
    });
  }
  {
    const auto options = sharedOptions();
    auto reference = std::make_shared<std::string>();
    CLI::App* record = app.add_subcommand("record", "Record the live layout of a scene's windows again");
    record->add_option("SCENE", *reference, "The scene's name or id")->required();
    addConnectionOptions(*record, *options, true);
    record->callback([options, reference] {
      const NamedScene scene = namedScene(*options, *reference);
      const Managed recorded = manage(*options, desktop::ManagementRequest::record(scene.id), kOperationTimeout);
      if (!options->json) {
        std::cout << "Recorded " << describe(recorded.scene) << ": " << windows(recorded.scene) << ".\n";
        printNotes(recorded);
      }
    });
  }
  {
    const auto options = sharedOptions();
    auto reference = std::make_shared<std::string>();
    auto file = std::make_shared<std::filesystem::path>();
    auto display = std::make_shared<std::optional<std::string>>();
    CLI::App* wallpaper = app.add_subcommand("wallpaper", "Give a scene a desktop picture for one of its displays");
    wallpaper->add_option("SCENE", *reference, "The scene's name or id")->required();
    wallpaper->add_option("FILE", *file, "The picture")->required();
    wallpaper->add_option("--display", *display, "The display it is for (needed when the scene has several)");
    addConnectionOptions(*wallpaper, *options, true);
    wallpaper->callback([options, reference, file, display] {
      // The application does not share our working folder.
      const std::filesystem::path picture = std::filesystem::absolute(*file);
      // is_regular_file follows links and is checked before any request is sent.
      if (!std::filesystem::is_regular_file(picture)) {
        throw CommandFailure(picture.string() + " is not a file: name an existing picture file.");
      }
      NamedScene scene = namedScene(*options, *reference);
      std::string displayID;
      if (*display) {
        displayID = **display;
      } else {
        // Only the list tells which displays the scene has.
        if (!scene.entry) scene.entry = resolveScene(listScenes(*options), *reference);
        // Without --display the scene must have exactly one display. Two displays fail with both
        // listed, and none fails with an empty list.
        if (scene.entry->displayIDs.size() != 1) {
          throw CommandFailure("The scene " + describe(scene) + " has " +
                               counted(scene.entry->displayIDs.size(), "display", "displays") + " (" +
                               displayList(scene.entry->displayIDs, "") + "): name one with --display.");
        }
        displayID = scene.entry->displayIDs.front();
      }
      const LocalSceneEntry changed =
          manage(*options, desktop::ManagementRequest::wallpaper(scene.id, picture.string(), displayID),
                 kOperationTimeout)
              .scene;
      if (!options->json) {
        std::cout << "Set the wallpaper of " << describe(changed) << " on " << printable(displayID) << " to "
                  << printable(picture.string()) << ".\n";
      }
    });
  }
  {
    const auto options = sharedOptions();
    CLI::App* reload = app.add_subcommand(
        "reload", "Make the running kadrel-desktop read its settings file again; a bad file keeps the old settings");
    addConnectionOptions(*reload, *options, true);
    reload->callback([options] {
      const desktop::ManagementResponse response =
          answered(*options, desktop::ManagementRequest::reload(), kQueryTimeout);
      // The reload answer must carry notices, even an empty list; each is printed on its own line.
      if (!response.notices) throw protocolMismatch();
      if (!options->json) {
        for (const std::string& notice : *response.notices) {
          std::cout << printable(notice) << '\n';
        }
      }
    });
  }
  {
    const auto options = sharedOptions();
    CLI::App* undo = app.add_subcommand("undo", "Take back the last scene switch: show again what it minimised");
    addConnectionOptions(*undo, *options, true);
    undo->callback([options] {
      // Undo names no scene; the application answers with the scene whose switch it took back.
      const LocalSceneEntry scene = manage(*options, desktop::ManagementRequest::undo(), kOperationTimeout).scene;
      if (!options->json) std::cout << "Took back the switch to " << describe(scene) << ".\n";
    });
  }
}

// --- what the application sees -------------------------------------------

// Rows of texts in columns two spaces apart, the first row the heading;
// widths in characters, as a terminal shows them.
void printColumns(const std::vector<std::vector<std::string>>& rows) {
  // One width per column: the widest cell in it across all rows. Rows may differ in length.
  std::vector<std::size_t> widths;
  for (const std::vector<std::string>& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], text::characterCount(row[i]));
  }
  for (const std::vector<std::string>& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Each cell is padded to its column width plus two spaces, counted in characters, and the
      // last cell of a row gets none. A column holding "ID" and "0x1a" is 4 wide, so "ID" is
      // followed by 4 spaces.
      if (i + 1 < row.size()) line += std::string(widths[i] - text::characterCount(row[i]) + 2, ' ');
    }
    std::cout << line << '\n';
  }
}

// The workspace a window is on, as the windows list shows it: counted from
// 1, as pagers and people count them; "all" for a window on every one, "-"
// where the window system does not say.
std::string workspaceColumn(const desktop::SeenWindow& window) {
  if (!window.workspace) return "-";
  // A negative workspace means every workspace; the others count from 1, so workspace 0 shows as
  // 1.
  if (*window.workspace < 0) return "all";
  return std::to_string(*window.workspace + 1);
}

std::string windowId(std::int64_t id) {
  char text[24];
  // Hexadecimal with 0x, e.g. 42 becomes 0x2a. A negative id prints in its unsigned form, which
  // still fits the 24 bytes.
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
  return text;
}

void printWindows(const std::vector<desktop::SeenWindow>& windows) {
  if (windows.empty()) {
    std::cout << "No windows are open.\n";
    return;
  }
  std::vector<std::vector<std::string>> rows{
      {"ID", "APPLICATION", "TITLE", "DISPLAY", "FRAME", "MINIMISED", "WORKSPACE"}};
  for (const desktop::SeenWindow& window : windows) {
    // One row per window, in the order the application sent them; a window without a display shows
    // "-".
    rows.push_back({windowId(window.id), printable(window.application), "\"" + printable(window.title) + "\"",
                    window.displayID ? printable(*window.displayID) : "-", formatFrame(window.frame),
                    yesNo(window.minimized), workspaceColumn(window)});
  }
  printColumns(rows);
}

void printDisplays(const std::vector<desktop::SeenDisplay>& displays) {
  if (displays.empty()) {
    std::cout << "No displays are connected.\n";
    return;
  }
  std::vector<std::vector<std::string>> rows{{"ID", "NAME", "BOUNDS", "USABLE", "PRIMARY"}};
  for (const desktop::SeenDisplay& display : displays) {
    // One row per display, in the order the application sent them.
    rows.push_back({printable(display.id), printable(display.name), formatFrame(display.bounds),
                    formatFrame(display.usable), yesNo(display.primary)});
  }
  printColumns(rows);
}

void addViewCommands(CLI::App& app) {
  {
    const auto options = sharedOptions();
    CLI::App* windows =
        app.add_subcommand("windows", "List the live windows as the running kadrel-desktop sees them, bottom to top");
    addConnectionOptions(*windows, *options, true);
    windows->callback([options] {
      const desktop::ManagementResponse response =
          answered(*options, desktop::ManagementRequest::windows(), kQueryTimeout);
      if (!response.windows) throw protocolMismatch();
      if (!options->json) printWindows(*response.windows);
    });
  }
  {
    const auto options = sharedOptions();
    CLI::App* displays =
        app.add_subcommand("displays", "List the displays as the running kadrel-desktop sees them, primary first");
    addConnectionOptions(*displays, *options, true);
    displays->callback([options] {
      const desktop::ManagementResponse response =
          answered(*options, desktop::ManagementRequest::displays(), kQueryTimeout);
      if (!response.displays) throw protocolMismatch();
      if (!options->json) printDisplays(*response.displays);
    });
  }
}

}  // namespace

void addDesktopCommands(CLI::App& app) {
  // Registered on the top-level app first, so the shared options may come before the subcommand
  // name.
  addConnectionOptions(app, *sharedOptions(), true);
  addLocalCommands(app);
  addManagementCommands(app);
  addViewCommands(app);
}

}  // namespace kadrel::cli
