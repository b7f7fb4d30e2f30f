#include "kadrel/WallpaperStore.hpp"

#include <string>

#include "kadrel/Uuid.hpp"
#include "pictures/PictureChecks.hpp"
#include "platform/FileSystem.hpp"
#include "text/Text.hpp"

namespace kadrel {
namespace {

constexpr std::size_t kLongestExtension = 12;
constexpr std::string_view kFallbackExtension = "image";

// The copy's extension: the source's own, lower-cased, when it is a short
// run of letters, marks and digits; "image" for anything else, so that no
// name the user chose can put a separator or odd text into the store.
std::string extensionFor(const std::filesystem::path& source) {
  const std::string dotted = source.extension().string();
  std::string extension = text::lowercased(std::string_view(dotted).substr(dotted.empty() ? 0 : 1));
  if (extension.empty() || !text::hasAtMostCharacters(extension, kLongestExtension) ||
      !text::isAlphanumeric(extension)) {
    return std::string(kFallbackExtension);
  }
  return extension;
}

}  // namespace

WallpaperStore::WallpaperStore(const std::filesystem::path& base) : directory_(base / "Wallpapers") {}

void WallpaperStore::validateImage(const std::filesystem::path& url) {
  if (url.empty()) throw WallpaperFailure(WallpaperFailure::invalidImage);
  bool present = false;
  try {
    present = files::exists(url);
  } catch (const std::filesystem::filesystem_error&) {
    // Something is in the way of looking (a folder it may not search): not
    // known to be missing, and not a picture it can read.
    throw WallpaperFailure(WallpaperFailure::invalidImage);
  }
  if (!present) throw WallpaperFailure(WallpaperFailure::missingImage);
  std::string bytes;
  try {
    bytes = files::readFile(url, pictures::kMaximumWallpaperFileBytes);
  } catch (const std::filesystem::filesystem_error&) {
    throw WallpaperFailure(WallpaperFailure::invalidImage);
  }
  if (!pictures::isWallpaperPicture(bytes)) throw WallpaperFailure(WallpaperFailure::invalidImage);
}

SceneWallpaper WallpaperStore::importImage(const std::filesystem::path& source, std::string_view displayID,
                                           const WallpaperOptions& options) const {
  validateImage(source);
  if (displayID.empty() || !options.valid()) throw WallpaperFailure(WallpaperFailure::invalidReference);

  files::createDirectories(directory_, files::kPrivateFolderMode);
  std::string filename = Uuid::random().text() + "." + extensionFor(source);
  const std::filesystem::path copy = directory_ / filename;
  try {
    const std::string bytes = files::readFile(source, pictures::kMaximumWallpaperFileBytes);
    files::writeAtomically(copy, bytes, files::kPrivateFileMode);
    // The source may have changed since it was checked.
    validateImage(copy);
  } catch (...) {
    files::removeAllIgnoringErrors(copy);
    throw;
  }
  return SceneWallpaper{std::string(displayID), std::move(filename), options};
}

std::filesystem::path WallpaperStore::imageURL(const SceneWallpaper& wallpaper) const {
  if (!wallpaper.valid()) throw WallpaperFailure(WallpaperFailure::invalidReference);
  std::filesystem::path url = directory_ / wallpaper.filename;
  validateImage(url);
  return url;
}

void WallpaperStore::discard(const SceneWallpaper& wallpaper) const noexcept {
  if (wallpaper.valid()) files::removeAllIgnoringErrors(directory_ / wallpaper.filename);
}

}  // namespace kadrel
