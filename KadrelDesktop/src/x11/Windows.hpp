#pragma once
// Reads the managed top-level windows from the window manager's
// _NET_CLIENT_LIST_STACKING. Docks, panels and desktop windows are left out:
// they are part of the screen, not windows to arrange.
//
// What a WindowInfo holds, and where it comes from:
//   id          the client window (the one the application created)
//   pid         _NET_WM_PID, 0 when absent
//   bundleID    the WM_CLASS class (the instance when the class is empty)
//   appName     the same class: X has no other name for people that every
//               program sets, and the class is the capitalised one ("XTerm")
//   identifier  WM_WINDOW_ROLE, when set
//   title       _NET_WM_NAME, else WM_NAME; always valid UTF-8
//   frame       the client's root position and size, widened by its border
//               and by _NET_FRAME_EXTENTS, in global coordinates
//   minimized   _NET_WM_STATE_HIDDEN or an Iconic WM_STATE

#include <vector>

#include "windowing/WindowSystem.hpp"
#include "x11/Connection.hpp"
#include "x11/FrameGeometry.hpp"

namespace kadrel::desktop::x11 {

// The managed client windows, bottom to top, as the window manager lists them.
std::vector<xcb_window_t> clientStacking(Connection& connection);

// The windows to arrange, bottom to top; a window that closes while it is
// read is left out. `origin` is the global origin in root pixels.
std::vector<WindowInfo> readWindows(Connection& connection, RootPoint origin);

// A window's decorations (zero when the manager does not say).
FrameExtents frameExtents(Connection& connection, xcb_window_t window);

}  // namespace kadrel::desktop::x11
