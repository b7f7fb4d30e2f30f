#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrel {

// The per-user UNIX-domain stream socket between the browser host and the
// desktop application, and whole-frame I/O on any descriptor. Stateless: every
// call may come from any thread. Failures throw BrowserProtocolError, except
// the folder errors of listen(), which are the file system's own.
namespace LocalSocket {

using Descriptor = std::int32_t;

// The address record is passed with this length on every platform: a 2-byte
// header (BSD length + family, or Linux family) and a 104-byte path field, so
// a path fits when it has at most 103 bytes.
inline constexpr socklen_t addressLength = 106;
inline constexpr std::size_t pathCapacity = 104;
inline constexpr int listenBacklog = 8;

// <Application Support>/Kadrel: the socket folder, private (0700).
std::filesystem::path directory();

// <directory>/browser.sock.
std::string path();

// The address record of `path`: family AF_UNIX, the path's UTF-8 bytes and
// NUL bytes to the end. Throws invalidMessage when path plus NUL exceeds 104 bytes.
sockaddr_un address(std::string_view path);

// Connects to the listener at `path` and checks that it runs as this user.
// Throws invalidMessage when the path does not fit, disconnected otherwise.
Descriptor connectToApp(std::string_view path);

// Whether the peer of a connected descriptor runs as this process's real user.
bool sameUser(Descriptor fd);

// Makes writes to a closed peer report an error instead of raising SIGPIPE.
void configure(Descriptor fd);

// Creates the socket folder, refuses to start a second listener (probe
// connection), removes a stale socket file, then binds (file mode 0600) and
// listens. Throws std::filesystem::filesystem_error for the folder,
// invalidMessage for a running listener or a path that does not fit,
// disconnected for a socket call that fails.
Descriptor listen(std::string_view path);

// listen(path()).
Descriptor listenForBrowser();

// Reads one whole frame and returns its payload. One deadline, `timeout`
// seconds from now, covers header and payload; without one the read blocks.
// Throws malformed/oversized for a bad header (oversized also when the
// announced length exceeds `maximum`, before the payload is read) and
// disconnected for an ended stream, an I/O error or an expired deadline.
std::vector<std::uint8_t> read(Descriptor fd, std::size_t maximum, std::optional<double> timeout);

// Writes one whole frame from a single buffer, continuing partial writes.
// Throws oversized (nothing written) for an empty or over-long payload and
// disconnected when the write fails (part of the frame may be sent).
void write(Descriptor fd, std::span<const std::uint8_t> payload);

}  // namespace LocalSocket
}  // namespace kadrel
