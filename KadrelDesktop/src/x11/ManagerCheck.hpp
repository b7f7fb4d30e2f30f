#pragma once
// Whether an EWMH window manager manages the connection's screen. Everything
// this layer does to windows is a request to such a manager, so without one
// nothing would move, minimise or be listed.
//
// The sign is the one EWMH defines: the root's _NET_SUPPORTING_WM_CHECK
// names a child window whose own _NET_SUPPORTING_WM_CHECK names itself. A
// manager that died leaves the root's property behind naming a window that
// is gone, which does not count.

#include <chrono>

#include "x11/Connection.hpp"

namespace kadrel::desktop::x11 {

// Asks once (a round trip or two).
bool ewmhManagerRuns(Connection& connection);

// Asks until one runs or `limit` passes, so that an application started with
// the session finds a manager that comes up at the same time. Throws
// std::runtime_error naming the display and the remedy when none does.
void awaitEwmhManager(Connection& connection, std::chrono::milliseconds limit);

}  // namespace kadrel::desktop::x11
