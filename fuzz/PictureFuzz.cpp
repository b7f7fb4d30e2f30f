// Arbitrary bytes through the picture checks of the window picture store and
// the wallpaper store: no crash, no hang, and no pixel memory for a picture
// beyond their limits. A window picture that passes must survive a round
// trip through the PNG encoder unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "pictures/PictureChecks.hpp"
#include "platform/Image.hpp"

namespace {

// The record sizes the window picture store would check a file against; the
// first byte picks one, so that matching and mismatching sizes both occur.
constexpr std::int64_t kSides[] = {1, 2, 3, 8, 16, 17, 32, 64, 512};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kadrel;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (bytes.size() <= pictures::kMaximumSnapshotFileBytes) {
    const std::int64_t side = bytes.empty() ? 1 : kSides[static_cast<std::uint8_t>(bytes[0]) % std::size(kSides)];
    for (const std::int64_t width : {side, std::int64_t{2}}) {
      const std::optional<Bitmap> picture = pictures::snapshotPicture(bytes, width, side);
      if (!picture) continue;
      const std::optional<std::string> png = pictures::encodePng(*picture);
      if (!png || pictures::snapshotPicture(*png, width, side) != picture) std::abort();
    }
  }
  if (bytes.size() <= pictures::kMaximumWallpaperFileBytes) pictures::isWallpaperPicture(bytes);
  return 0;
}
