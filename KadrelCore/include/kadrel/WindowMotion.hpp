#pragma once

#include <cstdint>
#include <optional>

#include "kadrel/Geometry.hpp"

namespace kadrel {

// The animation of a window moving to its place in a scene.
namespace WindowMotion {

// The length of one window animation, in seconds.
inline constexpr double duration = 0.28;

// The largest number of frames an animation is drawn in.
inline constexpr std::int64_t maximumFrames = 14;

// The frame to show at `progress` (0 at the start, 1 at the end) of the move
// from `from` to `to`, on a cubic ease-out curve: fast start, slow finish.
// Progress at or below 0 gives `from`, at or above 1 gives `to`, exactly.
// Nothing when either frame is not valid, the progress is not finite, or the
// frame in between would not be valid.
std::optional<Rect> frame(const Rect& from, const Rect& to, double progress);

}  // namespace WindowMotion
}  // namespace kadrel
