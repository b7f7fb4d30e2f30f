/*
 * Maps each wallpaper failure code to a stored raw string and a user-facing message, using the
 * single table kEntries. fromRawValue searches by raw string and yields nothing for unknown text.
 * rawValue and describe search by code instead.
 */
#include "kadrel/WallpaperFailure.hpp"

namespace kadrel {
namespace {

struct Entry {
  WallpaperFailure::Code code;
  const char* rawValue;
  const char* message;
};

constexpr Entry kEntries[] = {
    {WallpaperFailure::invalidImage, "invalidImage",
     "This wallpaper could not be read as an image. Choose another image."},
    {WallpaperFailure::missingImage, "missingImage",
     "The saved wallpaper image is missing. Choose it again in Save scene."},
    {WallpaperFailure::invalidReference, "invalidReference",
     "The saved wallpaper reference is invalid. Choose it again in Save scene."},
};

const Entry& entryOf(WallpaperFailure::Code code) noexcept {
  for (const Entry& entry : kEntries) {
    if (entry.code == code) return entry;
  }
  // A code absent from the table falls back to the first entry, so the result is never null and
  // reads as invalidImage.
  return kEntries[0];
}

}  // namespace

std::optional<WallpaperFailure> WallpaperFailure::fromRawValue(std::string_view rawValue) noexcept {
  for (const Entry& entry : kEntries) {
    if (rawValue == entry.rawValue) return WallpaperFailure(entry.code);
  }
  return std::nullopt;
}

std::string_view WallpaperFailure::rawValue() const noexcept { return entryOf(value()).rawValue; }

const char* WallpaperFailure::describe(Code code) noexcept { return entryOf(code).message; }

}  // namespace kadrel
