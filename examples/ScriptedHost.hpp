#pragma once

// For the examples that play the browser themselves: a temporary home for the
// desktop side's socket, and the host started the way the browser starts it,
// with its standard input and output on pipes. An application never needs
// this (the browser starts the host), which is why it lives with the examples.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace examples {

// Points $HOME at a fresh private folder while it lives, and removes it.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kadrel-example-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
    if (const char* home = ::getenv("HOME")) saved_ = home;
    ::setenv("HOME", path_.c_str(), 1);
  }
  ~TemporaryHome() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> saved_;
};

// The host as a child process with `arguments` and $HOME at `home`; killed
// when the object goes away unless it has ended.
class ScriptedHost {
 public:
  ScriptedHost(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
               const std::filesystem::path& home) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    if (::pipe2(output, O_CLOEXEC) != 0) {
      const int error = errno;
      ::close(input[0]);
      ::close(input[1]);
      throw std::system_error(error, std::generic_category(), "pipe2");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);

    std::vector<std::string> storage{executable.string()};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    storage.push_back("HOME=" + home.string());
    storage.push_back("PATH=/usr/bin:/bin");
    std::vector<char*> argv;
    for (std::size_t i = 0; i < storage.size() - 2; ++i) argv.push_back(storage[i].data());
    argv.push_back(nullptr);
    char* envp[] = {storage[storage.size() - 2].data(), storage.back().data(), nullptr};

    const int error = ::posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    toHost_ = input[1];
    fromHost_ = output[0];
    if (error != 0) {
      closeAll();
      throw std::system_error(error, std::generic_category(), "posix_spawn");
    }
  }
  ~ScriptedHost() {
    if (!status_ && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    closeAll();
  }
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  // Where the browser writes (the host's standard input) and reads (its output).
  int toHost() const { return toHost_; }
  int fromHost() const { return fromHost_; }

  // The exit status once the host has ended (128 + signal for a signal), or
  // nothing when it still runs after `limit`.
  std::optional<int> waitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_) {
      int raw = 0;
      const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      } else if ((done < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
        return std::nullopt;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return status_;
  }

 private:
  void closeAll() {
    for (int* fd : {&toHost_, &fromHost_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  pid_t pid_ = -1;
  int toHost_ = -1;
  int fromHost_ = -1;
  std::optional<int> status_;
};

}  // namespace examples
