// The built host, run as the browser runs it, between a scripted browser on
// its standard input and output and a desktop-side listener in a temporary
// home.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/BuildSettings.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/testing/HostProcess.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

namespace kadrel {
namespace {

using namespace std::chrono_literals;
using LocalSocket::Descriptor;

// Each waitForExit below is bounded by this limit, so a host that never exits fails its test
// instead of stalling the run.
constexpr auto kExitLimit = 10s;
const std::string kProfile = "5A0B8C1E-3D4F-4A6B-9C7D-8E9F0A1B2C3D";
const std::string kRequestID = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";

// The only argument main accepts: the prefix, the extension identifier and one trailing slash,
// compared exactly.
std::string origin() { return "chrome-extension://" + std::string(BuildSettings::extensionIdentifier) + "/"; }

std::string hello() { return R"({"version":1,"type":"hello","profileID":")" + kProfile + R"("})"; }

std::string request(std::string_view command) {
  // A version-1 request naming `command`; the tests pass both the five known commands and refused
  // ones such as "list" and "FOCUS".
  return R"({"version":1,"type":"request","id":")" + kRequestID + R"(","command":")" + std::string(command) + R"("})";
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

void writeRaw(int fd, const std::vector<std::uint8_t>& data) {
  // A short write fails here, and ASSERT inside a void helper returns only from the helper, not
  // from the calling test.
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

// Wraps the payload in the native-messaging header; writeRaw is used directly where a test needs a
// broken header or a cut-off frame.
void writeFrame(int fd, std::string_view payload) { writeRaw(fd, NativeFrame::encode(asBytes(payload))); }

// After the host ended: its standard output holds no bytes at all.
bool browserReceivesNothing(testing::HostProcess& host) {
  char byte;
  // A read of 0 is end of file: the host's end of standard output is closed and held no unread
  // bytes; a byte or an error gives false. Before the host has exited this read would block.
  return ::read(host.fromHost(), &byte, 1) == 0;
}

bool readable(int fd, std::chrono::milliseconds wait) {
  pollfd request{fd, POLLIN, 0};
  // poll returns 1 when the single descriptor is readable within `wait`; a timeout (0) and an
  // error (-1) both give false. On the listener, readable means a connection is waiting.
  return ::poll(&request, 1, static_cast<int>(wait.count())) == 1;
}

class HostProcessTest : public ::testing::Test {
 protected:
  // Members are constructed before SetUp runs, so home_ already exists when the listener is
  // created.
  void SetUp() override { listener_ = LocalSocket::listenForBrowser(); }
  void TearDown() override {
    // app_ is -1 when nothing was accepted or closeApp already ran.
    if (app_ >= 0) ::close(app_);
    ::close(listener_);
  }

  std::unique_ptr<testing::HostProcess> start(std::vector<std::string> arguments = {origin()}) {
    return std::make_unique<testing::HostProcess>(KADREL_HOST_EXECUTABLE, arguments, home_.path());
  }

  // Starts the host and accepts its connection as the desktop application.
  std::unique_ptr<testing::HostProcess> startConnected() {
    auto host = start();
    // EXPECT rather than ASSERT, since ASSERT cannot return from a function that returns a value.
    EXPECT_TRUE(readable(listener_, 10s)) << "the host did not connect";
    app_ = ::accept(listener_, nullptr, nullptr);
    EXPECT_GE(app_, 0);
    return host;
  }

  // One frame at most NativeFrame::maximum long, with a 10.0 limit on the wait.
  std::vector<std::uint8_t> readFromHostSide(int fd) { return LocalSocket::read(fd, NativeFrame::maximum, 10.0); }

  // After the host ended: whether its side of the socket forwarded anything more.
  bool appReceivesNothingMore() {
    try {
      LocalSocket::read(app_, NativeFrame::maximum, 5.0);
      // Any frame that arrives means the host forwarded something more, so the answer is false.
      return false;
    } catch (const BrowserProtocolError& error) {
      // Only a disconnection counts as silence; any other protocol error also gives false.
      return error.value() == BrowserProtocolError::disconnected;
    }
  }

  // std::exchange sets app_ to -1 before the close, so TearDown does not close the descriptor a
  // second time. The host sees this close as the application side ending.
  void closeApp() { ::close(std::exchange(app_, -1)); }

  testing::TemporaryHome home_;
  Descriptor listener_ = -1;
  Descriptor app_ = -1;
};

TEST_F(HostProcessTest, RefusesAnyOtherCallerBeforeConnecting) {
  const std::string good = origin();
  std::string upper = good;
  upper[20] = static_cast<char>(upper[20] - 'a' + 'A');
  const std::vector<std::vector<std::string>> refused = {
      {},           {good.substr(0, good.size() - 1)},
      {good + "/"}, {" " + good},
      {upper},      {"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"},
  };
  for (const auto& arguments : refused) {
    auto host = start(arguments);
    EXPECT_EQ(host->waitForExit(kExitLimit), 1);
    EXPECT_EQ(host->standardError(), "");
  }
  // Checked once, with no wait, after every refused host has exited: a host that connected would
  // have left a pending connection.
  EXPECT_FALSE(readable(listener_, 0ms)) << "a refused host connected";
}

TEST_F(HostProcessTest, ExitsOneWhenNoApplicationListens) {
  ::close(listener_);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);  // something to close in TearDown
  auto host = start();
  EXPECT_EQ(host->waitForExit(kExitLimit), 1);
}

TEST_F(HostProcessTest, ForwardsBrowserMessagesByteForByte) {
  auto host = startConnected();
  const std::vector<std::string> messages = {
      hello(),
      // Spacing, escapes, member order and keys the host does not know survive.
      "{ \"type\" : \"hello\",\n\"extra\": {\"nested\": [1, 2.50, null]}, \"profileID\":\"" + kProfile +
          "\", \"version\": 1.0, \"note\": \"caf\\u00e9 \xf0\x9f\x91\x8d\"}",
      R"({"version":1,"type":"response","id":")" + kRequestID + R"(","profileID":")" + kProfile +
          R"(","error":"No window.","unknown":true})",
  };
  for (const std::string& message : messages) {
    writeFrame(host->toHost(), message);
    EXPECT_EQ(readFromHostSide(app_), bytes(message));
  }
  // Closing the host's standard input ends the browser side, so the host exits 1 without having
  // written anything back.
  host->closeToHost();
  EXPECT_EQ(host->waitForExit(kExitLimit), 1);
  EXPECT_TRUE(browserReceivesNothing(*host));
  EXPECT_EQ(host->standardError(), "");
}

