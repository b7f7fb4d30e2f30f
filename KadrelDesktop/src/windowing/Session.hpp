#pragma once
// The window-system session one kadrel-desktop instance serves, and how the
// application and the command line find it. Finding a session reads only the
// given address and the environment, never a window system's connection, so
// the command line finds an instance without any window system's libraries.
//
// Each window system says how it recognises its sessions (one line in
// Session.cpp); the first that recognises one wins.

#include <optional>
#include <string>

namespace kadrel::desktop {

struct Session {
  std::string system;   // the window system serving it ("x11")
  std::string address;  // what the window system connects to (X11: the display name as given)
  std::string name;     // the instance's key, the same for every spelling of one session ("0" for ":0")

  friend bool operator==(const Session&, const Session&) = default;
};

// The session `address` names (kadrel-desktop's --display, the command
// line's --x-display), or without one the session the environment names (X11:
// $DISPLAY); nothing when no window system recognises either.
std::optional<Session> findSession(const std::optional<std::string>& address);

}  // namespace kadrel::desktop
