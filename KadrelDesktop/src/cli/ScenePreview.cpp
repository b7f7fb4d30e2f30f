/*
 * Sizes, draws and writes a scene's preview PNG. previewSize scales the scene's drawn area to the
 * requested width. writePreview makes an ARGB32 cairo surface of that size and has drawScene paint
 * the whole scene onto it. It then hands the surface to writeAtomically, which streams the PNG
 * through writeTo into a temporary file in the output's folder and renames it over the output.
 */
#include "cli/ScenePreview.hpp"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "cli/Commands.hpp"
#include "drawing/ScenePicture.hpp"

namespace kadrel::cli {
namespace {

namespace fs = std::filesystem;

// This is cairo's PNG stream callback; `closure` points at the file descriptor. It loops because
// write may take only part of the data, retries when interrupted, and treats a zero-byte write as
// failure so the loop cannot spin.
cairo_status_t writeTo(void* closure, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<int*>(closure);
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return CAIRO_STATUS_WRITE_ERROR;
    data += written;
    length -= static_cast<unsigned int>(written);
  }
  return CAIRO_STATUS_SUCCESS;
}

// Wraps an errno value as a filesystem_error carrying the path, which main prints as the path
// followed by the reason.
[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

void writeAtomically(cairo_surface_t* surface, const fs::path& output) {
  // The temporary file goes in the output's own folder so that rename stays within one file
  // system; a bare file name uses ".". Example: "shots/a.png" becomes "shots/.a.png.XXXXXX", and
  // mkstemp replaces the Xs.
  const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
  std::string temporary = (folder / ("." + output.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) fail("create", folder, errno);
  // mkstemp creates 0600; a preview is an ordinary document of the user's.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  int descriptor = fd;
  // Each step runs only while no error has been recorded. A copy of fd is passed because the
  // callback takes a non-const pointer.
  if (error == 0 && cairo_surface_write_to_png_stream(surface, &writeTo, &descriptor) != CAIRO_STATUS_SUCCESS) {
    error = errno != 0 ? errno : EIO;
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // close runs on every path so the descriptor is never leaked; its error is kept only when it is
  // the first one.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), output.c_str()) != 0) error = errno;
  // On any failure the temporary file is removed and the output is left as it was.
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail("write", output, error);
  }
}

Rect drawnArea(const Scene& scene) {
  const std::optional<Rect> area = desktop::sceneArea(scene);
  if (!area) {
    throw CommandFailure("The scene \"" + scene.name + "\" has no display or window with a valid frame to draw.");
  }
  return *area;
}

}  // namespace

PreviewSize previewSize(const Scene& scene, int width) {
  const Rect area = drawnArea(scene);
  // The height keeps the area's aspect ratio. Example: an area of 3840×1080 at width 1200 gives
  // 337.5, which rounds to 338.
  const double height = std::round(area.height * width / area.width);
  if (width < 1 || height > desktop::kMaximumImageSide) {
    throw CommandFailure("A preview of \"" + scene.name + "\" " + std::to_string(width) +
                         " pixels wide would be too tall: use a smaller --width.");
  }
  // A very flat area still yields a picture one pixel tall. Example: 10000×1 at width 1200 gives
  // 0.12, which rounds to 0 and becomes 1.
  return {width, std::max(1, static_cast<int>(height))};
}

PreviewSize writePreview(const Scene& scene, const fs::path& storesBase, int width, const fs::path& output) {
  const PreviewSize size = previewSize(scene, width);
  const desktop::Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
  const desktop::Context context(cairo_create(surface.get()));
  // cairo_create on a surface that failed to allocate returns a context in an error state, so this
  // one check covers both allocations.
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::system_error(std::make_error_code(std::errc::not_enough_memory), "draw the preview");
  }
  desktop::drawScene(context.get(), scene, storesBase,
                     Rect{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});

  // Flushing makes sure all pending drawing is in the surface's memory before it is encoded.
  cairo_surface_flush(surface.get());
  writeAtomically(surface.get(), output);
  return size;
}

}  // namespace kadrel::cli
