#pragma once

// Running as the unprivileged user "nobody", for tests of permission faults:
// root reads and writes whatever the file modes say, so those tests hand
// their folder to nobody and act as nobody in a child process. Becoming
// nobody takes root: callers skip the test otherwise (`canBecomeNobody`).

#include <filesystem>
#include <functional>
#include <string>

namespace kadrel::testing {

inline constexpr unsigned kNobodyID = 65534;

// Whether this process may become nobody (it runs as root).
bool canBecomeNobody();

// Hands `root` and everything in it to nobody and becomes nobody, in this
// process, for good. Throws std::system_error when either step fails.
void becomeNobody(const std::filesystem::path& root);

// Runs `work` in a child process that has become nobody with `root` handed to
// it, and returns what `work` returned; an exception `work` throws comes back
// as "threw: " and its message. Throws std::runtime_error when the child
// cannot become nobody or ends abnormally.
std::string asNobody(const std::filesystem::path& root, const std::function<std::string()>& work);

}  // namespace kadrel::testing
