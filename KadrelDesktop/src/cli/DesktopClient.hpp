#pragma once
// The client side of the running kadrel-desktop: where its sockets are, and
// one request/response exchange on one of them (one frame each way per
// connection, in the native-message framing).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kadrel::cli {

// The two sockets of one desktop instance.
struct DesktopSockets {
  std::filesystem::path commands;    // local command protocol
  std::filesystem::path management;  // scene management

  friend bool operator==(const DesktopSockets&, const DesktopSockets&) = default;
};

// The sockets of the instance serving the session `display` names (the
// environment's session when absent), or those inside `folder` when one is
// given, else inside $KADREL_SOCKET_DIR when that is set (an instance folder;
// the session is then not consulted). Throws CommandFailure when neither a
// folder nor a session is known.
DesktopSockets desktopSockets(const std::optional<std::string>& display,
                              const std::optional<std::filesystem::path>& folder);

// Sends `request` as one frame on a new connection to `socket` and returns
// the one frame that comes back, waiting at most `timeout` seconds for it.
// Throws CommandFailure: "Kadrel is not running: ..." when nothing (of this
// user) listens there, and a message naming the remedy when the application
// hangs up, answers too late or sends more than `maximum` bytes.
std::string exchange(const std::filesystem::path& socket, std::string_view request, double timeout,
                     std::size_t maximum);

}  // namespace kadrel::cli
