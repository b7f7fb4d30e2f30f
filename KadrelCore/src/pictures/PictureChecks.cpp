/*
 * Applies the picture rules both stores share: separate decoding limits for window pictures and
 * wallpapers, then the frame and size checks each must pass.
 */
#include "pictures/PictureChecks.hpp"

#include "kadrel/WindowSnapshot.hpp"
#include "platform/Image.hpp"

namespace kadrel::pictures {
namespace {

// A window picture may reach the maximum side on both axes, so its pixel budget is that side
// squared.
constexpr image::Limits kSnapshotLimits{WindowSnapshot::kMaximumSide,
                                        WindowSnapshot::kMaximumSide* WindowSnapshot::kMaximumSide};
// The pixel budget is 2^27, an eighth of the 2^30 a full square would need, so a wallpaper 32,768
// wide can be at most 4,096 high.
constexpr image::Limits kWallpaperLimits{std::uint32_t{1} << 15, std::uint64_t{1} << 27};

}  // namespace

std::optional<Bitmap> snapshotPicture(std::string_view bytes, std::int64_t width, std::int64_t height) {
  std::optional<image::DecodedPng> decoded = image::decodePng(bytes, kSnapshotLimits);
  // A PNG with two frames, or one a pixel off the recorded size, is refused like one that fails to
  // decode.
  if (!decoded || decoded->frameCount != 1 || decoded->image.width != width || decoded->image.height != height) {
    return std::nullopt;
  }
  return Bitmap{decoded->image.width, decoded->image.height, std::move(decoded->image.pixels)};
}

bool isWallpaperPicture(std::string_view bytes) {
  const std::optional<image::Description> description = image::inspect(bytes, kWallpaperLimits);
  // A description with no frame or a zero side is refused even when inspection succeeds.
  return description && description->frameCount >= 1 && description->width >= 1 && description->height >= 1;
}

std::optional<std::string> encodePng(const Bitmap& bitmap) {
  return image::encodePng(bitmap.width, bitmap.height, bitmap.pixels);
}

}  // namespace kadrel::pictures
