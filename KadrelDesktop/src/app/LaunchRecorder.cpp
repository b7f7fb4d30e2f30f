#include "app/LaunchRecorder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "platform/FileSystem.hpp"

namespace kadrel::desktop {

std::optional<WindowLaunch> launchOf(const WindowInfo& window, const DesktopEntries& entries,
                                     const std::filesystem::path& processes) {
  if (std::optional<std::string> entry = entries.find(window.bundleID, window.instance)) {
    WindowLaunch launch{std::move(entry), std::nullopt, std::nullopt};
    if (launch.valid()) return launch;
  }
  if (window.pid <= 0) return std::nullopt;
  return processLaunch(window.pid, processes);
}

std::optional<WindowLaunch> processLaunch(std::int32_t pid, const std::filesystem::path& processes) {
  const std::filesystem::path process = processes / std::to_string(pid);
  struct stat status {};
  if (::stat(process.c_str(), &status) != 0 || status.st_uid != ::getuid()) return std::nullopt;

  std::string line;
  try {
    line = files::readFile(process / "cmdline", WindowLaunch::kMaximumCommandBytes);
  } catch (const std::exception&) {
    return std::nullopt;  // ended meanwhile, or a command line too long to keep
  }
  // Arguments end with a NUL each; a program that rewrote its title may have
  // left text after the last one, which is kept as an argument of its own.
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < line.size();) {
    const std::size_t end = std::min(line.find('\0', start), line.size());
    arguments.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  WindowLaunch launch{std::nullopt, std::move(arguments), std::nullopt};
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::read_symlink(process / "cwd", error);
  if (!error && folder.is_absolute()) launch.workingDirectory = folder.string();
  if (launch.valid()) return launch;
  launch.workingDirectory.reset();  // a folder the record cannot hold is left out, not the command
  return launch.valid() ? std::optional<WindowLaunch>(std::move(launch)) : std::nullopt;
}

}  // namespace kadrel::desktop
