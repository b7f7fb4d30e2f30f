#pragma once
// How an X11 session is recognised and named. Pure: no X library, so the
// command line finds an X11 instance without them.

#include <optional>
#include <string>
#include <string_view>

#include "windowing/Session.hpp"

namespace kadrel::desktop::x11 {

// The session's name for a display name [protocol/][host]:number[.screen]:
// the local forms (":0", ":0.0", "unix:0", "unix/:0", "local/:0") all name
// display "0", whatever the protocol and screen; another host is kept
// ("host:1.0" gives "host:1").
std::string sessionName(std::string_view display);

// The X11 session of `display`, or of $DISPLAY without one; nothing when
// neither names a display.
std::optional<Session> findSession(const std::optional<std::string>& display);

}  // namespace kadrel::desktop::x11
