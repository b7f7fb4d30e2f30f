/*
 * Works out where a wallpaper image of a given pixel size lands on a screen, and which part of it
 * shows through a region. imageFrame sizes the image by scaling mode (1 stretch, 2 original size,
 * 3 or unset proportional) and centres it on the screen. sourceRect intersects screen, frame and
 * region, then maps the overlap back into image pixels. Unknown modes, invalid rects, non-positive
 * or non-finite sizes and empty overlaps give nullopt.
 */
#include "kadrel/WallpaperPlacement.hpp"

#include <algorithm>
#include <cmath>

namespace kadrel::WallpaperPlacement {
namespace {

constexpr std::int64_t kStretch = 1;
constexpr std::int64_t kOriginalSize = 2;
constexpr std::int64_t kProportional = 3;

bool isPositiveSize(double side) { return std::isfinite(side) && side > 0; }

}  // namespace

std::optional<Rect> imageFrame(double width, double height, const Rect& screen, std::optional<std::int64_t> scaling,
                               bool allowClipping) {
  if (!screen.valid() || !isPositiveSize(width) || !isPositiveSize(height)) return std::nullopt;
  double placedWidth = 0;
  double placedHeight = 0;
  switch (scaling.value_or(kProportional)) {
    case kProportional: {
      const double widthRatio = screen.width / width;
      const double heightRatio = screen.height / height;
      // With clipping, the larger ratio fills the screen and overflows one side; without it, the
      // smaller ratio fits the whole image. For a 1920x1080 image on a 1440x900 screen the ratios
      // are 0.75 and 0.833: clipping gives 1600x900, fitting gives 1440x810.
      const double factor = allowClipping ? (widthRatio <= heightRatio ? heightRatio : widthRatio)
                                          : (heightRatio < widthRatio ? heightRatio : widthRatio);
      placedWidth = factor * width;
      placedHeight = factor * height;
      break;
    }
    case kStretch:
      placedWidth = screen.width;
      placedHeight = screen.height;
      break;
    case kOriginalSize:
      placedWidth = width;
      placedHeight = height;
      break;
    default: return std::nullopt;
  }
  // Centring gives a negative offset on an overflowing side: the 1600-wide frame above starts at x
  // = -80.
  const Rect frame{(screen.width - placedWidth) * 0.5 + screen.x, (screen.height - placedHeight) * 0.5 + screen.y,
                   placedWidth, placedHeight};
  if (!frame.valid()) return std::nullopt;
  return frame;
}

std::optional<Rect> sourceRect(const Rect& region, double width, double height, const Rect& screen,
                               std::optional<std::int64_t> scaling, bool allowClipping) {
  if (!region.valid()) return std::nullopt;
  const std::optional<Rect> frame = imageFrame(width, height, screen, scaling, allowClipping);
  if (!frame) return std::nullopt;
  const double left = std::max({screen.x, frame->x, region.x});
  const double top = std::max({screen.y, frame->y, region.y});
  const double right = std::min({screen.x + screen.width, frame->x + frame->width, region.x + region.width});
  const double bottom = std::min({screen.y + screen.height, frame->y + frame->height, region.y + region.height});
  if (!(right > left) || !(bottom > top)) return std::nullopt;
  // Offsets from the frame origin are scaled by image pixels per screen point. With the frame at x
  // = -80, 1600 wide for 1920 pixels, screen x 0 maps to source x 96.
  return Rect{(left - frame->x) * width / frame->width, (top - frame->y) * height / frame->height,
              (right - left) * width / frame->width, (bottom - top) * height / frame->height};
}

}  // namespace kadrel::WallpaperPlacement
