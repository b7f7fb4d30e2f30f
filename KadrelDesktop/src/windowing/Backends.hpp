#pragma once
// The window systems kadrel-desktop can run on, and the one place that opens
// the one serving a session (one line each in Backends.cpp; which session is
// which window system's is Session.hpp's to say).

#include <memory>

#include "windowing/Session.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

// Connects to `session`'s window system. Throws std::system_error, with a
// message naming the session, when it cannot connect or when that window
// system is not built in.
std::unique_ptr<WindowSystem> openWindowSystem(const Session& session);

}  // namespace kadrel::desktop
