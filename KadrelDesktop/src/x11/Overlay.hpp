#pragma once
// The application's own window on X11: override-redirect, so no window
// manager frames, lists or moves it, raised above the others and given the
// focus with SetInputFocus when shown. Painted through a Cairo xcb surface,
// drawn first on a pixmap of the window's size and copied whole, so a frame
// never shows half drawn.
//
// Focus: losing it to another window (FocusOut in normal mode) is reported;
// the focus changes of a key grab starting or ending are not.
//
// Touchpads: with XInput 2, smooth scrolling over the window is read from
// the devices' scroll valuators (ScrollValuators.hpp), with libinput's
// natural-scrolling setting of the device; from XInput 2.4 on, swipe
// gestures are read as well, their end reported as `scrollEnd`.

#include <xcb/xcb.h>

#include <deque>
#include <functional>

#include "windowing/Overlay.hpp"
#include "x11/Connection.hpp"
#include "x11/FrameGeometry.hpp"
#include "x11/ScrollValuators.hpp"

struct _XCBKeySymbols;
typedef struct _cairo_surface cairo_surface_t;

namespace kadrel::desktop::x11 {

class X11Overlay final : public Overlay {
 public:
  // `origin` gives the global origin in root pixels now.
  X11Overlay(Connection& connection, std::function<RootPoint()> origin);
  ~X11Overlay() override;
  X11Overlay(const X11Overlay&) = delete;
  X11Overlay& operator=(const X11Overlay&) = delete;

  void show(const Rect& area) override;
  void hide() override;
  bool shown() const override { return shown_; }
  void paint(const std::function<void(cairo_t*)>& paint) override;
  std::optional<ScreenPoint> pointer() override;
  void onEvent(std::function<void(const OverlayEvent&)> handle) override;

  // Takes in one event of the connection: those of the window, and keyboard
  // mapping changes; ignores the rest.
  void note(const xcb_generic_event_t& event);
  // Whether events wait for `deliver`.
  bool pending() const { return !events_.empty(); }
  // Hands the events noted so far to the handler.
  void deliver();

 private:
  void create();
  // Selects the XInput 2 events the server offers on the window.
  void selectInput();
  // Reads the scroll axes and natural-scrolling setting of device `source`.
  void describe(std::uint16_t source);
  void noteInput(const xcb_generic_event_t& event);

  Connection& connection_;
  std::function<RootPoint()> origin_;
  _XCBKeySymbols* symbols_ = nullptr;
  xcb_window_t window_ = XCB_NONE;
  cairo_surface_t* surface_ = nullptr;  // the window's, sized as it is
  int width_ = 0;
  int height_ = 0;
  bool shown_ = false;
  xcb_window_t focusBefore_ = XCB_NONE;
  std::uint8_t inputOpcode_ = 0;  // XInput's major opcode; 0 without XInput 2
  ScrollValuators scrolling_;
  std::deque<OverlayEvent> events_;
  std::function<void(const OverlayEvent&)> handler_;
};

}  // namespace kadrel::desktop::x11
