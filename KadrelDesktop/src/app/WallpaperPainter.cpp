#include "app/WallpaperPainter.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>

#include <kadrel/WallpaperFailure.hpp>
#include <kadrel/WallpaperPlacement.hpp>

#include "common/ManagementProtocol.hpp"

namespace kadrel::desktop {
namespace {

constexpr const char* kNotPng =
    "Kadrel shows PNG wallpapers up to 16384 pixels a side; convert the picture to PNG and choose it again.";

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
struct ContextRelease {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};

// Whether `file` starts as a PNG whose header names a size Cairo may decode.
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

// Cairo's premultiplied native-endian ARGB as straight RGBA.
Bitmap toBitmap(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  Bitmap bitmap;
  bitmap.width = cairo_image_surface_get_width(surface);
  bitmap.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width * bitmap.height * Bitmap::kBytesPerPixel));
  std::uint8_t* out = bitmap.pixels.data();
  for (std::int64_t y = 0; y < bitmap.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (std::int64_t x = 0; x < bitmap.width; ++x) {
      const std::uint32_t pixel = row[x];
      const std::uint32_t alpha = pixel >> 24;
      const auto straight = [&](std::uint32_t premultiplied) {
        return static_cast<std::uint8_t>(
            alpha == 0 ? 0 : std::min<std::uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha));
      };
      *out++ = straight((pixel >> 16) & 0xFF);
      *out++ = straight((pixel >> 8) & 0xFF);
      *out++ = straight(pixel & 0xFF);
      *out++ = static_cast<std::uint8_t>(alpha);
    }
  }
  return bitmap;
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

std::optional<Bitmap> WallpaperPainter::compose(const std::filesystem::path& file, const WallpaperOptions& options,
                                                const Rect& bounds) {
  if (!pngOfSensibleSize(file) || !bounds.valid() || bounds.width > kMaximumSide || bounds.height > kMaximumSide) {
    return std::nullopt;
  }
  const Surface picture(cairo_image_surface_create_from_png(file.c_str()));
  if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  const double width = cairo_image_surface_get_width(picture.get());
  const double height = cairo_image_surface_get_height(picture.get());
  // Placed in the display's own space, whose origin is the canvas corner.
  const Rect screen{0, 0, std::round(bounds.width), std::round(bounds.height)};
  // Without a word on clipping, the picture fills the screen.
  const std::optional<Rect> frame =
      WallpaperPlacement::imageFrame(width, height, screen, options.scaling, options.allowClipping.value_or(true));
  if (!frame) return std::nullopt;

  const Surface canvas(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(screen.width), static_cast<int>(screen.height)));
  if (cairo_surface_status(canvas.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  const std::unique_ptr<cairo_t, ContextRelease> context(cairo_create(canvas.get()));
  const std::vector<double> fill = options.fillColor.value_or(std::vector<double>{0, 0, 0, 1});
  cairo_set_source_rgba(context.get(), fill[0], fill[1], fill[2], fill[3]);
  cairo_paint(context.get());
  cairo_translate(context.get(), frame->x, frame->y);
  cairo_scale(context.get(), frame->width / width, frame->height / height);
  cairo_set_source_surface(context.get(), picture.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(context.get()), CAIRO_FILTER_GOOD);
  cairo_paint(context.get());
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return toBitmap(canvas.get());
}

std::optional<std::filesystem::path> WallpaperPainter::paint(const SceneWallpaper& wallpaper,
                                                             const std::vector<Display>& displays) const {
  const std::filesystem::path file = store_.imageURL(wallpaper);
  const auto display =
      std::find_if(displays.begin(), displays.end(), [&](const Display& d) { return d.id == wallpaper.displayID; });
  if (display == displays.end()) return std::nullopt;
  std::optional<Bitmap> image = compose(file, wallpaper.options, display->bounds);
  if (!image) throw WallpaperFailure(WallpaperFailure::invalidImage);
  windows_.drawWallpapers({WallpaperDrawing{wallpaper.displayID, file, std::move(*image), display->bounds}});
  return file;
}

}  // namespace kadrel::desktop
