/*
 * Maps a scene's wallpaper and its display options to JSON objects, with keys in the order they
 * are written and checked.
 */
#pragma once

#include "json/Codec.hpp"
#include "kadrel/SceneWallpaper.hpp"

namespace kadrel::json {

template <>
struct Codec<WallpaperOptions> : RecordCodec<WallpaperOptions> {
  static constexpr auto fields =
      std::tuple{Field{"scaling", &WallpaperOptions::scaling}, Field{"allowClipping", &WallpaperOptions::allowClipping},
                 Field{"fillColor", &WallpaperOptions::fillColor}};
};

template <>
struct Codec<SceneWallpaper> : RecordCodec<SceneWallpaper> {
  // An error inside options carries both keys in its path.
  static constexpr auto fields =
      std::tuple{Field{"displayID", &SceneWallpaper::displayID}, Field{"filename", &SceneWallpaper::filename},
                 Field{"options", &SceneWallpaper::options}};
};

}  // namespace kadrel::json
