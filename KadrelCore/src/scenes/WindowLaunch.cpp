/*
 * Validates a window launch: exactly one of a desktop entry id or an argument list must be set,
 * and every text must be within its byte limit and hold no NUL. A working directory is allowed
 * only with a command, and it must be absolute.
 */
#include "kadrel/WindowLaunch.hpp"

#include <algorithm>

namespace kadrel {
namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

// A text a launch may pass on: a NUL would cut it short at the system call.
bool isText(std::string_view text) {
  return text.size() <= WindowLaunch::kMaximumTextBytes && text.find('\0') == std::string_view::npos;
}

bool isDesktopEntry(std::string_view id) {
  // Needs a stem before the suffix and no slash, so ".desktop" alone or a path is refused.
  return isText(id) && id.size() > kDesktopSuffix.size() && id.ends_with(kDesktopSuffix) &&
         id.find('/') == std::string_view::npos;
}

bool isCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments.size() > WindowLaunch::kMaximumArguments || arguments.front().empty()) {
    return false;
  }
  std::size_t bytes = 0;
  for (const std::string& argument : arguments) {
    if (!isText(argument)) return false;
    // Each argument counts one extra byte for its terminator: {"ls", "-l"} counts 3 + 3 = 6.
    bytes += argument.size() + 1;
  }
  return bytes <= WindowLaunch::kMaximumCommandBytes;
}

}  // namespace

bool WindowLaunch::valid() const {
  if (desktopEntry.has_value() == arguments.has_value()) return false;
  if (desktopEntry) return isDesktopEntry(*desktopEntry) && !workingDirectory;
  return isCommand(*arguments) &&
         (!workingDirectory || (isText(*workingDirectory) && workingDirectory->starts_with('/')));
}

}  // namespace kadrel
