#include "app/WallpaperPainter.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <utility>

#include <kadrel/WallpaperFailure.hpp>

#include "common/ManagementProtocol.hpp"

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

asio::awaitable<SceneWallpaper> WallpaperPainter::import(std::filesystem::path file, std::string displayID,
                                                         WallpaperOptions options) const {
  // The store is a folder and nothing else, so the workers get a copy.
  auto copy = [store = store_, file = std::move(file), displayID = std::move(displayID), options = std::move(options)] {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
      throw ManagementError("No picture file is at " + file.string() + "; check the path and try again.");
    }
    if (!pngOfSensibleSize(file)) throw ManagementError(kNotPng);
    return store.importImage(file, displayID, options);
  };
  // Made apart from the co_await: g++ 12 destroys a lambda temporary in a
  // co_await expression twice.
  asio::awaitable<SceneWallpaper> copying = workers_.run(std::move(copy));
  co_return co_await std::move(copying);
}

asio::awaitable<std::optional<std::filesystem::path>> WallpaperPainter::paint(SceneWallpaper wallpaper) const {
  std::vector<Display> displays = windows_.displays();
  if (std::none_of(displays.begin(), displays.end(), [&](const Display& d) { return d.id == wallpaper.displayID; })) {
    co_return std::nullopt;
  }
  // Checking the stored copy and decoding it touch only files; preparing is
  // the part of the window system that may run on another thread.
  using Prepared = std::pair<std::filesystem::path, std::shared_ptr<PreparedWallpapers>>;
  auto prepare = [store = store_, windows = &windows_, wallpaper = std::move(wallpaper),
                  displays = std::move(displays)]() -> Prepared {
    std::filesystem::path file = store.imageURL(wallpaper);
    std::shared_ptr<PreparedWallpapers> prepared =
        windows->prepareWallpapers({WallpaperDrawing{wallpaper.displayID, file, wallpaper.options}}, displays);
    return {std::move(file), std::move(prepared)};
  };
  asio::awaitable<Prepared> preparing = workers_.run(std::move(prepare));
  const Prepared prepared = co_await std::move(preparing);
  windows_.drawWallpapers(*prepared.second);
  co_return prepared.first;
}

}  // namespace kadrel::desktop
