/*
 * Reads a wallpaper file under a byte cap and decodes it no larger than the frame the placement
 * rules give inside the display. It returns the bitmap, that frame shifted into global space, and
 * the fill colour. Every failure is reported as `invalidImage`.
 */
#include "x11/WallpaperImage.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/WallpaperFailure.hpp>
#include <kadrel/WallpaperPlacement.hpp>

#include "platform/FileSystem.hpp"
#include "platform/Image.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop::x11 {
namespace {

// Far above any compressed picture of the largest accepted size.
constexpr std::uintmax_t kMaximumFileBytes = 512ULL << 20;

std::uint32_t fillColour(const WallpaperOptions& options) {
  const std::vector<double> fill = options.fillColor.value_or(std::vector<double>{0, 0, 0, 1});
  const auto channel = [&](std::size_t i) {
    // The fourth value is alpha and is premultiplied because the fill is drawn over black. For
    // example, (1, 0.5, 0, 0.5) gives 128, 64, 0, which is 0x804000.
    return static_cast<std::uint32_t>(std::lround(std::clamp(fill[i] * fill[3], 0.0, 1.0) * 255));
  };
  return channel(0) << 16 | channel(1) << 8 | channel(2);
}

}  // namespace

PreparedWallpaper prepareWallpaper(const std::filesystem::path& file, const WallpaperOptions& options,
                                   const Rect& bounds) {
  const WallpaperFailure invalid(WallpaperFailure::invalidImage);
  if (!options.valid() || !bounds.valid()) throw invalid;
  std::string bytes;
  try {
    bytes = files::readFile(file, kMaximumFileBytes);
  } catch (const std::exception&) {
    // Any read error, including a file over the cap, is reported as an invalid image.
    throw invalid;
  }
  // Placed in the display's own space; without a word on clipping the
  // picture fills the display.
  const Rect screen{0, 0, bounds.width, bounds.height};
  const bool clipping = options.allowClipping.value_or(true);
  std::optional<Rect> frame;
  // The decoder passes the original size in. The callback records the frame and asks for the
  // frame's size rounded up. With no frame it asks for the original size, and the call then fails
  // below.
  const auto needed = [&](image::Size original) {
    frame = WallpaperPlacement::imageFrame(static_cast<double>(original.width), static_cast<double>(original.height),
                                           screen, options.scaling, clipping);
    if (!frame) return original;
    return image::Size{static_cast<std::int64_t>(std::ceil(frame->width)),
                       static_cast<std::int64_t>(std::ceil(frame->height))};
  };
  constexpr auto kSide = static_cast<std::uint32_t>(WallpaperDrawing::kMaximumSide);
  // Each side is capped at `kSide`, and the pixel count at `kSide` squared.
  const image::Limits limits{kSide, std::uint64_t{kSide} * kSide};
  std::optional<image::ReducedPicture> picture = image::decodeReduced(bytes, limits, needed);
  // A decode failure and a placement with no frame both throw.
  if (!picture || !frame) throw invalid;
  return PreparedWallpaper{Bitmap{picture->image.width, picture->image.height, std::move(picture->image.pixels)},
                           Rect{bounds.x + frame->x, bounds.y + frame->y, frame->width, frame->height},
                           fillColour(options)};
}

}  // namespace kadrel::desktop::x11
