#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kadrel/Json.hpp"

namespace kadrel {

// How a scene's desktop picture is placed. Every field is optional; values
// are stored unchecked.
struct WallpaperOptions {
  std::optional<std::int64_t> scaling;           // placement mode code, 0...3
  std::optional<bool> allowClipping;             // fill (overflow) rather than fit
  std::optional<std::vector<double>> fillColor;  // four components in 0...1

  // True when `scaling` is absent or in 0...3 and `fillColor` is absent or
  // holds exactly four components each in [0, 1] (NaN and infinities fail).
  bool valid() const;

  friend bool operator==(const WallpaperOptions&, const WallpaperOptions&) = default;
};

// The desktop picture a scene carries for one of its displays: the bare name
// of its copy inside the wallpaper folder and how to place it.
struct SceneWallpaper {
  std::string displayID;
  std::string filename;
  WallpaperOptions options;

  // True when `displayID` is not empty, `filename` is a bare file name (not
  // empty, ".", ".." and without "/" or "\") and the options are valid.
  bool valid() const;

  friend bool operator==(const SceneWallpaper&, const SceneWallpaper&) = default;
};

// Options: only the present members, so all-absent options are {}.
// Reference: "displayID", "filename" and "options", all required.
// Decoding checks types only, never valid().
std::string toJson(const WallpaperOptions& options);
extern template WallpaperOptions fromJson<WallpaperOptions>(std::string_view json);
std::string toJson(const SceneWallpaper& wallpaper);
extern template SceneWallpaper fromJson<SceneWallpaper>(std::string_view json);

}  // namespace kadrel
