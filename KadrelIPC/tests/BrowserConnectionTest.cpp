/*
 * Tests of BrowserConnection over a socket pair, with the test playing the host on the far end.
 * They check that concurrent writes arrive as whole frames and that shutdown wakes a blocked
 * reader and refuses later writes. They also check that finish closes the descriptor only once,
 * that rejected payloads send nothing, and that a write the peer never drains fails as
 * disconnected.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kadrel/BrowserConnection.hpp"
#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/testing/SocketPair.hpp"

namespace kadrel {
namespace {

using namespace std::chrono_literals;

// A connection over `near`; the test plays the host on `far`.
struct ConnectedPair : testing::SocketPair {
  // A default member initializer runs after the SocketPair base is built, so near is already open
  // here; once released, the pair no longer closes it and the connection does.
  int local = releaseNear();
  int& peer = far;
};

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(BrowserConnection, ConcurrentWritersDeliverWholeFramesNeverInterleaved) {
  ConnectedPair pair;
  BrowserConnection connection(pair.local);
  constexpr int kFramesPerWriter = 1000;
  std::vector<std::set<int>> seen(2);
  std::thread reader([&] {
    for (int i = 0; i < 2 * kFramesPerWriter; ++i) {
      const auto payload = LocalSocket::read(pair.peer, NativeFrame::maximum, 30.0);
      // Every frame is one writer's digit repeated, with its serial at the end.
      const std::string text(payload.begin(), payload.end());
      const char writer = text.front();
      // The first character that is not the writer's digit must be the '#': a frame mixing bytes
      // of both writers would show a foreign digit earlier.
      ASSERT_EQ(text.find_first_not_of(writer), text.find('#')) << "interleaved frame";
      // writer - '0' turns the digit into index 0 or 1.
      seen[writer - '0'].insert(std::stoi(text.substr(text.find('#') + 1)));
    }
  });
  std::vector<std::thread> writers;
  for (char writer : {'0', '1'}) {
    writers.emplace_back([&, writer] {
      for (int i = 0; i < kFramesPerWriter; ++i) {
        // Sizes vary so that frames cross the socket buffer in pieces.
        const std::string text = std::string(1 + (i * 7919) % 20000, writer) + "#" + std::to_string(i);
        connection.write(asBytes(text));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  reader.join();
  // Both sets reaching 1000 over exactly 2000 reads means no serial was lost or delivered twice.
  EXPECT_EQ(seen[0].size(), static_cast<std::size_t>(kFramesPerWriter));
  EXPECT_EQ(seen[1].size(), static_cast<std::size_t>(kFramesPerWriter));
  connection.finish();
}

TEST(BrowserConnection, ShutdownWakesABlockedReaderAndRefusesWrites) {
  ConnectedPair pair;
  BrowserConnection connection(pair.local);
  std::optional<BrowserProtocolError::Code> readError;
  std::thread reader([&] { readError = testing::protocolErrorOf([&] { connection.read(); }); });
  // Gives the reader time to block inside read before shutdown; the test relies on this delay, not
  // on a signal from the reader.
  std::this_thread::sleep_for(50ms);
  connection.shutdown();
  reader.join();
  EXPECT_EQ(readError, BrowserProtocolError::disconnected);
  EXPECT_TRUE(isOpen(pair.local)) << "shutdown keeps the descriptor";
  EXPECT_EQ(testing::protocolErrorOf([&] { connection.write(asBytes("{}")); }), BrowserProtocolError::disconnected);
  connection.shutdown();  // again: nothing changes
  connection.finish();
  EXPECT_FALSE(isOpen(pair.local));
}

TEST(BrowserConnection, FinishClosesTheDescriptorExactlyOnce) {
  ConnectedPair pair;
  BrowserConnection connection(pair.local);
  connection.finish();
  EXPECT_FALSE(isOpen(pair.local));
  // The number is free again; a second finish must not close its new owner.
  const int reused = ::open("/dev/null", O_RDONLY);
  ASSERT_EQ(reused, pair.local);
  connection.finish();
  connection.shutdown();
  EXPECT_TRUE(isOpen(reused));
  EXPECT_EQ(testing::protocolErrorOf([&] { connection.write(asBytes("{}")); }), BrowserProtocolError::disconnected);
  ::close(reused);
}

TEST(BrowserConnection, AnOversizedWriteSendsNothingAndLeavesTheConnectionUsable) {
  ConnectedPair pair;
  BrowserConnection connection(pair.local);
  // An empty payload is refused as oversized, the same as one byte past NativeFrame::maximum.
  EXPECT_EQ(testing::protocolErrorOf([&] { connection.write({}); }), BrowserProtocolError::oversized);
  EXPECT_EQ(
      testing::protocolErrorOf([&] { connection.write(std::vector<std::uint8_t>(NativeFrame::maximum + 1, 'x')); }),
      BrowserProtocolError::oversized);
  connection.write(asBytes("{}"));
  // The peer receives exactly the one good payload, so the two refused writes sent nothing.
  EXPECT_EQ(LocalSocket::read(pair.peer, NativeFrame::maximum, 5.0), (std::vector<std::uint8_t>{'{', '}'}));
  connection.finish();
}

TEST(BrowserConnection, AWriteToAPeerThatNeverReadsGivesUpAfterTheSendLimit) {
  ConnectedPair pair;
  BrowserConnection connection(pair.local);
  const std::vector<std::uint8_t> frame(NativeFrame::maximum, 'x');
  const auto started = std::chrono::steady_clock::now();
  // oversized stands for no error yet: writing goes on until a write fails with another code or 64
  // writes are done.
  BrowserProtocolError::Code error = BrowserProtocolError::oversized;
  // The socket buffer takes the first frames; a later one blocks and times out.
  for (int i = 0; i < 64 && error == BrowserProtocolError::oversized; ++i) {
    try {
      connection.write(frame);
    } catch (const BrowserProtocolError& e) {
      error = e.value();
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(error, BrowserProtocolError::disconnected);
  // The failing write waited at least 1.9 seconds, so it blocked rather than failing at once, yet
  // it ended within 20 seconds.
  EXPECT_GE(elapsed, 1900ms);
  EXPECT_LT(elapsed, 20s);
  // The state is unchanged: the next write is attempted again.
  EXPECT_EQ(testing::protocolErrorOf([&] { connection.write(frame); }), BrowserProtocolError::disconnected);
  connection.finish();
}

}  // namespace
}  // namespace kadrel
