#pragma once
// A private UNIX-socket server of request/response frames on the main
// executor: the socket folder is created 0700, the socket file 0600, and a
// peer running as another user is disconnected before anything is read.
// Each connection may send several requests, one frame each (4-byte
// little-endian length, then the body); each gets one response frame, in
// order. Connections are served concurrently and never block the executor:
// a client that stalls mid-frame or sends nothing is dropped after a time
// limit, and one that announces a frame above the limit gets `refusal()` and
// is closed (its stream is out of step).
//
// Errors: start() throws what the core's LocalSocket::listen throws (another
// instance listening: BrowserProtocolError(invalidMessage); folder errors:
// std::filesystem::filesystem_error). Effects on disk: the socket file,
// removed again by stop().

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kadrel::desktop {

class FrameServer {
 public:
  // The response to one request body; must not throw.
  using Handler = std::function<asio::awaitable<std::string>(std::string body)>;
  // The response to a frame whose announced length is unusable.
  using Refusal = std::function<std::string()>;

  struct Limits {
    std::size_t requestBytes;                // largest body read
    std::chrono::milliseconds idle{30'000};  // longest wait for a request
    std::size_t connections = 32;            // served at once; more are closed at once
  };

  FrameServer(asio::any_io_executor executor, std::filesystem::path socket, Limits limits, Handler handler,
              Refusal refusal);
  ~FrameServer();
  FrameServer(const FrameServer&) = delete;
  FrameServer& operator=(const FrameServer&) = delete;

  // Listens and starts accepting.
  void start();
  // Stops accepting, closes every connection and removes the socket file.
  void stop();

  const std::filesystem::path& socket() const { return socket_; }

  // What the server's coroutines share; defined beside them.
  struct State;

 private:
  std::filesystem::path socket_;
  std::shared_ptr<State> state_;
};

// Creates `folder` and its missing parents with mode 0700 and sets `folder`
// itself to 0700, so a socket inside it is private from birth. Never follows
// a symbolic link below the folder that holds the Kadrel folder (for another
// folder: anywhere on the way): one there throws ELOOP naming the link, with
// nothing created or changed behind it. The user's folders above it may be
// links. Throws std::filesystem::filesystem_error.
void makePrivateFolder(const std::filesystem::path& folder);

// Makes the socket's folder private, listens on `socket` (`LocalSocket::listen`)
// and gives the acceptor that watches it on `executor`. Throws what those
// throw, and std::system_error (the socket file removed again) when the
// listening descriptor cannot be watched.
asio::local::stream_protocol::acceptor listenPrivately(const asio::any_io_executor& executor,
                                                       const std::filesystem::path& socket);

}  // namespace kadrel::desktop
