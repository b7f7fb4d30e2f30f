#pragma once

#include <cstdint>
#include <optional>

#include "kadrel/Geometry.hpp"

// Where a desktop picture lands on a screen, and which part of it shows in a
// region of the screen. Pure arithmetic in the screen's coordinates; the
// picture's size is taken in the same units.
namespace kadrel::WallpaperPlacement {

// The picture's frame, centred on `screen`, for the placement mode
// `scaling`: absent or 3 scales proportionally (to cover the screen with
// `allowClipping`, to fit inside it without), 1 stretches to the screen, 2
// keeps the picture's own size. Nothing for another mode, an invalid screen,
// a size that is not finite and positive, or a frame that is not valid.
std::optional<Rect> imageFrame(double width, double height, const Rect& screen, std::optional<std::int64_t> scaling,
                               bool allowClipping);

// The part of the picture, in its own coordinates (origin at the frame's
// corner, axes as the screen's), that shows inside `region` of the screen;
// nothing for an invalid region, no frame, or an overlap of region, screen
// and frame that is empty or only an edge.
std::optional<Rect> sourceRect(const Rect& region, double width, double height, const Rect& screen,
                               std::optional<std::int64_t> scaling, bool allowClipping);

}  // namespace kadrel::WallpaperPlacement
