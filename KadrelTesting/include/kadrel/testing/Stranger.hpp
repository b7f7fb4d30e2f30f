#pragma once

// Another user knocking on a local socket, for tests of whom a listener
// answers. Becoming that user takes root: callers skip the test otherwise.

#include <filesystem>
#include <string_view>

namespace kadrel::testing {

// Whether a child process running as `nobody` (user and group 65534) gets any
// answer when it connects to `socket` and sends `request` as one frame,
// waiting at most `timeoutSeconds`. False when it cannot connect or the
// listener hangs up without a frame; a child that ends abnormally counts as
// answered, so that a test fails rather than passes on a fault. Throws
// std::runtime_error when the child cannot become `nobody`.
bool nobodyGetsAnAnswer(const std::filesystem::path& socket, std::string_view request, double timeoutSeconds = 10);

}  // namespace kadrel::testing
