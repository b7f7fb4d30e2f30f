#include "app/WallpaperPainter.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

#include <kadrel/WallpaperFailure.hpp>

#include "common/ManagementProtocol.hpp"
#include "platform/PremultipliedAlpha.hpp"

namespace kadrel::desktop {
namespace {

constexpr const char* kNotPng =
    "Kadrel shows PNG wallpapers up to 16384 pixels a side; convert the picture to PNG and choose it again.";

// Whether `file` starts as a PNG whose header names a size a window system decodes.
bool pngOfSensibleSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 24> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
  constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(kSignature.begin(), kSignature.end(), head.begin())) return false;
  if (!std::equal(head.begin() + 12, head.begin() + 16, "IHDR")) return false;
  const auto big = [&](std::size_t at) {
    return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) | (std::uint32_t{head[at + 2]} << 8) |
           std::uint32_t{head[at + 3]};
  };
  const std::uint32_t width = big(16);
  const std::uint32_t height = big(20);
  return width >= 1 && height >= 1 && width <= WallpaperPainter::kMaximumSide &&
         height <= WallpaperPainter::kMaximumSide;
}

}  // namespace

SceneWallpaper WallpaperPainter::import(const std::filesystem::path& file, const std::string& displayID,
                                        const WallpaperOptions& options) const {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    throw ManagementError("No picture file is at " + file.string() + "; check the path and try again.");
  }
  if (!pngOfSensibleSize(file)) throw ManagementError(kNotPng);
  return store_.importImage(file, displayID, options);
}

std::optional<std::filesystem::path> WallpaperPainter::paint(const SceneWallpaper& wallpaper,
                                                             const std::vector<Display>& displays) const {
  const std::filesystem::path file = store_.imageURL(wallpaper);
  const auto display =
      std::find_if(displays.begin(), displays.end(), [&](const Display& d) { return d.id == wallpaper.displayID; });
  if (display == displays.end()) return std::nullopt;
  windows_.drawWallpapers({WallpaperDrawing{wallpaper.displayID, file, wallpaper.options}});
  return file;
}

}  // namespace kadrel::desktop
