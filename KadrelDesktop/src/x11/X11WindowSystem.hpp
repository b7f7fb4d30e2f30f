#pragma once
// The window system on X11: one xcb connection to a display managed by an
// EWMH window manager (openbox, xfwm4, KWin, Mutter, ...), with RandR 1.5 for
// the displays and Composite for window pictures.
//
// Displays are the RandR monitors; an id is the monitor's name ("DP-1", or
// whatever name a user-defined monitor was given), which stays the same
// across restarts. The global origin is the primary monitor's top-left
// corner. Windows are the manager's client windows, their ids the client
// window ids. See Windows.hpp for what each field is read from, and
// Wallpapers.hpp for how the desktop picture is published.
//
// Model: displays and windows are kept from events (see ScreenModel.hpp).
// `displays()` and `windows()` first take in the events that have arrived,
// which costs a round trip only when they made something stale, and
// `moveResize` reads nothing (but the events that have arrived, for a window
// the model has not heard of yet): an animation frame over every window
// costs no round trip at all.
//
// Events: `fileDescriptor()` is an epoll descriptor (see EventWatch.hpp) that
// is readable whenever `dispatchPending` has something to handle or report,
// including events libxcb read while another call waited for its replies,
// and changes `windows()` or `displays()` took in. Requests are buffered
// until `dispatchPending` (the application's loop calls it after each
// handler, so a batch of requests goes out in one write) or the next call
// that waits for a reply.
//
// Errors: the constructor throws std::system_error (category
// `connectionCategory()`) with a message naming the display when it cannot
// connect, and std::runtime_error when no EWMH window manager comes up on it
// within a few seconds (see ManagerCheck.hpp); every call throws the former
// once the connection is lost. A request about
// a window that has closed is ignored. `moveResize` with a frame that is not
// a valid rectangle throws std::invalid_argument and sends nothing;
// `prepareWallpapers` (so `drawWallpapers` of drawings) with a picture it
// cannot read or place throws WallpaperFailure and sends nothing.

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

#include "windowing/WindowSystem.hpp"
#include "x11/FrameGeometry.hpp"
#include "x11/ScreenModel.hpp"

namespace kadrel::desktop::x11 {

class Connection;
class EventWatch;
class X11KeyGrabs;
class X11Overlay;

class X11WindowSystem final : public WindowSystem {
 public:
  // Connects to `display` (":0", "host:1.0"), or to $DISPLAY when empty,
  // once a window manager manages it.
  explicit X11WindowSystem(const std::string& display = {});
  ~X11WindowSystem() override;
  X11WindowSystem(const X11WindowSystem&) = delete;
  X11WindowSystem& operator=(const X11WindowSystem&) = delete;

  // Everything; pictures only where the server has Composite, and every
  // EWMH desktop's windows are listed (activating one switches to it).
  Capabilities capabilities() const override;
  std::vector<Display> displays() override;
  std::vector<WindowInfo> windows() override;
  void moveResize(std::uint32_t window, const Rect& frame) override;
  void minimize(std::uint32_t window) override;
  void unminimize(std::uint32_t window) override;
  void activate(std::uint32_t window) override;
  Workspaces workspaces() override;
  void moveToWorkspace(std::uint32_t window, std::int64_t workspace) override;
  std::optional<Bitmap> picture(std::uint32_t window, std::int64_t longestSide) override;
  PictureJob preparePicture(std::uint32_t window, std::int64_t longestSide) override;
  std::unique_ptr<PreparedWallpapers> prepareWallpapers(const std::vector<WallpaperDrawing>& drawings,
                                                        const std::vector<Display>& displays) const override;
  void drawWallpapers(const PreparedWallpapers& prepared) override;
  using WindowSystem::drawWallpapers;
  std::optional<std::filesystem::path> wallpaperFile(const std::string& displayID) override;
  // Grabs on the root window; presses are reported after the changes.
  KeyGrabs* keyGrabs() override;
  // An override-redirect window; its events are reported after the key presses.
  Overlay* overlay() override;
  int fileDescriptor() const override;
  void dispatchPending(const std::function<void(Change)>& changed) override;

 private:
  // Ends every call: throws once the connection is lost, and keeps the
  // descriptor readable for events read while waiting for replies and for
  // changes not reported yet.
  void settle();
  // Takes in the events that have arrived and brings the model up to date.
  void update();

  // A frame asked of a window that had to leave a maximised or full-screen
  // state first: its decorations may change once the manager has restored
  // it, so for a short while the request is repeated whenever the manager
  // announces extents other than those it was computed with.
  struct PendingFrame {
    Rect frame;
    FrameExtents extents;
    std::chrono::steady_clock::time_point until;
  };

  std::unique_ptr<Connection> connection_;
  std::unordered_map<std::uint32_t, PendingFrame> pendingFrames_;
  std::unique_ptr<EventWatch> events_;
  std::unique_ptr<ScreenModel> model_;
  std::unique_ptr<X11KeyGrabs> keys_;
  std::unique_ptr<X11Overlay> overlay_;
  ScreenModel::Changes unreported_;  // what `update` found that `dispatchPending` has not reported yet
  bool capturing_ = false;           // Composite redirection is on
};

}  // namespace kadrel::desktop::x11
