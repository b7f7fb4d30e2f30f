// The baseline the host's relay is measured against: the same process layout
// (input loop on the main thread, output pump on a second thread, the same
// frame calls), copying frames both ways without decoding or checking them.
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"

int main() {
  using namespace kadrel;
  ::signal(SIGPIPE, SIG_IGN);
  const LocalSocket::Descriptor socket = LocalSocket::connectToApp(LocalSocket::path());
  std::thread([socket] {
    try {
      for (;;) LocalSocket::write(1, LocalSocket::read(socket, NativeFrame::maximum, std::nullopt));
    } catch (...) {
    }
    ::_exit(0);
  }).detach();
  try {
    for (;;) LocalSocket::write(socket, LocalSocket::read(0, NativeFrame::maximum, std::nullopt));
  } catch (...) {
  }
  ::_exit(1);
}
