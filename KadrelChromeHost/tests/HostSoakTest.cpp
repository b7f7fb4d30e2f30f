// A long relay through the real host: many frames each way at once, every one
// arriving whole and in order, with the host's memory flat from the first
// tenth of the run to the end.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kadrel/BuildSettings.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/testing/HostProcess.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KADREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KADREL_SANITIZED 1
#endif
#endif

namespace kadrel {
namespace {

constexpr int kFrames = 100'000;

const std::string kProfile = "5A0B8C1E-3D4F-4A6B-9C7D-8E9F0A1B2C3D";

std::string fromBrowser(int serial) {
  return R"({"version":1,"type":"hello","profileID":")" + kProfile + R"(","serial":)" + std::to_string(serial) +
         R"(,"padding":")" + std::string(static_cast<std::size_t>(serial % 512), 'p') + R"("})";
}

std::string fromApp(int serial) {
  return R"({"version":1,"type":"request","command":"capture","serial":)" + std::to_string(serial) + R"(,"padding":")" +
         std::string(static_cast<std::size_t>(serial % 700), 'q') + R"("})";
}

long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Reads `count` frames and checks each against what was sent in that place.
void expectFrames(int fd, int count, std::string (*expected)(int), std::vector<long>* samples, pid_t host,
                  int* intact) {
  for (int serial = 0; serial < count; ++serial) {
    const auto payload = LocalSocket::read(fd, NativeFrame::maximum, 60.0);
    if (std::string(payload.begin(), payload.end()) == expected(serial)) ++*intact;
    if (samples != nullptr && (serial == count / 10 || serial == count - 1)) samples->push_back(residentKiB(host));
  }
}

TEST(HostSoak, RelaysAHundredThousandFramesEachWayIntactWithFlatMemory) {
  testing::TemporaryHome home;
  const LocalSocket::Descriptor listener = LocalSocket::listenForBrowser();
  const std::string origin = "chrome-extension://" + std::string(BuildSettings::extensionIdentifier) + "/";
  testing::HostProcess host(KADREL_HOST_EXECUTABLE, {origin}, home.path());
  const int app = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(app, 0);

  int intactUp = 0;
  int intactDown = 0;
  std::vector<long> samples;
  std::thread browserWriter([&] {
    for (int serial = 0; serial < kFrames; ++serial) LocalSocket::write(host.toHost(), asBytes(fromBrowser(serial)));
  });
  std::thread appWriter([&] {
    for (int serial = 0; serial < kFrames; ++serial) LocalSocket::write(app, asBytes(fromApp(serial)));
  });
  std::thread browserReader([&] { expectFrames(host.fromHost(), kFrames, fromApp, nullptr, host.pid(), &intactDown); });
  expectFrames(app, kFrames, fromBrowser, &samples, host.pid(), &intactUp);
  browserWriter.join();
  appWriter.join();
  browserReader.join();

  EXPECT_EQ(intactUp, kFrames);
  EXPECT_EQ(intactDown, kFrames);
  ASSERT_EQ(samples.size(), 2u);
#if defined(KADREL_SANITIZED)
  // Sanitizer runtimes hold freed memory back on purpose; only the frames count here.
#else
  // Growth allowed between the early and the final reading of resident memory.
  constexpr long kRssSlackKiB = 2048;
  EXPECT_LE(samples[1] - samples[0], kRssSlackKiB) << "resident KiB went from " << samples[0] << " to " << samples[1];
#endif

  ::close(app);
  EXPECT_EQ(host.waitForExit(std::chrono::seconds(10)), 0);
  ::close(listener);
}

}  // namespace
}  // namespace kadrel
