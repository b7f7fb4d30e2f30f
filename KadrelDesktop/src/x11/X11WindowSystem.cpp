/*
 * Runs the window system over one xcb connection. Each update drains the arrived events into the
 * key grabs, the overlay and the screen model, in that order, then refreshes the model and adds
 * its changes to `unreported_` until dispatchPending hands them out. Every public call ends in
 * settle, which throws on a lost connection and keeps the event descriptor readable while anything
 * is still unreported. Move-resizes that had to leave a maximised state are kept for a short time
 * and sent again when the manager announces new extents.
 */
#include "x11/X11WindowSystem.hpp"

#include <stdexcept>
#include <utility>

#include "x11/Connection.hpp"
#include "x11/EventWatch.hpp"
#include "x11/KeyGrabs.hpp"
#include "x11/ManagerCheck.hpp"
#include "x11/Monitors.hpp"
#include "x11/Overlay.hpp"
#include "x11/ScreenModel.hpp"
#include "x11/Wallpapers.hpp"
#include "x11/WindowActions.hpp"
#include "x11/WindowPicture.hpp"
#include "x11/Workspaces.hpp"

namespace kadrel::desktop::x11 {
namespace {

// How long after leaving a maximised state new decorations still count as
// its consequence.
constexpr auto kRestoreLimit = std::chrono::seconds(2);

// How long a window manager may take to come up when the session starts it
// together with the application.
constexpr auto kManagerLimit = std::chrono::seconds(5);

}  // namespace

// The manager wait comes first, so the model is built on a managed screen. The model is given
// whether RandR monitors exist. The overlay reads the origin from the model each time through the
// lambda; overlay_ is declared after model_, so it is destroyed first and the lambda never
// outlives the model.
X11WindowSystem::X11WindowSystem(const std::string& display) : connection_(std::make_unique<Connection>(display)) {
  awaitEwmhManager(*connection_, kManagerLimit);
  const bool monitors = hasMonitors(*connection_);
  capturing_ = startCapturing(*connection_);
  events_ = std::make_unique<EventWatch>(*connection_);
  model_ = std::make_unique<ScreenModel>(*connection_, monitors);
  keys_ = std::make_unique<X11KeyGrabs>(*connection_);
  overlay_ = std::make_unique<X11Overlay>(*connection_, [this] { return model_->layout().origin; });
  // Waits until the server has handled every setup request before the first settle.
  connection_->sync();
  settle();
}

X11WindowSystem::~X11WindowSystem() = default;

void X11WindowSystem::settle() {
  connection_->throwIfBroken();
  // The flag says whether anything is left to report, so the descriptor stays readable for those
  // changes, key presses and overlay events even when no new event is queued.
  events_->collectQueued(unreported_.windows || unreported_.displays || keys_->pending() || overlay_->pending());
}

void X11WindowSystem::update() {
  events_->drain([&](const xcb_generic_event_t& event) {
    keys_->note(event);
    overlay_->note(event);
    model_->note(event);
  });
  // The refresh re-reads only the parts the drained events made stale.
  const ScreenModel::Changes changes = model_->refresh();
  // Changes build up across calls here and are cleared only by dispatchPending, so displays() and
  // windows() do not swallow them.
  unreported_.add(changes);
  if (pendingFrames_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  // Expired entries are dropped first, so a frame is sent again only within kRestoreLimit of the
  // request that made it.
  std::erase_if(pendingFrames_, [&](const auto& entry) { return entry.second.until < now; });
  for (xcb_window_t window : changes.newExtents) {
    const auto pending = pendingFrames_.find(window);
    const WindowRecord* record = model_->find(window);
    // A window that is gone has no record. Extents equal to those the last request was computed
    // with need no new request.
    if (pending == pendingFrames_.end() || record == nullptr || record->extents == pending->second.extents) continue;
    // Storing the extents this request used means the frame is sent once for each new set of
    // decorations, not on every update.
    pending->second.extents =
        requestMoveResize(*connection_, window, *record, pending->second.frame, model_->layout().origin).extents;
  }
}

Capabilities X11WindowSystem::capabilities() const {
  return Capabilities{.minimize = true, .move = true, .pictures = capturing_, .workspaces = true};
}

std::vector<Display> X11WindowSystem::displays() {
  update();
  settle();
  return model_->layout().displays;
}

std::vector<WindowInfo> X11WindowSystem::windows() {
  update();
  settle();
  return model_->windows();
}

void X11WindowSystem::moveResize(std::uint32_t window, const Rect& frame) {
  // The throw comes before anything changes, so an earlier pending frame for the window stays as
  // it was.
  if (!frame.valid()) throw std::invalid_argument("moveResize: the frame is not a valid rectangle");
  // A new request replaces any pending one, so an older frame is never sent again over a newer
  // one.
  pendingFrames_.erase(window);
  const WindowRecord* record = model_->find(window);
  if (record == nullptr) {
    // A window opened since the events were last taken in is known once they are.
    update();
    record = model_->find(window);
  }
  // settle returns void, so this both ends the call and returns.
  if (record == nullptr) return settle();  // not a managed window, or gone
  const MoveResizeSent sent = requestMoveResize(*connection_, window, *record, frame, model_->layout().origin);
  // A frame is remembered only when a maximised or full-screen state had to be removed to place
  // the window.
  if (sent.stateRemoved)
    pendingFrames_[window] = {frame, sent.extents, std::chrono::steady_clock::now() + kRestoreLimit};
  settle();
}

void X11WindowSystem::minimize(std::uint32_t window) {
  requestMinimize(*connection_, window);
  settle();
}

// Bringing a minimised window back is done by activating it.
void X11WindowSystem::unminimize(std::uint32_t window) { activate(window); }

void X11WindowSystem::activate(std::uint32_t window) {
  requestActivate(*connection_, window);
  settle();
}

Workspaces X11WindowSystem::workspaces() {
  Workspaces workspaces = readWorkspaces(*connection_);
  settle();
  return workspaces;
}

void X11WindowSystem::moveToWorkspace(std::uint32_t window, std::int64_t workspace) {
  // Other values are ignored without a request: negative numbers and kEveryDesktop itself or more,
  // since 0xFFFFFFFF would mean every desktop. Only kEveryWorkspace is mapped onto it.
  if (workspace != WindowInfo::kEveryWorkspace && (workspace < 0 || workspace >= kEveryDesktop)) return;
  requestDesktop(*connection_, window,
                 workspace == WindowInfo::kEveryWorkspace ? kEveryDesktop : static_cast<std::uint32_t>(workspace));
  settle();
}

std::optional<Bitmap> X11WindowSystem::picture(std::uint32_t window, std::int64_t longestSide) {
  if (!capturing_) return std::nullopt;
  auto picture = capturePicture(*connection_, window, longestSide);
  settle();
  return picture;
}

WindowSystem::PictureJob X11WindowSystem::preparePicture(std::uint32_t window, std::int64_t longestSide) {
  // A side shorter than 1 pixel gives an empty job without capturing anything.
  if (!capturing_ || longestSide < 1) return [] { return std::optional<Bitmap>(); };
  // The pixels are captured now, on the connection. The job returned below holds only the moved
  // pixels and the side, so scaling them never touches the connection.
  std::optional<WindowPixels> pixels = capturePixels(*connection_, window);
  settle();
  if (!pixels) return [] { return std::optional<Bitmap>(); };
  return [pixels = std::move(*pixels), longestSide] { return pictureOf(pixels, longestSide); };
}

std::unique_ptr<PreparedWallpapers> X11WindowSystem::prepareWallpapers(const std::vector<WallpaperDrawing>& drawings,
                                                                       const std::vector<Display>& displays) const {
  return x11::prepareWallpapers(drawings, displays);
}

void X11WindowSystem::drawWallpapers(const PreparedWallpapers& prepared) {
  // Brings the layout up to date before painting against it.
  update();
  // The dynamic_cast to a reference throws std::bad_cast if `prepared` did not come from
  // prepareWallpapers here.
  paintWallpapers(*connection_, model_->layout(), dynamic_cast<const X11Wallpapers&>(prepared));
  settle();
}

std::optional<std::filesystem::path> X11WindowSystem::wallpaperFile(const std::string& displayID) {
  auto file = recordedWallpaper(*connection_, displayID);
  settle();
  return file;
}

KeyGrabs* X11WindowSystem::keyGrabs() { return keys_.get(); }

Overlay* X11WindowSystem::overlay() { return overlay_.get(); }

int X11WindowSystem::fileDescriptor() const { return events_->descriptor(); }

void X11WindowSystem::dispatchPending(const std::function<void(Change)>& changed) {
  update();
  // Sends what the last handler queued, and what handling the events sent
  // (new windows' event selections).
  xcb_flush(connection_->get());
  // Clearing the pending changes before the handler runs means changes found while it runs are
  // reported on the next dispatch.
  const ScreenModel::Changes changes = std::exchange(unreported_, {});
  // With the changes taken, settle leaves the descriptor readable only for what is still pending.
  settle();
  // The renamed ids are passed only when renames are the whole change; any other window change
  // passes an empty list.
  if (changes.windows)
    changed(Change(Change::windows, changes.onlyRenamed ? changes.renamed : std::vector<std::uint32_t>{}));
  if (changes.displays) changed(Change::displays);
  keys_->deliver();
  overlay_->deliver();
}

}  // namespace kadrel::desktop::x11
