// KadrelChromeHost: the native-messaging host Google Chrome starts for the
// Kadrel extension. It checks its caller, connects to the desktop
// application's browser socket and relays frames both ways: browser messages
// are decoded and validated before their bytes go to the socket, and only
// version-1 requests with a known command go to the browser. What it forwards
// is always the bytes it received. It prints nothing and ends at the first
// failure: status 1 when the browser side fails, 0 when the application side
// ends.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kadrel/Browser.hpp"
#include "kadrel/BuildSettings.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"

namespace {

using kadrel::BrowserMessage;
using kadrel::LocalSocket::Descriptor;

constexpr int kBrowserSideFailed = 1;
constexpr int kApplicationSideEnded = 0;
constexpr Descriptor kStandardInput = 0;
constexpr Descriptor kStandardOutput = 1;

std::string expectedOrigin() {
  return "chrome-extension://" + std::string(kadrel::BuildSettings::extensionIdentifier) + "/";
}

// Ends the process with the status of the side that failed first. _exit runs
// no destructors or atexit handlers, so the other thread cannot be disturbed
// mid-write, and the socket stays open until the kernel closes it: the other
// side never sees a closed descriptor of ours and takes its own exit.
[[noreturn]] void finish(int status) {
  static std::atomic_flag finishing = ATOMIC_FLAG_INIT;
  if (finishing.test_and_set()) {
    for (;;) ::pause();  // the first exit is already under way
  }
  ::_exit(status);
}

std::string_view asText(const std::vector<std::uint8_t>& payload) {
  return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

// Browser to application: only messages that pass validation reach the socket.
[[noreturn]] void runInputLoop(Descriptor socket) {
  try {
    for (;;) {
      const std::vector<std::uint8_t> payload =
          kadrel::LocalSocket::read(kStandardInput, kadrel::NativeFrame::maximum, std::nullopt);
      kadrel::fromJson<BrowserMessage>(asText(payload)).validateFromBrowser();
      kadrel::LocalSocket::write(socket, payload);
    }
  } catch (...) {
  }
  finish(kBrowserSideFailed);
}

bool forwardable(const BrowserMessage& message) {
  return message.version == 1 && message.type == "request" &&
         BrowserMessage::isRequestCommand(message.command.value_or(""));
}

// Application to browser: only version-1 requests with a known command reach
// standard output, which only this pump writes, one whole frame at a time.
[[noreturn]] void runOutputPump(Descriptor socket) {
  static std::mutex outputQueue;
  try {
    for (;;) {
      const std::vector<std::uint8_t> payload =
          kadrel::LocalSocket::read(socket, kadrel::NativeFrame::maximum, std::nullopt);
      if (!forwardable(kadrel::fromJson<BrowserMessage>(asText(payload)))) break;
      const std::lock_guard lock(outputQueue);
      kadrel::LocalSocket::write(kStandardOutput, payload);
    }
  } catch (...) {
  }
  finish(kApplicationSideEnded);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != expectedOrigin()) return kBrowserSideFailed;
  ::signal(SIGPIPE, SIG_IGN);

  Descriptor socket = -1;
  try {
    socket = kadrel::LocalSocket::connectToApp(kadrel::LocalSocket::path());
  } catch (...) {
    return kBrowserSideFailed;
  }

  try {
    std::thread(runOutputPump, socket).detach();
  } catch (...) {
    return kBrowserSideFailed;
  }
  runInputLoop(socket);
}
