#pragma once
// Records scenes from the live desktop: the windows on chosen displays, each
// with its application, title, identifier, display, frame, workspace, how to
// start its application again, and a picture.
// Windows without a title are left out: a restore could never find them
// again. The scene's window count tells how many were recorded.
//
// Errors: `ManagementError` (a sentence for people) when there is nothing to
// record; the window system's errors pass through. Pictures that cannot be
// taken or stored leave the window without one and fail nothing. Effects on
// disk: new picture files in the picture store; the caller saves the scene.

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/Date.hpp>
#include <kadrel/Scene.hpp>
#include <kadrel/WindowSnapshotStore.hpp>

#include "app/RestoreOptions.hpp"
#include "app/Workers.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

// A scene as recorded, before its pictures: which live window each saved
// window is, in the scene's order, so the pictures can be taken afterwards.
struct Recording {
  Scene scene;
  std::vector<std::uint32_t> windowIDs;
};

class Recorder {
 public:
  // The longest side of a window picture, in pixels.
  static constexpr std::int64_t kPictureSide = 512;
  // Pictures being finished (converted, shrunk, encoded and written) on the
  // workers at once, at most: enough to keep every worker busy while the
  // loop reads the next window's pixels, few enough that pixels read and
  // not yet finished never pile up.
  static constexpr std::size_t kPicturesInFlight = 4;

  Recorder(WindowSystem& windows, const WindowSnapshotStore& pictures) : windows_(windows), pictures_(pictures) {}

  // A new scene named `name` of the visible, titled windows on `displayIDs`
  // (every display when absent), bottom to top, without pictures yet. Throws
  // ManagementError for a display id that is not connected or when no such
  // window is there.
  Recording record(std::string name, const std::optional<std::vector<std::string>>& displayIDs) const;

  // `scene` recorded again from the windows now on those of its displays that
  // are connected: same id, name and wallpaper; a window that is still open
  // keeps its saved id. No pictures yet. Throws ManagementError when none of
  // its displays is connected or no titled window is there.
  Recording rerecord(const Scene& scene) const;

  // Gives the recorded windows their pictures: each window's pixels are
  // read on the main loop, one window at a time with the loop free between
  // two, and the pictures are finished on `workers`, several at once; one
  // sync of the picture folder at the end makes them durable before the
  // scene is saved. A window whose picture cannot be taken or stored (closed
  // meanwhile, a full disk) is kept without one, and so is every window when
  // the folder cannot be synced; nothing here fails.
  asio::awaitable<void> takePictures(Recording& recording, Workers& workers) const;

  // `scene` with the frames its windows have now (paired as a restore with
  // `options` pairs them), recorded at `now`; nothing unless every window is
  // found and the layout fits the scene's displays. Takes no pictures.
  std::optional<Scene> layout(const Scene& scene, Date now, const RestoreOptions& options = {}) const;

 private:
  // Throws ManagementError when no window is recorded.
  Recording capture(Scene scene, const std::vector<WindowInfo>& windows,
                    const std::vector<SavedWindow>& previous) const;

  WindowSystem& windows_;
  const WindowSnapshotStore& pictures_;
};

}  // namespace kadrel::desktop
