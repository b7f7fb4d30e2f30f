#pragma once
// `kadrel preview`: the picture of a scene (drawing/ScenePicture.hpp)
// written as a PNG file.

#include <filesystem>

#include <kadrel/Scene.hpp>

namespace kadrel::cli {

struct PreviewSize {
  int width = 0;
  int height = 0;

  friend bool operator==(const PreviewSize&, const PreviewSize&) = default;
};

// The size of the preview `width` pixels wide: the area of the scene's
// displays (of its windows when it has no valid display) to scale. Throws
// CommandFailure when the scene has nothing to draw or the height would be
// unreasonable.
PreviewSize previewSize(const Scene& scene, int width);

// Draws `scene` `width` pixels wide and writes it as a PNG file at `output`,
// replacing it in one step (a temporary file beside it, renamed), so a failure
// leaves no half-written file. Pictures and wallpapers are read from the
// stores under `storesBase` ("WindowSnapshots", "Wallpapers"); one that
// cannot be read is drawn as a labelled box. Throws CommandFailure as
// previewSize does, and std::system_error when the file cannot be written.
PreviewSize writePreview(const Scene& scene, const std::filesystem::path& storesBase, int width,
                         const std::filesystem::path& output);

}  // namespace kadrel::cli
