/*
 * Runs the xdotool program against a test X server. The given arguments follow the program name,
 * and the child gets this process's environment with DISPLAY set to the server's display. The
 * child is found through PATH and awaited, and the call throws if it cannot start or does not exit
 * with 0. typeKeys passes key names to xdotool's key command.
 */
#include "kadrel/desktop/testing/Xdotool.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace kadrel::desktop::testing {

void xdotool(const XServer& server, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // DISPLAY goes first and every inherited DISPLAY= entry is dropped, so the child sees one value
  // only: the test server's.
  std::vector<std::string> environment{"DISPLAY=" + server.display()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("DISPLAY=")) environment.emplace_back(*entry);
  }
  std::vector<char*> argv;
  // argv and envp point into the strings of command and environment, so those vectors must stay
  // unchanged until posix_spawnp returns.
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot run xdotool; install it (scripts/setup.sh does)");
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal and a nonzero exit code both count as failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("xdotool failed");
}

void typeKeys(const XServer& server, const std::vector<std::string>& keys) {
  // The 50 is xdotool's pause in milliseconds between keys.
  std::vector<std::string> arguments{"key", "--delay", "50"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  xdotool(server, arguments);
}

}  // namespace kadrel::desktop::testing
