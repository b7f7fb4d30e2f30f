/*
 * Maps each BrowserProtocolError code to a fixed English text; any value outside the four named
 * codes falls through to a generic text.
 */
#include "kadrel/BrowserProtocolError.hpp"

namespace kadrel {

const char* BrowserProtocolError::describe(Code code) noexcept {
  switch (code) {
    case oversized: return "The browser frame is empty or larger than its limit.";
    case malformed: return "The browser frame header is not 4 bytes long.";
    case invalidMessage: return "The browser message breaks the protocol.";
    case disconnected: return "The browser connection is closed.";
  }
  return "Browser protocol error.";
}

}  // namespace kadrel