TEST_F(HostProcessTest, EveryBrowserSideFailureExitsOneAndForwardsNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> input;
  };
  auto frame = [](std::string_view text) { return NativeFrame::encode(asBytes(text)); };
  std::vector<std::uint8_t> truncated = frame(hello());
  // Dropping the last three bytes leaves a header that promises more payload than ever arrives.
  truncated.resize(truncated.size() - 3);
  const std::vector<Case> cases = {
      {"end of input", {}},
      {"zero-length header", {0, 0, 0, 0}},
      {"header over the limit", {0x01, 0x00, 0x10, 0x00}},
      {"broken-off header", {5, 0}},
      {"broken-off payload", truncated},
      {"not JSON", frame("{\"version\":1,")},
      {"not a message", frame("[1,2,3]")},
      {"hello with an id",
       frame(R"({"version":1,"type":"hello","id":")" + kRequestID + R"(","profileID":")" + kProfile + R"("})")},
      {"response without an id", frame(R"({"version":1,"type":"response","profileID":")" + kProfile + R"("})")},
      {"request from the browser", frame(request("capture"))},
      {"version 2", frame(R"({"version":2,"type":"hello","profileID":")" + kProfile + R"("})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = startConnected();
    // An empty case writes nothing, so only closing standard input ends the stream.
    if (!c.input.empty()) writeRaw(host->toHost(), c.input);
    host->closeToHost();
    EXPECT_EQ(host->waitForExit(kExitLimit), 1);
    // The refused frame must not reach the application: the next thing it sees is the
    // disconnection.
    EXPECT_TRUE(appReceivesNothingMore());
    EXPECT_TRUE(browserReceivesNothing(*host));
    EXPECT_EQ(host->standardError(), "");
    // Each case accepts a new connection into app_, so the previous one is closed first.
    closeApp();
  }
}

TEST_F(HostProcessTest, ForwardsRequestsByteForByte) {
  auto host = startConnected();
  const std::vector<std::string> requests = {
      request("capture"),
      R"({"command":"focus","focusToken":"anything","type":"request","version":1,"id":"not checked","x":[{}]})",
      request("restore"),
      request("bind"),
      request("cancel"),
  };
  for (const std::string& message : requests) {
    LocalSocket::write(app_, asBytes(message));
    EXPECT_EQ(readFromHostSide(host->fromHost()), bytes(message));
  }
  closeApp();
  // Closing the application's end ends the application side, which exits with 0.
  EXPECT_EQ(host->waitForExit(kExitLimit), 0);
  EXPECT_EQ(host->standardError(), "");
}

TEST_F(HostProcessTest, EveryApplicationSideEndExitsZeroAndWritesNothing) {
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"a response", NativeFrame::encode(asBytes(R"({"version":1,"type":"response","id":")" + kRequestID +
                                                 R"(","profileID":")" + kProfile + R"("})"))},
      {"an unknown command", NativeFrame::encode(asBytes(request("list")))},
      {"a command in capitals", NativeFrame::encode(asBytes(request("FOCUS")))},
      {"version 2", NativeFrame::encode(asBytes(R"({"version":2,"type":"request","command":"focus"})"))},
      {"no command", NativeFrame::encode(asBytes(R"({"version":1,"type":"request"})"))},
      {"not JSON", NativeFrame::encode(asBytes("request"))},
      {"a header over the limit", {0x01, 0x00, 0x10, 0x00}},
      {"end of the connection", {}},
  };
  for (const auto& [name, input] : cases) {
    SCOPED_TRACE(name);
    auto host = startConnected();
    if (!input.empty()) writeRaw(app_, input);
    closeApp();
    EXPECT_EQ(host->waitForExit(kExitLimit), 0);
    EXPECT_TRUE(browserReceivesNothing(*host));
    EXPECT_EQ(host->standardError(), "");
  }
}

