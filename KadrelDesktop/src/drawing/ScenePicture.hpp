#pragma once
// The picture of a scene for people, shared by `kadrel preview` and the
// scene strip: its displays to scale with the scene's wallpaper, and each
// window's frame showing its stored picture or, without one, the
// application's name and the window's title. Drawing reads the picture and
// wallpaper files, so it belongs off the application's main loop; it touches
// nothing else and may run on any thread, one context per thread.

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include <kadrel/Scene.hpp>

namespace kadrel::desktop {

// Cairo's own limit on an image side.
inline constexpr double kMaximumImageSide = 32767;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// The area a picture of `scene` shows: its displays, or its windows when it
// has no valid display; nothing when none of them has a valid frame.
std::optional<Rect> sceneArea(const Scene& scene);

// Draws `scene` into `box` of `context`, its area scaled by box.width /
// area.width from the box's top-left corner (give the box the area's
// proportions), on a dark ground that fills the box. Pictures and wallpapers
// are read from the stores under `storesBase` ("WindowSnapshots",
// "Wallpapers"); one that cannot be read is drawn as a labelled box. A scene
// with nothing to draw leaves the ground alone.
void drawScene(cairo_t* context, const Scene& scene, const std::filesystem::path& storesBase, const Rect& box);

// Sets the context's source to the opaque colour 0xRRGGBB.
void setColour(cairo_t* context, std::uint32_t rgb);

// Frees the font and drawing caches that Cairo and fontconfig keep for the
// life of the process, so that a leak checker sees only real leaks. Call it
// once nothing draws any more, at the program's end.
void releaseDrawingCaches();

}  // namespace kadrel::desktop
