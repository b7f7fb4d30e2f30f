#pragma once

#include "kadrel/ErrorWithCode.hpp"

namespace kadrel {

// The cases of BrowserProtocolError.
struct BrowserProtocolErrorCases {
  enum Code {
    oversized,       // a frame is empty or longer than its limit
    malformed,       // a frame header is not 4 bytes
    invalidMessage,  // a message breaks the protocol, a socket path does not fit, or a listener exists
    disconnected,    // the peer is gone, the stream ended, an I/O call failed or timed out
  };
};

// The one error of the browser protocol and the local transport.
class BrowserProtocolError : public ErrorWithCode<BrowserProtocolErrorCases> {
 public:
  explicit BrowserProtocolError(Code code) noexcept : ErrorWithCode(code, describe(code)) {}

 private:
  static const char* describe(Code code) noexcept;
};

}  // namespace kadrel
