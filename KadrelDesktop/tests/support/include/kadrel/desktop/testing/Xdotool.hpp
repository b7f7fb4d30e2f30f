#pragma once
// Keys and pointer moves as a person makes them, sent to a test's X display
// with xdotool (XTEST), so they reach whoever grabbed or focused them.
//
// Errors: std::runtime_error when xdotool cannot be run or fails.

#include <string>
#include <vector>

#include "kadrel/desktop/testing/XServer.hpp"

namespace kadrel::desktop::testing {

// Runs xdotool with `arguments` ("mousemove", "100", "200") on the server's
// display; returns once it has sent everything.
void xdotool(const XServer& server, const std::vector<std::string>& arguments);

// Presses and releases each of `keys` in turn, in xdotool's spelling
// ("super+alt+1", "Right", "Return").
void typeKeys(const XServer& server, const std::vector<std::string>& keys);

}  // namespace kadrel::desktop::testing
