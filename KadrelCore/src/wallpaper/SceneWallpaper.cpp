/*
 * Checks whether a saved wallpaper reference and its options are well formed. A scaling value, if
 * set, must lie in 0 to 3, and a fill color, if set, needs four components, each in [0, 1]. A
 * reference also needs a non-empty display ID and a bare filename.
 */
#include "kadrel/SceneWallpaper.hpp"

#include <algorithm>

namespace kadrel {
namespace {

constexpr std::size_t kColorComponents = 4;
constexpr std::int64_t kLargestScaling = 3;

bool isUnitComponent(double component) { return component >= 0 && component <= 1; }

bool isBareFilename(std::string_view name) {
  // Rejecting "/" and "\" along with "." and ".." keeps the name from pointing outside the folder
  // it is joined to.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

bool WallpaperOptions::valid() const {
  if (scaling && (*scaling < 0 || *scaling > kLargestScaling)) return false;
  return !fillColor ||
         (fillColor->size() == kColorComponents && std::all_of(fillColor->begin(), fillColor->end(), isUnitComponent));
}

bool SceneWallpaper::valid() const { return !displayID.empty() && isBareFilename(filename) && options.valid(); }

}  // namespace kadrel
