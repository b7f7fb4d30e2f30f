#pragma once
// A browser host for the application's tests: connects to the browser
// socket, says hello for a profile, and answers each request with what the
// test's function gives (nothing: it stays silent), on a thread of its own.
// The destructor hangs up and joins the thread.

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <kadrel/Browser.hpp>
#include <kadrel/LocalSocket.hpp>
#include <kadrel/NativeFrame.hpp>

namespace kadrel::desktop::testing {

class FakeHost {
 public:
  using Answer = std::function<std::optional<BrowserMessage>(const BrowserMessage& request)>;

  // Connects; says hello unless `hello` is false.
  FakeHost(const std::string& socket, std::string profile, Answer answer, bool hello = true)
      : profile_(std::move(profile)), answer_(std::move(answer)), fd_(LocalSocket::connectToApp(socket)) {
    if (hello) send(BrowserMessage{1, "hello", std::nullopt, profile_});
    reader_ = std::thread([this] { serve(); });
  }
  ~FakeHost() {
    ::shutdown(fd_, SHUT_RDWR);
    reader_.join();
    ::close(fd_);
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  const std::string& profile() const { return profile_; }

  // Sends `message` as one frame, as the host relays the extension's.
  void send(const BrowserMessage& message) { sendRaw(toJson(message)); }
  void sendRaw(const std::string& payload) {
    const std::lock_guard guard(lock_);
    LocalSocket::write(fd_, asBytes(payload));
  }

  // The requests received so far.
  std::vector<BrowserMessage> requests() const {
    const std::lock_guard guard(lock_);
    return requests_;
  }
  // Whether the application has closed the connection.
  bool hungUp() const {
    const std::lock_guard guard(lock_);
    return ended_;
  }

  // A response to `request` carrying `windows` or `results`.
  static BrowserMessage response(const BrowserMessage& request,
                                 std::optional<std::vector<BrowserWindowSnapshot>> windows,
                                 std::optional<std::vector<BrowserWindowResult>> results = std::nullopt) {
    BrowserMessage answer{1, "response", request.id, request.profileID};
    answer.windows = std::move(windows);
    answer.results = std::move(results);
    return answer;
  }

 private:
  void serve() {
    for (;;) {
      BrowserMessage request;
      try {
        const std::vector<std::uint8_t> payload = LocalSocket::read(fd_, NativeFrame::maximum, std::nullopt);
        request =
            fromJson<BrowserMessage>(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
      } catch (const std::exception&) {
        const std::lock_guard guard(lock_);
        ended_ = true;
        return;
      }
      {
        const std::lock_guard guard(lock_);
        requests_.push_back(request);
      }
      if (std::optional<BrowserMessage> answer = answer_(request)) {
        try {
          send(*answer);
        } catch (const std::exception&) {
        }
      }
    }
  }

  std::string profile_;
  Answer answer_;
  int fd_;
  mutable std::mutex lock_;
  std::vector<BrowserMessage> requests_;
  bool ended_ = false;
  std::thread reader_;
};

}  // namespace kadrel::desktop::testing
