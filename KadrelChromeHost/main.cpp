// KadrelChromeHost: the native-messaging host Google Chrome starts for the
// Kadrel extension. It checks its caller, connects to the desktop
// application's browser socket and relays frames both ways: browser messages
// are decoded and validated before their bytes go to the socket, and only
// version-1 requests with a known command go to the browser. What it forwards
// is always the bytes it received. It prints nothing and ends at the first
// failure: status 1 when the browser side fails, 0 when the application side
// ends.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "browser/BrowserMessageCheck.hpp"
#include "browser/FrameStream.hpp"
#include "kadrel/BuildSettings.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"

namespace {

using kadrel::FrameReader;
using kadrel::FrameWriter;
using kadrel::LocalSocket::Descriptor;
namespace BrowserMessageCheck = kadrel::BrowserMessageCheck;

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

// Started with a standard descriptor closed, the host's socket would take its
// number: frames meant for the browser would go to the application, from two
// threads at once. The null device fills each closed one first (the lowest
// free number is the one being filled).
bool openStandardDescriptors() {
  for (Descriptor fd = kStandardInput; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const Descriptor opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) return false;
  }
  return true;
}

// Browser to application: only messages that pass validation reach the socket.
// Each frame is checked on the bytes as read and those same bytes are sent on.
[[noreturn]] void runInputLoop(Descriptor socket) {
  try {
    FrameReader browser(kStandardInput);
    FrameWriter application(socket);
    for (;;) {
      const simdjson::padded_string_view payload = browser.next();
      if (!BrowserMessageCheck::passesFromBrowser(payload)) break;
      application.write(kadrel::asBytes(payload));
    }
  } catch (...) {
  }
  finish(kBrowserSideFailed);
}

// Application to browser: only version-1 requests with a known command reach
// standard output, which only this pump writes, one whole frame at a time.
[[noreturn]] void runOutputPump(Descriptor socket) {
  static std::mutex outputQueue;
  try {
    FrameReader application(socket);
    FrameWriter browser(kStandardOutput);
    for (;;) {
      const simdjson::padded_string_view payload = application.next();
      if (!BrowserMessageCheck::isForwardableRequest(payload)) break;
      const std::lock_guard lock(outputQueue);
      browser.write(kadrel::asBytes(payload));
    }
  } catch (...) {
  }
  finish(kApplicationSideEnded);
}

}  // namespace

int main(int argc, char** argv) {
  if (!openStandardDescriptors()) return kBrowserSideFailed;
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
