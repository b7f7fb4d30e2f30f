// kadrel preview SCENE -o FILE.png: a picture of a stored scene.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/Commands.hpp"
#include "cli/SceneFiles.hpp"
#include "cli/ScenePreview.hpp"
#include "cli/SceneReference.hpp"
#include "cli/Text.hpp"
#include "common/DesktopPaths.hpp"
#include "drawing/ScenePicture.hpp"

namespace kadrel::cli {
namespace {

namespace fs = std::filesystem;

// Filled in while the command line is parsed. `scenes` and `pictures` stay empty unless given, and
// preview then falls back to the desktop's scenes folder and to storesBase's choice. The option's
// range check keeps `width` between 16 and 8192.
struct PreviewOptions {
  std::string scene;
  fs::path output;
  std::optional<fs::path> scenes;
  std::optional<fs::path> pictures;
  int width = 1200;
};

// Runs in a fixed order: choose the source, load it (with the backup fallback), find the named
// scene, draw and write it, then report. Any failure propagates out for main to print as one line.
void preview(const PreviewOptions& options) {
  const SceneSource source = sceneSource(options.scenes.value_or(desktop::paths::scenesFolder()));
  const LoadedScenes loaded = loadScenes(source);
  const Scene& scene = resolveScene(loaded.scenes, options.scene);
  // The command ends after this, whichever way; nothing draws any more.
  struct Release {
    // The guard is declared only after the scene is resolved, so the caches are released whether
    // writePreview returns or throws.
    ~Release() { desktop::releaseDrawingCaches(); }
  } release;
  const PreviewSize size = writePreview(scene, storesBase(source, options.pictures), options.width, options.output);
  std::cout << "Wrote " << printable(options.output.string()) << " (" << size.width << "\u00d7" << size.height
            << ") of the scene \"" << printable(scene.name) << "\"";
  // The note appears only when loadScenes reports that the scenes came from the backup.
  if (loaded.recovered) std::cout << ", read from the backup scene file";
  std::cout << ".\n";
}

}  // namespace

void addPreviewCommand(CLI::App& app) {
  // The options sit in a shared_ptr because the callback runs during app.parse, after this
  // function has returned; the lambda's copy keeps them alive.
  auto options = std::make_shared<PreviewOptions>();
  CLI::App* command = app.add_subcommand("preview", "Draw a stored scene as a PNG picture (reads the store only)");
  command->add_option("SCENE", options->scene, "The scene's name or id")->required();
  command->add_option("-o,--output", options->output, "The PNG file to write")->required();
  command->add_option("--scenes", options->scenes, "A scenes folder or scene file (default: kadrel-desktop's)");
  command->add_option("--pictures", options->pictures,
                      "The folder holding \"WindowSnapshots\" and \"Wallpapers\" (default: beside the scenes "
                      "folder, else Kadrel's own)");
  command->add_option("--width", options->width, "Width of the picture in pixels")
      ->check(CLI::Range(16, 8192))
      ->capture_default_str();
  command->callback([options] { preview(*options); });
}

}  // namespace kadrel::cli
