#pragma once
// Imports scene wallpapers into the wallpaper store and shows them: which
// stored picture and which placement goes to which display is decided here;
// the window system decodes, places and draws it.
//
// Errors: `ManagementError` for a picture that is not a PNG of a sensible
// size, `WallpaperFailure` for a stored reference that no longer leads to a
// picture, file-system errors of the import unchanged. Effects on disk: the
// import adds one private copy to the wallpaper store.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/Display.hpp>
#include <kadrel/SceneWallpaper.hpp>
#include <kadrel/WallpaperStore.hpp>

#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

class WallpaperPainter {
 public:
  static constexpr std::int64_t kMaximumSide = WallpaperDrawing::kMaximumSide;

  WallpaperPainter(WindowSystem& windows, const WallpaperStore& store) : windows_(windows), store_(store) {}

  // Copies the PNG at `file` into the store for `displayID`.
  SceneWallpaper import(const std::filesystem::path& file, const std::string& displayID,
                        const WallpaperOptions& options) const;

  // Paints `wallpaper` on its display and returns the stored file the
  // window system should then report; nothing when the display is not
  // connected. Throws WallpaperFailure when the stored copy is gone, is not
  // a picture, or its options place none (the window system's verdict).
  std::optional<std::filesystem::path> paint(const SceneWallpaper& wallpaper,
                                             const std::vector<Display>& displays) const;

 private:
  WindowSystem& windows_;
  const WallpaperStore& store_;
};

}  // namespace kadrel::desktop
