/*
 * Tests of LocalSocket's free functions, covering frame reads and writes over socket pairs with
 * size limits, broken streams, deadlines, interrupting signals and closed peers. They also cover
 * the socket address and a listener that makes a private folder and socket under a temporary home,
 * refuses a second live listener and replaces a stale file. Failures are BrowserProtocolError
 * codes read through protocolErrorOf, except folder errors from std::filesystem. As the raw bytes
 * sent below show, a frame is a four-byte header with its low byte first, then the payload.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/testing/SocketPair.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

namespace kadrel {
namespace {

using Descriptor = LocalSocket::Descriptor;

using testing::SocketPair;
using testing::TemporaryHome;

// Copies the characters of text into a byte vector for comparing with what read returns.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(LocalSocketFrames, WriteThenReadReturnsThePayloadWholeAtEverySize) {
  SocketPair pair;
  for (std::size_t size : {std::size_t{1}, std::size_t{1000}, NativeFrame::maximum}) {
    const std::vector<std::uint8_t> payload(size, static_cast<std::uint8_t>(size));
    // Writing from another thread lets a maximum-size frame that overflows the socket buffer drain
    // while the main thread reads it.
    std::thread writer([&] { LocalSocket::write(pair.far, payload); });
    EXPECT_EQ(LocalSocket::read(pair.near, NativeFrame::maximum, std::nullopt), payload);
    writer.join();
  }
}

TEST(LocalSocketFrames, AnOverLongAnnouncementFailsAfterTakingOnlyTheHeader) {
  SocketPair pair;
  auto frame = NativeFrame::encode(std::vector<std::uint8_t>(101, 'a'));
  // The frame announces 101 payload bytes against a read limit of 100.
  pair.sendRaw(frame);
  EXPECT_EQ(testing::protocolErrorOf([&] { LocalSocket::read(pair.near, 100, std::nullopt); }),
            BrowserProtocolError::oversized);
  // The payload is still in the stream: the header was all that was read.
  std::vector<std::uint8_t> rest(101);
  EXPECT_EQ(::read(pair.near, rest.data(), rest.size()), 101);
}

TEST(LocalSocketFrames, BrokenStreamsEndAsDisconnected) {
  {
    SocketPair pair;  // half a frame, then the peer goes away
    auto frame = NativeFrame::encode(bytes("{\"type\":\"hello\"}"));
    // Of the 20 encoded bytes (4 header, 16 payload) 10 remain, so the stream ends inside the
    // payload.
    frame.resize(frame.size() / 2);
    pair.sendRaw(frame);
    pair.closeFar();
    EXPECT_EQ(testing::protocolErrorOf([&] { LocalSocket::read(pair.near, NativeFrame::maximum, std::nullopt); }),
              BrowserProtocolError::disconnected);
  }
  {
    SocketPair pair;  // half a header
    // Two of the four header bytes arrive, then end of file: even with a five-second deadline the
    // read ends as disconnected.
    pair.sendRaw({5, 0});
    pair.closeFar();
    EXPECT_EQ(testing::protocolErrorOf([&] { LocalSocket::read(pair.near, NativeFrame::maximum, 5.0); }),
              BrowserProtocolError::disconnected);
  }
  {
    SocketPair pair;  // a bad header is reported as such
    // A header announcing zero bytes is refused as oversized, the same code an empty write gets.
    pair.sendRaw({0, 0, 0, 0});
    EXPECT_EQ(testing::protocolErrorOf([&] { LocalSocket::read(pair.near, NativeFrame::maximum, std::nullopt); }),
              BrowserProtocolError::oversized);
  }
}

TEST(LocalSocketFrames, DeadlinesCoverTheWholeFrame) {
  SocketPair pair;
  pair.sendRaw(NativeFrame::encode(bytes("{}")));
  // A zero time limit has passed before anything is read, even with data waiting.
  EXPECT_EQ(testing::protocolErrorOf([&] { LocalSocket::read(pair.near, NativeFrame::maximum, 0.0); }),
            BrowserProtocolError::disconnected);
  // A negative limit behaves like zero, and neither failed read consumes the waiting frame, since
  // the next read still returns it.
  EXPECT_EQ(testing::protocolErrorOf([&] { LocalSocket::read(pair.near, NativeFrame::maximum, -1.0); }),
            BrowserProtocolError::disconnected);
  // With time to spare the waiting frame is read.
  EXPECT_EQ(LocalSocket::read(pair.near, NativeFrame::maximum, 5.0), bytes("{}"));
  // A header alone, then silence: the deadline expires inside the payload.
  pair.sendRaw({2, 0, 0, 0, '{'});
  const auto started = std::chrono::steady_clock::now();
  // The header and one of the two payload bytes arrive at once; the 50 ms deadline then runs out
  // while waiting for the second.
  EXPECT_EQ(testing::protocolErrorOf([&] { LocalSocket::read(pair.near, NativeFrame::maximum, 0.05); }),
            BrowserProtocolError::disconnected);
  // The read waited out the whole deadline rather than failing early.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
}

void ignoreSignal(int) {}

TEST(LocalSocketFrames, ASignalDuringABlockedReadDoesNotFailIt) {
  struct sigaction action {};
  action.sa_handler = ignoreSignal;  // no SA_RESTART: poll and read return EINTR
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  // Runs once with no deadline and once with ten seconds, so both the unbounded and the timed wait
  // must retry after EINTR.
  for (std::optional<double> timeout : {std::optional<double>{}, std::optional<double>{10.0}}) {
    SocketPair pair;
    std::atomic<bool> started = false;
    std::vector<std::uint8_t> received;
    std::thread reader([&] {
      started = true;
      received = LocalSocket::read(pair.near, NativeFrame::maximum, timeout);
    });
    while (!started) std::this_thread::yield();
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::pthread_kill(reader.native_handle(), SIGUSR1);
    }
    // The header is split across two sends with a signal between them, so a retried read must
    // resume in the middle of the header.
    pair.sendRaw({3, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    pair.sendRaw({0, '"', 'x', '"'});
    reader.join();
    // The three payload bytes come back whole despite six interruptions.
    EXPECT_EQ(received, bytes("\"x\""));
  }
  ::sigaction(SIGUSR1, &previous, nullptr);
}

TEST(LocalSocketFrames, WritingToAClosedPeerFailsWithoutRaisingSigpipe) {
  SocketPair pair;
  pair.closeFar();
  EXPECT_EQ(testing::protocolErrorOf([&] { LocalSocket::write(pair.near, bytes("{}")); }),
            BrowserProtocolError::disconnected);
  // An empty payload is refused as oversized even toward a closed peer.
  EXPECT_EQ(testing::protocolErrorOf([&] { LocalSocket::write(pair.near, {}); }), BrowserProtocolError::oversized);
}

TEST(LocalSocketAddress, FitsPathsOfAtMost103Bytes) {
  const std::string fits(103, 'a');
  // A 103-byte path fits with its terminating zero at sun_path[103]; 104 bytes are refused as
  // invalidMessage, by connectToApp as well.
  const sockaddr_un record = LocalSocket::address(fits);
  EXPECT_EQ(record.sun_family, AF_UNIX);
  EXPECT_EQ(std::string(record.sun_path), fits);
  EXPECT_EQ(record.sun_path[103], '\0');
  EXPECT_EQ(testing::protocolErrorOf([] { LocalSocket::address(std::string(104, 'a')); }),
            BrowserProtocolError::invalidMessage);
  EXPECT_EQ(testing::protocolErrorOf([] { LocalSocket::connectToApp(std::string(104, 'a')); }),
            BrowserProtocolError::invalidMessage);
}

TEST(LocalSocketListen, CreatesAPrivateFolderAndSocketThatAcceptsThisUser) {
  TemporaryHome home;
  EXPECT_EQ(LocalSocket::directory(), home.applicationSupport() / "Kadrel");
  EXPECT_EQ(LocalSocket::path(), (LocalSocket::directory() / "browser.sock").string());
  const Descriptor listener = LocalSocket::listenForBrowser();
  struct stat folder {};
  struct stat file {};
  ASSERT_EQ(::stat(LocalSocket::directory().c_str(), &folder), 0);
  ASSERT_EQ(::lstat(LocalSocket::path().c_str(), &file), 0);
  // Only the permission bits are compared: 0700 for the folder, 0600 for the socket.
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  EXPECT_TRUE(S_ISSOCK(file.st_mode));

  const Descriptor client = LocalSocket::connectToApp(LocalSocket::path());
  const Descriptor server = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  // Both ends belong to this process, so the accepted peer counts as the same user.
  EXPECT_TRUE(LocalSocket::sameUser(server));
  LocalSocket::write(client, bytes("{\"a\":1}"));
  EXPECT_EQ(LocalSocket::read(server, NativeFrame::maximum, 5.0), bytes("{\"a\":1}"));
  for (Descriptor fd : {client, server, listener}) ::close(fd);
}

TEST(LocalSocketListen, RefusesASecondListenerAndLeavesTheFirstWorking) {
  TemporaryHome home;
  const Descriptor first = LocalSocket::listenForBrowser();
  // A live listener makes a second attempt fail with invalidMessage instead of taking over the
  // path.
  EXPECT_EQ(testing::protocolErrorOf([] { LocalSocket::listenForBrowser(); }), BrowserProtocolError::invalidMessage);
  // The probe connection of the refused listener is waiting; the first still serves.
  ::close(::accept(first, nullptr, nullptr));
  const Descriptor client = LocalSocket::connectToApp(LocalSocket::path());
  const Descriptor server = ::accept(first, nullptr, nullptr);
  EXPECT_GE(server, 0);
  for (Descriptor fd : {client, server, first}) ::close(fd);
}

TEST(LocalSocketListen, ReplacesAStaleSocketFile) {
  TemporaryHome home;
  ::close(LocalSocket::listenForBrowser());  // leaves the file, nobody listening
  ASSERT_TRUE(std::filesystem::exists(LocalSocket::path()));
  // A leftover file with no listener behind it makes connecting fail as disconnected; a new
  // listener may then take the path over.
  EXPECT_EQ(testing::protocolErrorOf([] { LocalSocket::connectToApp(LocalSocket::path()); }),
            BrowserProtocolError::disconnected);
  const Descriptor listener = LocalSocket::listenForBrowser();
  const Descriptor client = LocalSocket::connectToApp(LocalSocket::path());
  for (Descriptor fd : {client, listener}) ::close(fd);
}

TEST(LocalSocketListen, FolderErrorsComeFromTheFileSystem) {
  TemporaryHome home;
  std::filesystem::create_directories(home.applicationSupport().parent_path());
  // A file where the Application Support folder should be.
  { std::ofstream(home.applicationSupport()) << "x"; }
  // Creating the folder under a plain file fails with a std::filesystem error, not a
  // BrowserProtocolError.
  EXPECT_THROW(LocalSocket::listenForBrowser(), std::filesystem::filesystem_error);
}

TEST(LocalSocketConnect, RefusesAListenerOfAnotherUser) {
  // Only root can start a listener in a child that runs as another user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  testing::TemporaryDirectory folder;
  ::chmod(folder.path().c_str(), 0777);
  const std::string path = (folder.path() / "other.sock").string();
  // The child writes one byte to this pipe once it listens; the parent waits for it before
  // connecting.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Exit code 2 marks a failed switch of user, 3 a failed bind, chmod or listen.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un record = LocalSocket::address(path);
    // Mode 0666 lets this process, a different user, connect to the socket.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&record), LocalSocket::addressLength) != 0 ||
        ::chmod(path.c_str(), 0666) != 0 || ::listen(fd, 8) != 0) {
      ::_exit(3);
    }
    (void)!::write(ready[1], "r", 1);
    ::pause();
    ::_exit(0);
  }
  char signal = 0;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  // The listener is reachable; only its user makes the connection fail.
  const int raw = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un record = LocalSocket::address(path);
  // A raw connect succeeds, so the later refusal by connectToApp rests on sameUser finding a
  // different user at the other end.
  EXPECT_EQ(::connect(raw, reinterpret_cast<const sockaddr*>(&record), LocalSocket::addressLength), 0);
  EXPECT_FALSE(LocalSocket::sameUser(raw));
  ::close(raw);
  EXPECT_EQ(testing::protocolErrorOf([&] { LocalSocket::connectToApp(path); }), BrowserProtocolError::disconnected);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace kadrel
