#pragma once
// Reads the displays of the connection's screen: its RandR 1.5 monitors, the
// struts of docks and panels, and the window manager's work area.

#include "x11/Connection.hpp"
#include "x11/MonitorLayout.hpp"

namespace kadrel::desktop::x11 {

// Whether the server has RandR 1.5 monitors; asked once per connection.
bool hasMonitors(Connection& connection);

// The displays now and the global origin. Without RandR 1.5 monitors the
// screen is one display.
DisplayLayout readDisplayLayout(Connection& connection, bool monitors);

}  // namespace kadrel::desktop::x11
