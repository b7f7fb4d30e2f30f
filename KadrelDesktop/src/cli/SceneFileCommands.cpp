// kadrel scenes check | show: look at scene files on disk without the
// application, and without changing anything.

#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <kadrel/FileError.hpp>
#include <kadrel/SceneStore.hpp>
#include <kadrel/WindowSnapshotStore.hpp>

#include "cli/Commands.hpp"
#include "cli/SceneFiles.hpp"
#include "cli/Text.hpp"

namespace kadrel::cli {
namespace {

namespace fs = std::filesystem;

// For a missing path only `present` is false. For a present file exactly one of `scenes` (the read
// succeeded) or `problem` (the read threw) is filled.
struct CheckedFile {
  fs::path path;
  bool present = false;
  std::optional<std::vector<Scene>> scenes;  // when sound
  std::string problem;                       // when present and not sound
};

CheckedFile checkFile(const fs::path& path) {
  CheckedFile checked;
  checked.path = path;
  std::error_code error;
  // symlink_status is used so that a dangling link counts as present and is then reported by the
  // failing read, not as missing. A status error counts as missing.
  checked.present = fs::exists(fs::symlink_status(path, error));
  if (!checked.present) return checked;
  try {
    checked.scenes = SceneStore::read(path);
  } catch (const std::exception& failure) {
    checked.problem = describeReadFailure(failure);
  }
  return checked;
}

void printFile(std::string_view role, const CheckedFile& file) {
  std::cout << role << ' ' << printable(file.path.string()) << ": ";
  if (!file.present) {
    std::cout << "missing\n";
  } else if (file.scenes) {
    std::cout << "sound, " << counted(file.scenes->size(), "scene", "scenes") << '\n';
  } else {
    std::cout << printable(file.problem) << '\n';
  }
}

// Pictures the sound files name that the picture store cannot give back.
void printPictures(const std::vector<const CheckedFile*>& files, const fs::path& base) {
  const WindowSnapshotStore pictures(base);
  // Problems are keyed by file name, so each broken picture is listed once, sorted by name. Its
  // text names only the first scene and window found using it.
  std::map<std::string, std::string> problems;  // file name -> what is wrong and where it is used
  std::size_t referenced = 0;
  for (const CheckedFile* file : files) {
    if (!file->scenes) continue;
    for (const Scene& scene : *file->scenes) {
      for (const SavedWindow& window : scene.windows) {
        if (!window.snapshot) continue;
        // Every reference is counted, including repeats of the same file. So "5 references, 2 not
        // available" can cover more than two windows.
        ++referenced;
        const WindowSnapshot& snapshot = *window.snapshot;
        // Only failed files are remembered. A file that loaded fine is loaded again for each
        // further reference.
        if (problems.contains(snapshot.filename)) continue;
        std::string problem;
        try {
          // The image itself is discarded; a successful load is all that is checked.
          pictures.image(snapshot);
          continue;
        } catch (const std::system_error& error) {
          if (error.code() == make_error_code(FileError::fileReadCorruptFile)) {
            // A corrupt-file error splits further on whether the snapshot record itself is valid.
            problem = snapshot.valid() ? "damaged" : "not a valid picture record";
          } else if (error.code() == std::errc::no_such_file_or_directory) {
            problem = "missing";
          } else {
            problem = "unreadable (" + error.code().message() + ")";
          }
        }
        // Example text: `missing, used by "Work" window "Firefox — Inbox"`; the " — title" part is
        // left out when the title is empty.
        problems.emplace(snapshot.filename, problem + ", used by \"" + scene.name + "\" window \"" + window.appName +
                                                (window.title.empty() ? "" : " \u2014 " + window.title) + "\"");
      }
    }
  }
  std::cout << "Pictures in " << printable(pictures.directory().string()) << ": "
            << counted(referenced, "reference", "references");
  if (problems.empty()) {
    std::cout << ", none missing\n";
    return;
  }
  std::cout << ", " << problems.size() << " not available:\n";
  for (const auto& [filename, problem] : problems) {
    std::cout << "  " << printable(filename) << ": " << printable(problem) << '\n';
  }
}

struct CheckOptions {
  fs::path path;
  std::optional<fs::path> pictures;
};

void check(const CheckOptions& options) {
  const SceneSource source = sceneSource(options.path);
  // The picture base is chosen before any file is read, so the same stores are used for every file
  // checked.
  const fs::path base = storesBase(source, options.pictures);
  if (!source.folder) {
    const CheckedFile file = checkFile(source.path);
    printFile("Scene file", file);
    // The pictures are listed even when the file is not sound; they then show no references from
    // it.
    printPictures({&file}, base);
    if (!file.scenes) {
      throw CommandFailure("The scene file is not sound: kadrel-desktop would refuse it; restore it from a backup.");
    }
    return;
  }
  // In folder form both files are read and reported before any verdict is given.
  const CheckedFile primary = checkFile(source.path / SceneStore::primaryFilename);
  const CheckedFile backup = checkFile(source.path / SceneStore::backupFilename);
  printFile("Primary", primary);
  printFile("Backup ", backup);
  printPictures({&primary, &backup}, base);
  // A sound primary means success, even when the backup is missing or damaged and that is printed
  // above.
  if (primary.scenes) return;
  // The remaining cases are tried in order: no file at all, the backup usable, then the primary
  // broken with the backup broken or absent.
  if (!primary.present && !backup.present) {
    throw CommandFailure("The folder holds no scene file: name the folder kadrel-desktop keeps its scenes in.");
  }
  if (backup.scenes) {
    throw CommandFailure(
        "The primary scene file is missing or not sound: kadrel-desktop loads the backup instead and replaces "
        "the primary at its next save.");
  }
  throw CommandFailure(backup.present ? "Neither scene file is sound: kadrel-desktop cannot load these scenes; "
                                        "restore the folder from a copy."
                                      : "The primary scene file is not sound and there is no backup: kadrel-desktop "
                                        "cannot load these scenes; restore the file from a copy.");
}

// --- show ----------------------------------------------------------------

void printScene(const Scene& scene) {
  // The id is printed beside the name because names may repeat while ids do not.
  std::cout << printable(scene.name) << "  (" << scene.id.text() << ")\n"
            << "  updated " << formatDate(scene.updated) << '\n';
  std::cout << "  " << counted(scene.displays.size(), "display", "displays") << (scene.displays.empty() ? "" : ":")
            << '\n';
  for (const Display& display : scene.displays) {
    std::cout << "    " << printable(display.id) << (display.name.empty() ? "" : " \"" + printable(display.name) + "\"")
              << ' ' << formatFrame(display.bounds) << '\n';
  }
  std::cout << "  " << counted(scene.windows.size(), "window", "windows") << (scene.windows.empty() ? "" : ":") << '\n';
  for (const SavedWindow& window : scene.windows) {
    std::cout << "    " << printable(window.appName.empty() ? window.bundleID : window.appName) << " \u2014 \""
              << printable(window.title) << "\" on " << printable(window.displayID) << " at "
              << formatFrame(window.frame);
    if (window.snapshot) std::cout << "  picture " << printable(window.snapshot->filename);
    if (window.browser) std::cout << "  " << counted(window.browser->tabs.size(), "tab", "tabs");
    if (window.workspace) {
      // A workspace that is on every workspace prints no index.
      if (window.workspace->onEveryWorkspace()) {
        std::cout << "  on every workspace";
      } else {
        // The index is printed one-based, so index 0 reads "workspace 1".
        std::cout << "  workspace " << *window.workspace->index + 1;
        if (window.workspace->name) std::cout << " \"" << printable(*window.workspace->name) << '"';
      }
    }
    if (window.launch) {
      // The launch is shown by its desktop entry when there is one, otherwise by its first
      // argument, and the text is empty when there are no arguments.
      std::cout << "  starts with "
                << printable(window.launch->desktopEntry
                                 ? *window.launch->desktopEntry
                                 : window.launch->arguments.value_or(std::vector<std::string>{""}).front());
    }
    std::cout << '\n';
  }
  // A missing autoRestore counts as off.
  if (scene.autoRestore.value_or(false)) std::cout << "  restores by itself when its displays are connected\n";
  if (scene.wallpaper) {
    std::cout << "  wallpaper " << printable(scene.wallpaper->filename) << " on "
              << printable(scene.wallpaper->displayID) << '\n';
  }
}

struct ShowOptions {
  fs::path path;
  bool json = false;
};

void show(const ShowOptions& options) {
  const SceneSource source = sceneSource(options.path);
  const LoadedScenes loaded = loadScenes(source);
  // The JSON output carries no recovery note or "No scenes" line, so it stays a bare array; with
  // no scenes it prints "[]".
  if (options.json) {
    std::cout << '[';
    for (std::size_t i = 0; i < loaded.scenes.size(); ++i) std::cout << (i ? "," : "") << toJson(loaded.scenes[i]);
    std::cout << "]\n";
    return;
  }
  if (loaded.recovered) std::cout << "Read from the backup: the primary scene file is missing or not sound.\n";
  if (loaded.scenes.empty()) std::cout << "No scenes.\n";
  for (std::size_t i = 0; i < loaded.scenes.size(); ++i) {
    if (i) std::cout << '\n';
    printScene(loaded.scenes[i]);
  }
}

}  // namespace

void addSceneFileCommands(CLI::App& app) {
  CLI::App* scenes = app.add_subcommand("scenes", "Inspect scene files on disk (reads only)");
  // Exactly one of check or show must follow, so `kadrel scenes` alone is a usage error.
  scenes->require_subcommand(1);

  // As with preview, each callback holds its own options through a shared_ptr, since it runs after
  // this function returns.
  auto checkOptions = std::make_shared<CheckOptions>();
  CLI::App* checkCommand =
      scenes->add_subcommand("check", "Say whether a scenes folder's primary and backup (or one file) are sound");
  checkCommand->add_option("FILE_OR_FOLDER", checkOptions->path, "A scenes folder or one scene file")->required();
  checkCommand->add_option("--pictures", checkOptions->pictures,
                           "The folder holding \"WindowSnapshots\" (default: beside the scenes folder, else "
                           "Kadrel's own)");
  checkCommand->callback([checkOptions] { check(*checkOptions); });

  auto showOptions = std::make_shared<ShowOptions>();
  CLI::App* showCommand = scenes->add_subcommand("show", "Print the scenes as kadrel-desktop would load them");
  showCommand->add_option("FILE_OR_FOLDER", showOptions->path, "A scenes folder or one scene file")->required();
  showCommand->add_flag("--json", showOptions->json, "Print the scene records as a JSON array");
  showCommand->callback([showOptions] { show(*showOptions); });
}

}  // namespace kadrel::cli
