/*
 * Starts a host executable with posix_spawn, wiring its standard input, output and error to pipes
 * whose other ends the object keeps. The child's environment holds only HOME, a fixed PATH and any
 * sanitizer options. waitForExit polls for the exit status and caches it. The destructor kills and
 * reaps a child whose status was never collected, then closes the pipe ends still open.
 */
#include "kadrel/testing/HostProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace kadrel::testing {
namespace {

// Resetting to -1 lets the close methods and the destructor run in any order without closing a
// number twice.
void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::pair<int, int> newPipe() {
  int fds[2];
  // Close-on-exec keeps these ends out of the child; the dup2 file actions give it copies on 0, 1
  // and 2 without that flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  return {fds[0], fds[1]};
}

}  // namespace

HostProcess::HostProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                         const std::filesystem::path& home, const std::vector<int>& closed) {
  auto [stdinRead, stdinWrite] = newPipe();
  auto [stdoutRead, stdoutWrite] = newPipe();
  auto [stderrRead, stderrWrite] = newPipe();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinRead, 0);
  posix_spawn_file_actions_adddup2(&actions, stdoutWrite, 1);
  posix_spawn_file_actions_adddup2(&actions, stderrWrite, 2);
  // File actions run in order, so closing a listed descriptor after the dup2 steps leaves that
  // standard number closed in the child.
  for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);

  std::vector<std::string> storage{executable.string()};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into storage, which must not grow after this and must outlive posix_spawn.
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment{"HOME=" + home.string(), "PATH=/usr/bin:/bin"};
  // A sanitized host must fail the way the test run asks (abort, no exit delay),
  // or its reports would pass for an ordinary exit status.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (variable.substr(0, variable.find('=')).ends_with("SAN_OPTIONS")) environment.emplace_back(variable);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const int error = ::posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends so that reads on fromHost and errors see end of file once
  // the host exits.
  for (int fd : {stdinRead, stdoutWrite, stderrWrite}) ::close(fd);
  if (error != 0) {
    for (int fd : {stdinWrite, stdoutRead, stderrRead}) ::close(fd);
    throw std::system_error(error, std::generic_category(), "posix_spawn");
  }
  toHost_ = stdinWrite;
  fromHost_ = stdoutRead;
  errors_ = stderrRead;
}

HostProcess::~HostProcess() {
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  closeIfOpen(toHost_);
  closeIfOpen(fromHost_);
  closeIfOpen(errors_);
}

void HostProcess::closeToHost() { closeIfOpen(toHost_); }
void HostProcess::closeFromHost() { closeIfOpen(fromHost_); }

std::optional<int> HostProcess::waitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // A host killed by SIGKILL (signal 9) reports 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    } else if (done < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "waitpid");
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return status_;
}

std::string HostProcess::standardError() {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(errors_, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace kadrel::testing
