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
namespace {

// How long after leaving a maximised state new decorations still count as
// its consequence.
constexpr auto kRestoreLimit = std::chrono::seconds(2);

}  // namespace

X11WindowSystem::X11WindowSystem(const std::string& display) : connection_(std::make_unique<Connection>(display)) {
  monitors_ = hasMonitors(*connection_);
  capturing_ = startCapturing(*connection_);
  events_ = std::make_unique<EventWatch>(*connection_, monitors_);
  connection_->sync();
  settle();
}

X11WindowSystem::~X11WindowSystem() = default;

void X11WindowSystem::settle() {
  connection_->throwIfBroken();
  events_->collectQueued();
}

Capabilities X11WindowSystem::capabilities() const {
  return Capabilities{.minimize = true, .move = true, .pictures = capturing_, .workspaces = true};
}

std::vector<Display> X11WindowSystem::displays() {
  auto layout = readDisplayLayout(*connection_, monitors_);
  settle();
  return std::move(layout.displays);
}

std::vector<WindowInfo> X11WindowSystem::windows() {
  // The origin moves with the primary monitor, so it is read with the windows.
  const RootPoint origin = readDisplayLayout(*connection_, monitors_).origin;
  auto windows = readWindows(*connection_, origin);
  settle();
  return windows;
}

void X11WindowSystem::moveResize(std::uint32_t window, const Rect& frame) {
  if (!frame.valid()) throw std::invalid_argument("moveResize: the frame is not a valid rectangle");
  pendingFrames_.erase(window);
  const MoveResizeSent sent =
      requestMoveResize(*connection_, window, frame, readDisplayLayout(*connection_, monitors_).origin);
  if (sent.stateRemoved)
    pendingFrames_[window] = {frame, sent.extents, std::chrono::steady_clock::now() + kRestoreLimit};
  settle();
}

void X11WindowSystem::minimize(std::uint32_t window) {
  requestMinimize(*connection_, window);
  settle();
}

void X11WindowSystem::unminimize(std::uint32_t window) { activate(window); }

void X11WindowSystem::activate(std::uint32_t window) {
  requestActivate(*connection_, window);
  settle();
}

std::optional<Bitmap> X11WindowSystem::picture(std::uint32_t window, std::int64_t longestSide) {
  if (!capturing_) return std::nullopt;
  auto picture = capturePicture(*connection_, window, longestSide);
  settle();
  return picture;
}

void X11WindowSystem::drawWallpapers(const std::vector<WallpaperDrawing>& drawings) {
  paintWallpapers(*connection_, readDisplayLayout(*connection_, monitors_), drawings);
  settle();
}

std::optional<std::filesystem::path> X11WindowSystem::wallpaperFile(const std::string& displayID) {
  auto file = recordedWallpaper(*connection_, displayID);
  settle();
  return file;
}

int X11WindowSystem::fileDescriptor() const { return events_->descriptor(); }

void X11WindowSystem::dispatchPending(const std::function<void(Change)>& changed) {
  const EventWatch::Changes changes = events_->drain();
  if (!pendingFrames_.empty()) {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(pendingFrames_, [&](const auto& entry) { return entry.second.until < now; });
    for (xcb_window_t window : changes.newExtents) {
      const auto pending = pendingFrames_.find(window);
      if (pending == pendingFrames_.end() || frameExtents(*connection_, window) == pending->second.extents) continue;
      pending->second.extents = requestMoveResize(*connection_, window, pending->second.frame,
                                                  readDisplayLayout(*connection_, monitors_).origin)
                                    .extents;
    }
  }
  // Sends what the last handler queued, and what handling the events sent
  // (new windows' event selections).
  xcb_flush(connection_->get());
  settle();
  if (changes.windows) changed(Change::windows);
  if (changes.displays) changed(Change::displays);
}

}  // namespace kadrel::desktop::x11
