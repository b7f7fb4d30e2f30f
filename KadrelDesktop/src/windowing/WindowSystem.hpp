#pragma once
// The desktop application's view of a window system: the displays, the
// managed top-level windows, what can be done to them, and the desktop
// picture. Everything above this interface speaks the core's types; one
// implementation per window system (X11 in src/x11/) sits below it.
//
// Threading: an implementation is used from the application's main thread
// only. Requests (moving, minimising, activating) may be queued: an
// implementation sends them by the time `dispatchPending` returns, which the
// application's loop calls after each handler it runs.
//
// Errors: a request about a window that has gone away is not an error (it is
// ignored, or answers nothing); losing the connection to the window system
// throws `std::system_error`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <kadrel/Bitmap.hpp>
#include <kadrel/Display.hpp>
#include <kadrel/Geometry.hpp>
#include <kadrel/SceneWallpaper.hpp>

#include "windowing/KeyGrabs.hpp"
#include "windowing/Overlay.hpp"

namespace kadrel::desktop {

// A managed top-level window as the window system reports it now.
struct WindowInfo {
  // The workspace of a window shown on every workspace.
  static constexpr std::int64_t kEveryWorkspace = -1;

  std::uint32_t id = 0;                   // the window system's handle for the window
  std::int32_t pid = 0;                   // 0 when the window does not say
  std::string bundleID;                   // the application's identity (X11: the WM_CLASS class)
  std::string appName;                    // the application's name for people
  std::optional<std::string> identifier;  // the window's role within its application, when set
  std::string title;                      // UTF-8
  Rect frame;                             // outer frame, decorations included, global top-left space
  bool minimized = false;
  std::int64_t stackingIndex = 0;  // 0 is the bottom-most managed window
  std::string instance;            // the application's instance name (X11: the WM_CLASS instance), maybe empty
  // The workspace the window is on, counted from 0, or kEveryWorkspace;
  // absent when the window system has no workspaces or the window does not say.
  std::optional<std::int64_t> workspace;

  friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// One display's desktop picture: which file and how to place it. The window
// system reads and places it (`WallpaperPlacement`), decoding no more pixels
// than the display shows.
struct WallpaperDrawing {
  // The largest picture side a window system reads, so a hostile file cannot
  // make it allocate gigabytes.
  static constexpr std::int64_t kMaximumSide = 16'384;

  std::string displayID;
  std::filesystem::path file;  // the stored picture, recorded so a reader can confirm it
  WallpaperOptions options;    // placement mode, clipping and the colour around the picture

  friend bool operator==(const WallpaperDrawing&, const WallpaperDrawing&) = default;
};

// Wallpapers read and placed, ready to draw; each window system keeps its
// own form of them (decoded pixels on X11).
class PreparedWallpapers {
 public:
  virtual ~PreparedWallpapers() = default;
};

// The workspaces (virtual desktops) the window manager offers now.
struct Workspaces {
  std::int64_t count = 0;          // 0 when there are none to choose from
  std::int64_t current = 0;        // the one shown, counted from 0
  std::vector<std::string> names;  // by number; the manager may name fewer than `count`

  friend bool operator==(const Workspaces&, const Workspaces&) = default;
};

// What a window system can do. The application asks only for what it can,
// and says so where leaving something out changes a result.
struct Capabilities {
  bool minimize = true;     // `minimize` and `unminimize` work: a scene switch clears the other windows
  bool move = true;         // `moveResize` works: a restore places windows
  bool pictures = true;     // `picture` can capture windows: a recording keeps their pictures
  bool workspaces = false;  // `windows()` lists every workspace's windows and `activate` brings a window's forward

  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// What a batch of events changed; delivered by `dispatchPending`, at most
// once per kind and batch.
struct Change {
  enum Kind {
    windows,   // a window was created, closed, moved, resized, renamed, minimised, restacked or sent to another
               // workspace
    displays,  // a monitor was added, removed or resized, or the usable areas changed
  };

  // Not explicit, so a kind alone reads as the change: `Change::displays`.
  Change(Kind kind, std::vector<std::uint32_t> renamed = {}) : kind(kind), renamed(std::move(renamed)) {}

