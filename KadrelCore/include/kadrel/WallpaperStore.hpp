#pragma once

#include <filesystem>
#include <string_view>

#include "kadrel/SceneWallpaper.hpp"
#include "kadrel/WallpaperFailure.hpp"

namespace kadrel {

// The folder of private copies of the pictures scenes use as wallpaper, so
// that a scene never depends on the file the user picked. Keeps no index and
// no state beyond its folder: which copies are in use is known only from the
// scenes that refer to them.
class WallpaperStore {
 public:
  // `base` is the application's data folder; the copies live in its
  // subfolder "Wallpapers". Touches nothing on disk.
  explicit WallpaperStore(const std::filesystem::path& base);

  // The folder of copies: base / "Wallpapers".
  const std::filesystem::path& directory() const { return directory_; }

  // Succeeds when `url` names an existing file whose first image decodes
  // and is at least one pixel wide and high, whatever its name says. Throws
  // WallpaperFailure: missingImage when nothing is there, invalidImage for
  // an empty path or anything that is not such a picture.
  static void validateImage(const std::filesystem::path& url);

  // Copies the picture at `source` into the store (folder created 0700, copy
  // 0600) under a new random name that keeps a short alphanumeric extension
  // of the source's, lower-cased ("image" otherwise), and returns the
  // reference a scene stores. Throws the WallpaperFailure of validateImage
  // for the source, invalidReference for an empty display or invalid
  // options (before anything is created), and file-system errors unchanged.
  // A failed import leaves no copy behind; the source is never changed.
  SceneWallpaper importImage(const std::filesystem::path& source, std::string_view displayID,
                             const WallpaperOptions& options) const;

  // The path of the copy behind a valid reference, once it is checked to be
  // a picture. Throws WallpaperFailure: invalidReference, or that of
  // validateImage.
  std::filesystem::path imageURL(const SceneWallpaper& wallpaper) const;

  // Deletes the copy behind a valid reference; ignores every failure, and
  // does nothing for an invalid reference.
  void discard(const SceneWallpaper& wallpaper) const noexcept;

  friend bool operator==(const WallpaperStore&, const WallpaperStore&) = default;

 private:
  std::filesystem::path directory_;
};

}  // namespace kadrel
