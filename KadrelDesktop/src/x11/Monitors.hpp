#pragma once
// The RandR 1.5 monitors of the connection's screen.

#include <vector>

#include "x11/Connection.hpp"
#include "x11/MonitorLayout.hpp"

namespace kadrel::desktop::x11 {

// Whether the server has RandR 1.5 monitors; asked once per connection.
bool hasMonitors(Connection& connection);

// The monitors now, in the server's order (two round trips: the monitors,
// then their names).
std::vector<MonitorRecord> readMonitors(Connection& connection);

}  // namespace kadrel::desktop::x11
