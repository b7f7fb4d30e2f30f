#pragma once
// A wallpaper file made ready for one display: decoded no larger than it is
// drawn (a picture far larger than the display costs about the display's
// size, not its own), placed by the core's placement rules, with the colour
// around it. Pure, no X calls.

#include <cstdint>
#include <filesystem>

#include <kadrel/Bitmap.hpp>
#include <kadrel/Geometry.hpp>
#include <kadrel/SceneWallpaper.hpp>

namespace kadrel::desktop::x11 {

struct PreparedWallpaper {
  Bitmap image;          // the picture, reduced while decoding
  Rect destination;      // the picture's frame in global space
  std::uint32_t fill{};  // 0xRRGGBB: the fill colour drawn over black
};

// Throws WallpaperFailure(invalidImage) when `file` cannot be read, is not a
// PNG or JPEG of at most `WallpaperDrawing::kMaximumSide` a side, or `options` place no picture on `bounds`.
PreparedWallpaper prepareWallpaper(const std::filesystem::path& file, const WallpaperOptions& options,
                                   const Rect& bounds);

}  // namespace kadrel::desktop::x11
