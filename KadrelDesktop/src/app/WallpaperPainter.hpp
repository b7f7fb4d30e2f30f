#pragma once
// Imports scene wallpapers into the wallpaper store and shows them: which
// stored picture and which placement goes to which display is decided here;
// the window system decodes, places and draws it. Copying, checking and
// decoding pictures is slow, so it runs on the workers; only drawing what was
// decoded runs on the loop.
//
// Errors: `ManagementError` for a picture that is not a PNG of a sensible
// size, `WallpaperFailure` for a stored reference that no longer leads to a
// picture, file-system errors of the import unchanged. Effects on disk: the
// import adds one private copy to the wallpaper store.

#include <asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/Display.hpp>
#include <kadrel/SceneWallpaper.hpp>
#include <kadrel/WallpaperStore.hpp>

#include "app/Workers.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

class WallpaperPainter {
 public:
  static constexpr std::int64_t kMaximumSide = WallpaperDrawing::kMaximumSide;

  WallpaperPainter(WindowSystem& windows, const WallpaperStore& store, Workers& workers)
      : windows_(windows), store_(store), workers_(workers) {}

  // Copies the PNG at `file` into the store for `displayID`.
  asio::awaitable<SceneWallpaper> import(std::filesystem::path file, std::string displayID,
                                         WallpaperOptions options) const;

  // Paints `wallpaper` on its display and returns the stored file the
  // window system should then report; nothing when the display is not
  // connected. Throws WallpaperFailure when the stored copy is gone, is not
  // a picture, or its options place none (the window system's verdict).
  asio::awaitable<std::optional<std::filesystem::path>> paint(SceneWallpaper wallpaper) const;

 private:
  WindowSystem& windows_;
  const WallpaperStore& store_;
  Workers& workers_;
};

}  // namespace kadrel::desktop
