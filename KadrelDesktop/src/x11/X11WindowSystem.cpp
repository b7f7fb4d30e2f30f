#include "x11/X11WindowSystem.hpp"

#include <stdexcept>

#include "x11/Connection.hpp"
#include "x11/EventWatch.hpp"
#include "x11/Monitors.hpp"
#include "x11/Wallpapers.hpp"
#include "x11/WindowActions.hpp"
#include "x11/WindowPicture.hpp"
#include "x11/Windows.hpp"

namespace kadrel::desktop::x11 {

X11WindowSystem::X11WindowSystem(const std::string& display) : connection_(std::make_unique<Connection>(display)) {
  monitors_ = hasMonitors(*connection_);
  capturing_ = startCapturing(*connection_);
  events_ = std::make_unique<EventWatch>(*connection_, monitors_);
  connection_->sync();
}

X11WindowSystem::~X11WindowSystem() = default;

std::vector<Display> X11WindowSystem::displays() {
  auto layout = readDisplayLayout(*connection_, monitors_);
  connection_->throwIfBroken();
  return std::move(layout.displays);
}

std::vector<WindowInfo> X11WindowSystem::windows() {
  // The origin moves with the primary monitor, so it is read with the windows.
  const RootPoint origin = readDisplayLayout(*connection_, monitors_).origin;
  auto windows = readWindows(*connection_, origin);
  connection_->throwIfBroken();
  return windows;
}

void X11WindowSystem::moveResize(std::uint32_t window, const Rect& frame) {
  if (!frame.valid()) throw std::invalid_argument("moveResize: the frame is not a valid rectangle");
  requestMoveResize(*connection_, window, frame, readDisplayLayout(*connection_, monitors_).origin);
  connection_->throwIfBroken();
}

void X11WindowSystem::minimize(std::uint32_t window) {
  requestMinimize(*connection_, window);
  connection_->throwIfBroken();
}

void X11WindowSystem::unminimize(std::uint32_t window) { activate(window); }

void X11WindowSystem::activate(std::uint32_t window) {
  requestActivate(*connection_, window);
  connection_->throwIfBroken();
}

std::optional<Bitmap> X11WindowSystem::picture(std::uint32_t window, std::int64_t longestSide) {
  if (!capturing_) return std::nullopt;
  auto picture = capturePicture(*connection_, window, longestSide);
  connection_->throwIfBroken();
  return picture;
}

void X11WindowSystem::drawWallpapers(const std::vector<WallpaperDrawing>& drawings) {
  paintWallpapers(*connection_, readDisplayLayout(*connection_, monitors_), drawings);
  connection_->throwIfBroken();
}

std::optional<std::filesystem::path> X11WindowSystem::wallpaperFile(const std::string& displayID) {
  auto file = recordedWallpaper(*connection_, displayID);
  connection_->throwIfBroken();
  return file;
}

void X11WindowSystem::flush() {
  xcb_flush(connection_->get());
  connection_->throwIfBroken();
}

int X11WindowSystem::fileDescriptor() const { return xcb_get_file_descriptor(connection_->get()); }

void X11WindowSystem::dispatchPending(const std::function<void(Change)>& changed) {
  const EventWatch::Changes changes = events_->drain();
  // Flush what handling the events sent (new windows' event selections).
  xcb_flush(connection_->get());
  if (changes.windows) changed(Change::windows);
  if (changes.displays) changed(Change::displays);
}

}  // namespace kadrel::desktop::x11
