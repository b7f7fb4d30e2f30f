// Reads frames from a stream holding arbitrary bytes, as the host reads its
// standard input and its socket, until the stream refuses or ends. Every
// input must end in a defined error after at most as many frames as fit, with
// no crash, hang or over-long allocation.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"

namespace {

// The largest input that fits a pipe at once, so the writer never blocks.
constexpr std::size_t kLargestInput = 60'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLargestInput) return -1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  if (size > 0 && ::write(fds[1], data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fds[1]);
  // Alternate the two limits the host and the application use.
  const std::size_t maximum = size % 2 == 0 ? kadrel::NativeFrame::maximum : 100;
  std::size_t consumed = 0;
  try {
    for (;;) {
      const auto payload = kadrel::LocalSocket::read(fds[0], maximum, std::nullopt);
      consumed += kadrel::NativeFrame::headerSize + payload.size();
      if (payload.empty() || payload.size() > maximum || consumed > size) std::abort();
    }
  } catch (const kadrel::BrowserProtocolError&) {
  }
  ::close(fds[0]);
  return 0;
}
