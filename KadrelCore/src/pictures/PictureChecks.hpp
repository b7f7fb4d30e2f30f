#pragma once

// What the two picture stores accept as a picture, apart from the files that
// hold them, so that the stores and the fuzzer apply the very same checks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kadrel/Bitmap.hpp"

namespace kadrel::pictures {

// A stored window picture is read only when its file is at most this long.
inline constexpr std::uintmax_t kMaximumSnapshotFileBytes = 4'000'000;

// A wallpaper file longer than this is not read as a picture.
inline constexpr std::uintmax_t kMaximumWallpaperFileBytes = std::uintmax_t{256} << 20;

// The picture held by the bytes of a stored window picture whose record says
// `width` × `height`: a PNG file holding exactly one image of exactly that
// size, or nothing.
std::optional<Bitmap> snapshotPicture(std::string_view bytes, std::int64_t width, std::int64_t height);

// Whether `bytes` are a picture file whose first image decodes completely
// and is at least one pixel wide and high. Pictures beyond 32,768 pixels a
// side or 2^27 pixels in all (16,384 × 8,192) are refused unread.
bool isWallpaperPicture(std::string_view bytes);

// A standard PNG file holding `bitmap` as its one image; nothing when the
// bitmap's pixels do not match its size or the encoder fails.
std::optional<std::string> encodePng(const Bitmap& bitmap);

}  // namespace kadrel::pictures
