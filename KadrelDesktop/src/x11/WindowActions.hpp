#pragma once
// What the application asks of windows, done the EWMH way: as requests to the
// window manager (client messages to the root), never by configuring another
// program's window behind the manager's back. Every request says it comes
// from a pager, which managers honour without focus-stealing checks. A window
// that has gone away is ignored.

#include <kadrel/Geometry.hpp>

#include "x11/Connection.hpp"
#include "x11/FrameGeometry.hpp"
#include "x11/Windows.hpp"

namespace kadrel::desktop::x11 {

// Takes the window out of maximised and full-screen states (the manager would
// otherwise keep its size), then asks for the outer frame `frame` (global
// space, `origin` in root pixels) with north-west gravity, so the frame's
// corner, not the client's, lands on the requested point. The states, border
// and decorations are the window's `record`; nothing is read. Gives the
// decorations the request was computed with, and whether a state was
// removed: the manager may then change the decorations, and the request must
// be repeated once it announces other extents.
struct MoveResizeSent {
  bool stateRemoved = false;
  FrameExtents extents;
};
MoveResizeSent requestMoveResize(Connection& connection, xcb_window_t window, const WindowRecord& record,
                                 const Rect& frame, RootPoint origin);

// ICCCM WM_CHANGE_STATE to Iconic.
void requestMinimize(Connection& connection, xcb_window_t window);

// _NET_WM_DESKTOP: the manager puts the window on `desktop` (kEveryDesktop:
// on every desktop).
void requestDesktop(Connection& connection, xcb_window_t window, std::uint32_t desktop);

// _NET_ACTIVE_WINDOW and _NET_RESTACK_WINDOW: the manager restores a
// minimised window, focuses it and raises it above the others.
void requestActivate(Connection& connection, xcb_window_t window);

}  // namespace kadrel::desktop::x11
