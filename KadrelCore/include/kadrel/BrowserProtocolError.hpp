#pragma once

#include <exception>
#include <functional>

namespace kadrel {

// The one error of the browser protocol and the local transport.
//
// Every error type of the core follows this pattern: an exception that carries
// one case of a closed set, thrown as `throw BrowserProtocolError(BrowserProtocolError::oversized)`
// and tested as `error.value() == BrowserProtocolError::oversized`.
class BrowserProtocolError : public std::exception {
 public:
  enum Code {
    oversized,       // a frame is empty or longer than its limit
    malformed,       // a frame header is not 4 bytes
    invalidMessage,  // a message breaks the protocol, a socket path does not fit, or a listener exists
    disconnected,    // the peer is gone, the stream ended, an I/O call failed or timed out
  };

  explicit BrowserProtocolError(Code code) noexcept : code_(code) {}

  Code value() const noexcept { return code_; }
  const char* what() const noexcept override;

  // Equal errors have the same case (std::exception has no comparison to default to).
  friend bool operator==(const BrowserProtocolError& a, const BrowserProtocolError& b) noexcept {
    return a.code_ == b.code_;
  }

 private:
  Code code_;
};

}  // namespace kadrel

template <>
struct std::hash<kadrel::BrowserProtocolError> {
  std::size_t operator()(const kadrel::BrowserProtocolError& error) const noexcept {
    return static_cast<std::size_t>(error.value());
  }
};
