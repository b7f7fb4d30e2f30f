// The baseline the host's relay is measured against: the same process layout
// (input loop on the main thread, output pump on a second thread) and the same
// frame calls (one reused buffer per direction, one gathering write per
// frame), copying frames both ways without decoding or checking them. What
// the host spends beyond this is the cost of its checks.
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "browser/FrameStream.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"

namespace {

[[noreturn]] void copyFrames(int from, int to, int status) {
  try {
    kadrel::FrameReader reader(from);
    kadrel::FrameWriter writer(to);
    for (;;) writer.write(kadrel::asBytes(reader.next()));
  } catch (...) {
  }
  ::_exit(status);
}

}  // namespace

int main() {
  using namespace kadrel;
  ::signal(SIGPIPE, SIG_IGN);
  const LocalSocket::Descriptor socket = LocalSocket::connectToApp(LocalSocket::path());
  std::thread([socket] { copyFrames(socket, 1, 0); }).detach();
  copyFrames(0, socket, 1);
}