  Kind kind;
  // With `windows`: when all that changed was the titles of some windows,
  // those windows; the other windows' records stand. Empty when anything
  // else changed.
  std::vector<std::uint32_t> renamed;

  friend bool operator==(const Change&, const Change&) = default;
  friend auto operator<=>(const Change&, const Change&) = default;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // What this window system can do; the same for the whole connection.
  virtual Capabilities capabilities() const = 0;

  // The displays now, primary first; ids stay the same across restarts.
  // Both read the implementation's model, brought up to date with the events
  // that have arrived (changes taken in are still reported by
  // `dispatchPending`); cheap enough to call on every animation frame.
  virtual std::vector<Display> displays() = 0;
  // The managed windows now, bottom to top.
  virtual std::vector<WindowInfo> windows() = 0;

  // Asks the window manager to give `window` this outer frame. The manager
  // may adjust it (size hints); read `windows()` for what it did.
  virtual void moveResize(std::uint32_t window, const Rect& frame) = 0;
  virtual void minimize(std::uint32_t window) = 0;
  virtual void unminimize(std::uint32_t window) = 0;
  // Raises and focuses `window`.
  virtual void activate(std::uint32_t window) = 0;

  // The workspaces now; none on a window system without them.
  virtual Workspaces workspaces() { return {}; }
  // Asks the window manager to put `window` on `workspace` (counted from 0,
  // or WindowInfo::kEveryWorkspace). Nothing happens without workspaces.
  virtual void moveToWorkspace(std::uint32_t /*window*/, std::int64_t /*workspace*/) {}

  // The window's own content (also when covered), scaled so that its longer
  // side is at most `longestSide` pixels; nothing when it cannot be captured
  // (minimised, closed, not yet drawn).
  virtual std::optional<Bitmap> picture(std::uint32_t window, std::int64_t longestSide) = 0;
  // `picture` in two steps: the window's pixels are read now, and the job
  // returned makes the picture of them (converting and shrinking, the slow
  // part), touching nothing of the window system's, so it may run on a
  // worker thread. The job gives what `picture` would have given.
  using PictureJob = std::function<std::optional<Bitmap>()>;
  virtual PictureJob preparePicture(std::uint32_t window, std::int64_t longestSide) {
    return [picture = picture(window, longestSide)] { return picture; };
  }

  // Reads and places the pictures of `drawings` for `displays` (the displays
  // now; a drawing for another display is skipped): the slow part of
  // drawing a wallpaper, apart so that the application runs it on a worker
  // thread. It reads the files and touches nothing of the window system's,
  // so it may run on any thread. Throws WallpaperFailure (invalidImage) when
  // a file is not a picture it can read or its options place none.
  virtual std::unique_ptr<PreparedWallpapers> prepareWallpapers(const std::vector<WallpaperDrawing>& drawings,
                                                                const std::vector<Display>& displays) const = 0;
  // Paints the desktop picture of each display `prepared` holds (other
  // displays keep theirs, displays gone since are skipped) and publishes it
  // for other programs. `prepared` must come from this window system.
  virtual void drawWallpapers(const PreparedWallpapers& prepared) = 0;
  // Both steps, on this thread.
  void drawWallpapers(const std::vector<WallpaperDrawing>& drawings) {
    drawWallpapers(*prepareWallpapers(drawings, displays()));
  }
  // The picture file that `displayID` shows now, as recorded by the last
  // `drawWallpapers`; nothing when none is recorded.
  virtual std::optional<std::filesystem::path> wallpaperFile(const std::string& displayID) = 0;

  // The session-wide key grabs, on this connection; nothing when this window
  // system cannot grab keys. Owned by the window system.
  virtual KeyGrabs* keyGrabs() { return nullptr; }
  // The application's own window above the others (the scene strip);
  // nothing when this window system cannot show one. Owned by the window
  // system.
  virtual Overlay* overlay() { return nullptr; }

  // Readable when events wait; the application's event loop watches it.
  virtual int fileDescriptor() const = 0;
  // Handles every queued event without blocking, sends every queued request,
  // and reports what changed.
  virtual void dispatchPending(const std::function<void(Change)>& changed) = 0;
};

}  // namespace kadrel::desktop