TEST_F(HostProcessTest, ExitsZeroWhenTheBrowserStopsReading) {
  auto host = startConnected();
  // With the read end of standard output closed, the host's next write fails with an error rather
  // than a signal, because main ignores SIGPIPE; the pump then ends with 0.
  host->closeFromHost();
  LocalSocket::write(app_, asBytes(request("focus")));
  EXPECT_EQ(host->waitForExit(kExitLimit), 0);
}

// A request must still read as a message in every field the host does not
// judge; one that does not is refused like any other.
TEST_F(HostProcessTest, RequestsWhoseOtherFieldsDoNotReadEndTheHostWithZero) {
  // The head carries no id; each message adds one field whose value has the wrong type, and the
  // host must still exit 0 and write nothing.
  const std::string head = R"({"version":1,"type":"request","command":"focus",)";
  for (const std::string& message : {head + R"("deadline":"soon"})", head + R"("windows":[{}]})",
                                     head + R"("animate":1})", head + R"("results":[{"token":"x"}]})"}) {
    SCOPED_TRACE(message);
    auto host = startConnected();
    LocalSocket::write(app_, asBytes(message));
    EXPECT_EQ(host->waitForExit(kExitLimit), 0);
    EXPECT_TRUE(browserReceivesNothing(*host));
    closeApp();
  }
}

// Started without standard output, the host must not let its socket take
// descriptor 1: the application would get its own requests back, written
// from two threads into the browser's frames.
TEST_F(HostProcessTest, StartedWithoutStandardOutputKeepsTheTwoDirectionsApart) {
  auto host = std::make_unique<testing::HostProcess>(KADREL_HOST_EXECUTABLE, std::vector<std::string>{origin()},
                                                     home_.path(), std::vector<int>{1});
  ASSERT_TRUE(readable(listener_, 10s)) << "the host did not connect";
  app_ = ::accept(listener_, nullptr, nullptr);
  ASSERT_GE(app_, 0);
  // All 20 requests are queued before any browser traffic, so any request leaking onto descriptor
  // 1 would interleave with the hello frames read back below.
  for (int i = 0; i < 20; ++i) LocalSocket::write(app_, asBytes(request("capture")));
  for (int i = 0; i < 20; ++i) {
    writeFrame(host->toHost(), hello());
    EXPECT_EQ(readFromHostSide(app_), bytes(hello()));
  }
  // The requests went nowhere (the null device); none comes back.
  EXPECT_FALSE(readable(app_, 500ms));
  host->closeToHost();
  EXPECT_EQ(host->waitForExit(kExitLimit), 1);
  EXPECT_TRUE(appReceivesNothingMore());
}

// Whichever side fails first names the status, however the two threads race:
// a browser-side failure never turns into the application side's 0, and an
// application that goes away never into the browser side's 1.
TEST_F(HostProcessTest, TheSideThatFailsFirstAlwaysDecidesTheStatus) {
  constexpr int kRuns = 150;
  int browserSideOnes = 0;
  int applicationSideZeros = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto host = startConnected();
    // Traffic on both sides while the browser side breaks.
    LocalSocket::write(app_, asBytes(request("capture")));
    // A zero-length header breaks the browser side while the pump may still be writing the
    // request. finish's flag lets only the first exit through, so the status must be 1.
    writeRaw(host->toHost(), {0, 0, 0, 0});
    if (host->waitForExit(kExitLimit) == 1) ++browserSideOnes;
    closeApp();

    // The reverse race: the application leaves first, and the status must be 0.
    auto other = startConnected();
    closeApp();
    if (other->waitForExit(kExitLimit) == 0) ++applicationSideZeros;
  }
  // Every one of the kRuns repetitions must end with its side's status.
  EXPECT_EQ(browserSideOnes, kRuns);
  EXPECT_EQ(applicationSideZeros, kRuns);
}

}  // namespace
}  // namespace kadrel
