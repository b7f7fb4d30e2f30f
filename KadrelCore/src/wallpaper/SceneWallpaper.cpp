#include "kadrel/SceneWallpaper.hpp"

#include <algorithm>

#include "json/SceneWallpaperJson.hpp"

namespace kadrel {
namespace {

constexpr std::size_t kColorComponents = 4;
constexpr std::int64_t kLargestScaling = 3;

bool isUnitComponent(double component) { return component >= 0 && component <= 1; }

bool isBareFilename(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

bool WallpaperOptions::valid() const {
  if (scaling && (*scaling < 0 || *scaling > kLargestScaling)) return false;
  return !fillColor ||
         (fillColor->size() == kColorComponents && std::all_of(fillColor->begin(), fillColor->end(), isUnitComponent));
}

bool SceneWallpaper::valid() const { return !displayID.empty() && isBareFilename(filename) && options.valid(); }

std::string toJson(const WallpaperOptions& options) { return json::encode(options); }

template <>
WallpaperOptions fromJson<WallpaperOptions>(std::string_view text) {
  return json::decode<WallpaperOptions>(text);
}

std::string toJson(const SceneWallpaper& wallpaper) { return json::encode(wallpaper); }

template <>
SceneWallpaper fromJson<SceneWallpaper>(std::string_view text) {
  return json::decode<SceneWallpaper>(text);
}

}  // namespace kadrel
