#pragma once
// A window of the application's own, shown above every other window while
// it is open (the scene strip): it takes the keyboard focus when shown,
// reports its input, and is painted with Cairo. A window system that can
// show one offers it beside its `WindowSystem`, on the same connection and
// thread; the window is none of the managed windows `windows()` lists.
//
// Events are reported by the window system's `dispatchPending`, after the
// changes, so a handler never runs inside another call of the window system.

#include <cstdint>
#include <functional>
#include <optional>

#include <kadrel/Geometry.hpp>

typedef struct _cairo cairo_t;

namespace kadrel::desktop {

// A point in the global top-left space of `Display` and `WindowInfo`.
struct ScreenPoint {
  double x = 0;
  double y = 0;

  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct OverlayEvent {
  enum Kind {
    key,        // `keysym` was pressed (letters as lower-case keysyms)
    click,      // the main button was pressed at (x, y), window pixels
    wheel,      // a mouse wheel turned one step: dx or dy is -1 or +1 (+1 right, down)
    scroll,     // a touchpad scrolled smoothly, or a swipe moved, by (dx, dy) pixels; see `inverted`
    scrollEnd,  // the fingers that scrolled or swiped left the touchpad
    exposed,    // part of the window must be painted again
    focusLost,  // another window took the keyboard focus
  };

  Kind kind = key;
  std::uint32_t keysym = 0;
  double x = 0;
  double y = 0;
  double dx = 0;
  double dy = 0;
  // With `scroll`: the delta runs as the fingers moved (X11: the device's
  // natural scrolling is off, and always for swipe gestures); otherwise
  // against them. What `StripSwipe::physicalDelta` calls inverted.
  bool inverted = false;
  double time = 0;  // seconds, on the window system's clock

  friend bool operator==(const OverlayEvent&, const OverlayEvent&) = default;
};

class Overlay {
 public:
  virtual ~Overlay() = default;

  // Shows the window over `area` (global space), above the others, with the
  // keyboard focus; moves it there when it shows already.
  virtual void show(const Rect& area) = 0;
  // Hides the window and gives the focus back to the window that had it
  // before `show`, when the overlay still holds it.
  virtual void hide() = 0;
  virtual bool shown() const = 0;

  // Paints the whole window: `paint` draws on a context of the window's size
  // in pixels; what it drew shows at once, whole.
  virtual void paint(const std::function<void(cairo_t*)>& paint) = 0;

  // Where the pointer is now; nothing when it is on no screen of this session.
  virtual std::optional<ScreenPoint> pointer() = 0;

  // `handle` receives the window's events from now on.
  virtual void onEvent(std::function<void(const OverlayEvent&)> handle) = 0;
};

}  // namespace kadrel::desktop
