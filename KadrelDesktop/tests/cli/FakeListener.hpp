/*
 * The serving thread and the test share only the recorded requests and answers, guarded by the
 * mutex, and the stop flag. requests() and answers() return copies, so a test can read them while
 * more connections arrive. Connections are handled one at a time in arrival order.
 */
#pragma once
// A stand-in for kadrel-desktop on one socket: accepts connections on a
// thread, reads one frame from each, records it and writes back whatever the
// test's responder makes of it.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kadrel/LocalSocket.hpp"

namespace kadrel::cli_test {

class FakeListener {
 public:
  using Responder = std::function<std::string(const std::string& request)>;

  // Members start in declaration order and thread_ is declared last, so serve() only runs once
  // respond_ and the listening descriptor exist.
  FakeListener(const std::filesystem::path& socket, Responder respond)
      : respond_(std::move(respond)), fd_(LocalSocket::listen(socket.string())), thread_([this] { serve(); }) {}
  // Stop and join before closing, so serve() never polls a closed descriptor; the loop notices the
  // flag within one 20 ms poll.
  ~FakeListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  FakeListener(const FakeListener&) = delete;
  FakeListener& operator=(const FakeListener&) = delete;

  std::vector<std::string> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::string> answers() const {
    const std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      try {
        const std::vector<std::uint8_t> body = LocalSocket::read(client, 1 << 20, 5.0);
        const std::string request(body.begin(), body.end());
        // If reading or the responder throws, nothing is recorded and nothing is written back; a
        // write that fails after this still leaves the pair recorded.
        const std::string answer = respond_(request);
        {
          const std::lock_guard lock(mutex_);
          requests_.push_back(request);
          answers_.push_back(answer);
        }
        LocalSocket::write(client, std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()));
      } catch (const std::exception&) {
        // A client that went away is the client's business.
      }
      ::close(client);
    }
  }

  Responder respond_;
  LocalSocket::Descriptor fd_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> answers_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kadrel::cli_test
