#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "kadrel/LocalSocket.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel {

// The desktop application's handle on one accepted browser-socket
// connection, that is on one running host. Reads whole frames without a lock;
// writes whole frames one at a time under the lock, each send giving up after
// 2 seconds; stopping (shutdown) is separate from releasing the descriptor
// (finish). Shared by reference (std::shared_ptr); dropping the last reference
// does not close the descriptor, only finish() does.
class BrowserConnection {
 public:
  // How long one blocked send may wait for the peer to drain its socket.
  static constexpr int sendTimeoutSeconds = 2;

  // Takes an accepted descriptor and makes writes to a gone peer fail instead
  // of raising SIGPIPE.
  explicit BrowserConnection(LocalSocket::Descriptor fd);

  BrowserConnection(const BrowserConnection&) = delete;
  BrowserConnection& operator=(const BrowserConnection&) = delete;

  const Uuid& id() const { return id_; }

  // The payload of the next frame. Throws BrowserProtocolError (disconnected
  // once the stream has ended, also after shutdown()). Not to be called after
  // finish(): the descriptor number may then belong to another file.
  std::vector<std::uint8_t> read();

  // Sends one whole frame. Throws BrowserProtocolError: disconnected when
  // stopped or closed (nothing sent) or when the send fails or times out;
  // oversized for an empty or over-long payload (nothing sent).
  void write(std::span<const std::uint8_t> payload);

  // Ends the stream in both directions and refuses further writes; the
  // descriptor stays open. Waits for a write in progress.
  void shutdown();

  // shutdown(), then closes the descriptor, exactly once.
  void finish();

 private:
  const Uuid id_;
  const LocalSocket::Descriptor fd_;
  std::mutex lock_;
  bool stopped_ = false;  // guarded by lock_
  bool closed_ = false;   // guarded by lock_; implies stopped_
};

}  // namespace kadrel
