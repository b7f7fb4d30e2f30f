#pragma once
// Key presses as a person types them, sent to a test's X display with
// xdotool (XTEST), so they reach whoever grabbed or focused the keys.
//
// Errors: std::runtime_error when xdotool cannot be run or fails.

#include <string>
#include <vector>

#include "kadrel/desktop/testing/XServer.hpp"

namespace kadrel::desktop::testing {

// Presses and releases each of `keys` in turn, in xdotool's spelling
// ("super+alt+1", "Right", "Return"); returns once xdotool has sent them.
void typeKeys(const XServer& server, const std::vector<std::string>& keys);

}  // namespace kadrel::desktop::testing
