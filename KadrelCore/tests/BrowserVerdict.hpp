#pragma once

// The records' verdict on a message from the browser, which every other way
// of judging one (the host's check on raw frames, the protocol contract's
// examples) must match.

#include <string_view>

#include "kadrel/Browser.hpp"
#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/Json.hpp"

namespace kadrel::testing {

// Whether `json` reads as a BrowserMessage that passes validateFromBrowser().
inline bool recordsAccept(std::string_view json) {
  try {
    fromJson<BrowserMessage>(json).validateFromBrowser();
    return true;
  } catch (const JsonError&) {
    return false;
  } catch (const BrowserProtocolError&) {
    return false;
  }
}

}  // namespace kadrel::testing
