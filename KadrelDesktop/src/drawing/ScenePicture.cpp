/*
 * Draws a scene with Cairo. sceneArea finds the rectangle of scene space to show. drawScene clips
 * to the box, paints the dark ground, and then has a Painter map each display and window from that
 * area into the box by one uniform scale. Displays are painted first, with their wallpaper;
 * windows follow from the back of the list forward. Each window shows its stored picture, copied
 * into a Cairo surface by surfaceOf and scaled by paintImage, or a label when the picture cannot
 * be read. The Painter builds the snapshot and wallpaper stores from storesBase once per drawScene
 * call.
 */
#include "drawing/ScenePicture.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/Bitmap.hpp>
#include <kadrel/WallpaperPlacement.hpp>
#include <kadrel/WallpaperStore.hpp>
#include <kadrel/WindowSnapshotMatch.hpp>
#include <kadrel/WindowSnapshotStore.hpp>

#include "platform/PremultipliedAlpha.hpp"

namespace kadrel::desktop {
namespace {

namespace fs = std::filesystem;

// Grows `area` to the bounding box of itself and `rect`: an invalid rect leaves it as it is, and
// an empty area simply takes rect. For example, {0,0,100,50} with {80,10,40,60} gives
// {0,0,120,70}.
std::optional<Rect> unite(std::optional<Rect> area, const Rect& rect) {
  if (!rect.valid()) return area;
  if (!area) return rect;
  const double left = std::min(area->x, rect.x);
  const double top = std::min(area->y, rect.y);
  const double right = std::max(area->x + area->width, rect.x + rect.width);
  const double bottom = std::max(area->y + area->height, rect.y + rect.height);
  return Rect{left, top, right - left, bottom - top};
}

// A Cairo surface holding `bitmap` (RGBA, straight alpha), or nothing when
// its size does not add up.
Surface surfaceOf(const Bitmap& bitmap) {
  // Rejects sides that are not positive or that pass Cairo's limit, and a pixel buffer whose
  // length is not width × height × Bitmap::kBytesPerPixel.
  if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > kMaximumImageSide ||
      bitmap.height > kMaximumImageSide ||
      bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width * bitmap.height * Bitmap::kBytesPerPixel)) {
    return nullptr;
  }
  Surface surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(bitmap.width), static_cast<int>(bitmap.height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Cairo asks for a flush before code writes an image surface's memory directly, and for
  // mark_dirty once it has finished.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  // Rows lie stride bytes apart, which can be more than width × 4, so each row is addressed
  // through the stride.
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (std::int64_t y = 0; y < bitmap.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (std::int64_t x = 0; x < bitmap.width; ++x) {
      const std::uint8_t* p = &bitmap.pixels[static_cast<std::size_t>((y * bitmap.width + x) * 4)];
      const std::uint32_t alpha = p[3];
      const auto premultiplied = [&](std::uint8_t channel) -> std::uint32_t {
        return kadrel::image::premultiplied(channel, p[3]);
      };
      // ARGB32 is one native-endian 32-bit word per pixel with premultiplied colour, so alpha goes
      // in the top byte and red, green and blue, each premultiplied by alpha, go below it.
      row[x] = alpha << 24 | premultiplied(p[0]) << 16 | premultiplied(p[1]) << 8 | premultiplied(p[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// Paints `image` (of its own pixel size) into `frame` of the preview.
void paintImage(cairo_t* context, cairo_surface_t* image, const Rect& frame) {
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  cairo_save(context);
  cairo_translate(context, frame.x, frame.y);
  // Maps the image's pixel size onto the frame: a 200-pixel-wide image in a 50-wide frame is drawn
  // at a scale of 0.25.
  cairo_scale(context, frame.width / width, frame.height / height);
  cairo_set_source_surface(context, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
  cairo_paint(context);
  // The restore undoes the translate and scale, so later drawing is back in preview coordinates.
  cairo_restore(context);
}

void label(cairo_t* context, const Rect& box, const std::vector<std::string>& lines, std::uint32_t rgb) {
  // The text size is a fifth of the box height, kept between 7 and 13: a 40-high box gives 8, and
  // a 100-high box gives 13.
  const double size = std::clamp(box.height / 5, 7.0, 13.0);
  cairo_save(context);
  cairo_rectangle(context, box.x, box.y, box.width, box.height);
  // The clip keeps long names and titles from spilling out of their box.
  cairo_clip(context);
  cairo_select_font_face(context, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, size);
  setColour(context, rgb);
  double y = box.y + size * 1.3;
  for (const std::string& line : lines) {
    // An empty line is skipped without taking a row, so a window with no title shows only its
    // name.
    if (line.empty()) continue;
    cairo_move_to(context, box.x + size * 0.4, y);
    cairo_show_text(context, line.c_str());
    y += size * 1.25;
  }
  cairo_restore(context);
}

// Holds one uniform scale, taken from the widths alone, so heights are scaled by the same factor
// and are drawn in proportion only when the box matches the area's proportions.
class Painter {
 public:
  Painter(cairo_t* context, const Rect& area, const Rect& box, const fs::path& storesBase)
      : context_(context),
        area_(area),
        box_(box),
        scale_(box.width / area.width),
        pictures_(storesBase),
        wallpapers_(storesBase) {}

  // With area {-1920,0,3840,1080} and box {10,10,384,108} the scale is 0.1, so a frame
  // {0,0,800,600} maps to {202,10,80,60}.
  Rect map(const Rect& rect) const {
    return {box_.x + (rect.x - area_.x) * scale_, box_.y + (rect.y - area_.y) * scale_, rect.width * scale_,
            rect.height * scale_};
  }

  void display(const Display& display, const std::optional<SceneWallpaper>& wallpaper) {
    if (!display.bounds.valid()) return;
    const Rect box = map(display.bounds);
    cairo_rectangle(context_, box.x, box.y, box.width, box.height);
    setColour(context_, 0x3c4043);
    cairo_fill(context_);
    // Only the display whose id matches the wallpaper's displayID gets the wallpaper; the others
    // stay plain grey.
    if (wallpaper && wallpaper->displayID == display.id) this->wallpaper(display, *wallpaper, box);
    // The half-pixel inset puts the one-pixel stroke on pixel centres just inside the box's edge.
    cairo_rectangle(context_, box.x + 0.5, box.y + 0.5, box.width - 1, box.height - 1);
    setColour(context_, 0x9aa0a6);
    cairo_set_line_width(context_, 1);
    cairo_stroke(context_);
  }

  void window(const SavedWindow& window) {
    if (!window.frame.valid()) return;
    const Rect box = map(window.frame);
    cairo_rectangle(context_, box.x, box.y, box.width, box.height);
    setColour(context_, 0xe8eaed);
    cairo_fill(context_);
    // The picture is tried first; the label is drawn only when there is no snapshot or it could
    // not be drawn.
    if (!(window.snapshot && picture(*window.snapshot, box))) {
      // The bundle ID stands in for an empty application name.
      label(context_, box, {window.appName.empty() ? window.bundleID : window.appName, window.title}, 0x202124);
    }
    cairo_rectangle(context_, box.x + 0.5, box.y + 0.5, box.width - 1, box.height - 1);
    setColour(context_, 0x5f6368);
    cairo_set_line_width(context_, 1);
    cairo_stroke(context_);
  }

 private:
  // Returns false on any failure, which tells window() to draw the label instead.
  bool picture(const WindowSnapshot& snapshot, const Rect& box) {
    Surface image;
    try {
      image = surfaceOf(pictures_.image(snapshot));
    } catch (const std::exception&) {
      return false;  // a missing or damaged picture falls back to the label
    }
    if (!image) return false;
    const std::optional<Rect> fitted = WindowSnapshotMatch::aspectFit(cairo_image_surface_get_width(image.get()),
                                                                      cairo_image_surface_get_height(image.get()), box);
    // Without a fitted frame the window gets its label.
    if (!fitted) return false;
    paintImage(context_, image.get(), *fitted);
    return true;
  }

  void wallpaper(const Display& display, const SceneWallpaper& wallpaper, const Rect& box) {
    const WallpaperOptions& options = wallpaper.options;
    // The fill colour goes down first, so it shows around an image that does not cover the
    // display.
    if (options.fillColor && options.valid()) {
      const std::vector<double>& c = *options.fillColor;
      cairo_rectangle(context_, box.x, box.y, box.width, box.height);
      cairo_set_source_rgba(context_, c[0], c[1], c[2], c[3]);
      cairo_fill(context_);
    }
    Surface image;
    try {
      // Cairo reads PNG only; other formats are named instead of drawn.
      image.reset(cairo_image_surface_create_from_png(wallpapers_.imageURL(wallpaper).c_str()));
    } catch (const std::exception&) {
    }
    // A wallpaper that cannot be loaded is named instead, and nothing more is drawn for it.
    if (!image || cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) {
      label(context_, box, {"", "wallpaper " + wallpaper.filename}, 0xe8eaed);
      return;
    }
    // An absent choice fills the screen, as the desktop does by default.
    const std::optional<Rect> frame = WallpaperPlacement::imageFrame(
        cairo_image_surface_get_width(image.get()), cairo_image_surface_get_height(image.get()), display.bounds,
        options.scaling, options.allowClipping.value_or(true));
    // With no frame, only the fill colour or the grey ground remains.
    if (!frame) return;
    cairo_save(context_);
    cairo_rectangle(context_, box.x, box.y, box.width, box.height);
    // The image frame may reach past the display when clipping is allowed, so drawing is clipped
    // to the display's box.
    cairo_clip(context_);
    // The frame is in scene coordinates, like display.bounds, so it is mapped into the preview.
    paintImage(context_, image.get(), map(*frame));
    cairo_restore(context_);
  }

  cairo_t* context_;
  Rect area_;
  Rect box_;
  double scale_;
  WindowSnapshotStore pictures_;
  WallpaperStore wallpapers_;
};

}  // namespace

std::optional<Rect> sceneArea(const Scene& scene) {
  std::optional<Rect> area;
  for (const Display& display : scene.displays) area = unite(area, display.bounds);
  if (!area) {
    for (const SavedWindow& window : scene.windows) area = unite(area, window.frame);
  }
  if (!area || !area->valid()) return std::nullopt;
  return area;
}

void drawScene(cairo_t* context, const Scene& scene, const fs::path& storesBase, const Rect& box) {
  const std::optional<Rect> area = sceneArea(scene);
  cairo_save(context);
  cairo_rectangle(context, box.x, box.y, box.width, box.height);
  // Everything drawn afterwards, wallpapers and labels included, stays inside the box.
  cairo_clip(context);
  setColour(context, 0x202124);
  cairo_paint(context);
  if (area) {
    // The Painter and its stores live only for this call.
    Painter painter(context, *area, box, storesBase);
    for (const Display& display : scene.displays) painter.display(display, scene.wallpaper);
    // Window lists run front to back; painting the last first leaves the first on top.
    for (auto window = scene.windows.rbegin(); window != scene.windows.rend(); ++window) painter.window(*window);
  }
  // Drops the clip and restores the caller's source colour.
  cairo_restore(context);
}

void setColour(cairo_t* context, std::uint32_t rgb) {
  // For example, 0x3c4043 becomes red 60/255, green 64/255 and blue 67/255.
  cairo_set_source_rgb(context, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

void releaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace kadrel::desktop
