// The real host executable beside a copy-only relay (KadrelCopyRelay: same
// process layout and frame calls, no checks), both running at once and timed
// turn about on the same frames, so that load on a shared machine falls on
// both alike. Run:
//   build/bench/HostRelayBench --benchmark_min_time=2
// Counters:
//   throughput_vs_copy  host throughput / copy relay throughput (one frame at a time)
//   latency_vs_copy     host round-trip time / copy relay round-trip time
//   host_MBps, copy_MBps, host_us, copy_us   the two sides measured
//   host_peak_KiB, copy_peak_KiB             VmHWM of each relay process after the run
//   cpu_vs_copy         CPU time the host process spent / the copy relay's, for the
//                       same frames (both threads, user and system): unlike the
//                       wall-clock ratios it holds on a machine whose cores are busy
//                       with other work, where every CPU-bound step waits for a core
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TurnAbout.hpp"
#include "browser/FrameStream.hpp"
#include "kadrel/BuildSettings.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/testing/HostProcess.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

namespace {

using namespace kadrel;
using Clock = std::chrono::steady_clock;

const std::string kProfile = "5A0B8C1E-3D4F-4A6B-9C7D-8E9F0A1B2C3D";

std::string token(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", n, n);
  return text;
}

// A browser window list of about `bytes` bytes: up to 100 windows of up to
// ten tabs with long page addresses, three of them in a group.
std::string windows(std::size_t bytes) {
  const std::size_t windowCount = std::clamp<std::size_t>(bytes / 10'000, 1, 100);
  const std::size_t perWindow = bytes / windowCount;
  const std::size_t tabCount = std::clamp<std::size_t>(perWindow / 300, 1, 10);
  const std::size_t urlLength = std::max<std::size_t>(perWindow / tabCount, 400) - 260;
  std::string out = "[";
  int serial = 1;
  for (std::size_t window = 0; window < windowCount; ++window) {
    if (window > 0) out += ',';
    const std::string group = token(serial++);
    out += R"({"profileID":")" + kProfile + R"(","token":")" + token(serial++) +
           R"(","title":"Café menu – Kadrel","frame":{"x":0,"y":25,"width":1280,"height":775},"tabs":[)";
    for (std::size_t tab = 0; tab < tabCount; ++tab) {
      if (tab > 0) out += ',';
      std::string url = "https://example.com/articles/" + std::to_string(serial) + "?q=";
      url.append(urlLength - url.size(), static_cast<char>('a' + tab));
      out += R"({"token":")" + token(serial++) + R"(","url":")" + url + R"(","pinned":false)";
      if (tab < 3) out += R"(,"group":")" + group + '"';
      out += '}';
    }
    out += R"(],"groups":[{"token":")" + group +
           R"(","title":"Reading","color":"blue","collapsed":false}],"selectedIndex":0,"preferredFocus":false})";
  }
  return out + "]";
}

std::vector<std::uint8_t> frame(const std::string& payload) { return NativeFrame::encode(asBytes(payload)); }

std::vector<std::uint8_t> response(std::size_t bytes) {
  return frame(R"({"version":1,"type":"response","id":")" + token(0) + R"(","profileID":")" + kProfile +
               R"(","windows":)" + windows(bytes) + "}");
}

std::vector<std::uint8_t> request(std::size_t bytes) {
  return frame(R"({"version":1,"type":"request","id":")" + token(0) + R"(","command":"restore","windows":)" +
               windows(bytes) + "}");
}

// Pre-encoded frames out, written whole.
void writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
    } else if (wrote == 0 || errno != EINTR) {
      throw std::runtime_error("relay stopped reading");
    }
  }
}

// User plus system time of a whole process so far.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int index = 0; index <= 12 && fields >> field; ++index) {
    if (index == 11 || index == 12) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long peakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// One relay between a scripted browser (its pipes) and the desktop side (an
// accepted socket), in a home of its own.
class Relay {
 public:
  explicit Relay(const char* executable)
      : listener_(LocalSocket::listenForBrowser()),
        process_(executable, std::vector<std::string>{origin()}, home_.path()),
        app_(::accept(listener_, nullptr, nullptr)),
        fromApp_(app_),
        fromHost_(process_.fromHost()) {}
  ~Relay() {
    ::close(app_);
    ::close(listener_);
  }

  void browserToApplication(const std::vector<std::uint8_t>& fromBrowser) {
    writeAll(process_.toHost(), fromBrowser);
    fromApp_.next();
  }
  void applicationToBrowser(const std::vector<std::uint8_t>& fromApp) {
    writeAll(app_, fromApp);
    fromHost_.next();
  }
  long peakResidentKiB() const { return ::peakResidentKiB(process_.pid()); }
  double cpuSeconds() const { return ::cpuSeconds(process_.pid()); }

 private:
  static std::string origin() { return "chrome-extension://" + std::string(BuildSettings::extensionIdentifier) + "/"; }

  testing::TemporaryHome home_;
  LocalSocket::Descriptor listener_;
  testing::HostProcess process_;
  LocalSocket::Descriptor app_;
  // The harness reads frames with the relays' own reader (one reused
  // buffer), so that it adds the same small cost to both.
  FrameReader fromApp_;
  FrameReader fromHost_;
};

// Runs `step` through the host and the copy relay in each iteration, the
// order swapped every time; the iteration time is the host's.
void compare(benchmark::State& state, const std::function<void(Relay&)>& step, std::size_t bytesPerStep) {
  Relay host(KADREL_HOST_EXECUTABLE);
  Relay copy(KADREL_COPY_RELAY_EXECUTABLE);
  const auto timed = [&](Relay& relay) {
    const auto start = Clock::now();
    step(relay);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const double hostCpuStart = host.cpuSeconds();
  const double copyCpuStart = copy.cpuSeconds();
  const bench::TurnAboutSeconds total = bench::turnAbout(
      state, [&] { return timed(host); }, [&] { return timed(copy); });
  const double hostSeconds = total.subject;
  const double copySeconds = total.baseline;
  const auto steps = static_cast<double>(state.iterations());
  const double bytes = steps * static_cast<double>(bytesPerStep);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["host_MBps"] = bytes / hostSeconds / 1e6;
  state.counters["copy_MBps"] = bytes / copySeconds / 1e6;
  state.counters["host_us"] = hostSeconds / steps * 1e6;
  state.counters["copy_us"] = copySeconds / steps * 1e6;
  state.counters["throughput_vs_copy"] = copySeconds / hostSeconds;
  state.counters["latency_vs_copy"] = hostSeconds / copySeconds;
  state.counters["cpu_vs_copy"] = (host.cpuSeconds() - hostCpuStart) / (copy.cpuSeconds() - copyCpuStart);
  state.counters["host_peak_KiB"] = static_cast<double>(host.peakResidentKiB());
  state.counters["copy_peak_KiB"] = static_cast<double>(copy.peakResidentKiB());
}

void BrowserToApplication(benchmark::State& state) {
  const std::vector<std::uint8_t> up = response(static_cast<std::size_t>(state.range(0)));
  compare(
      state, [&](Relay& relay) { relay.browserToApplication(up); }, up.size());
}

void ApplicationToBrowser(benchmark::State& state) {
  const std::vector<std::uint8_t> down = request(static_cast<std::size_t>(state.range(0)));
  compare(
      state, [&](Relay& relay) { relay.applicationToBrowser(down); }, down.size());
}

// One frame each way, one after the other: the latency a request and its
// response see.
void RoundTrip(benchmark::State& state) {
  const std::vector<std::uint8_t> up = response(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::uint8_t> down = request(static_cast<std::size_t>(state.range(0)));
  compare(
      state,
      [&](Relay& relay) {
        relay.applicationToBrowser(down);
        relay.browserToApplication(up);
      },
      up.size() + down.size());
}

constexpr std::int64_t kLargest = (1 << 20) - 4096;

BENCHMARK(BrowserToApplication)->Arg(64 << 10)->Arg(kLargest)->UseManualTime();
BENCHMARK(ApplicationToBrowser)->Arg(64 << 10)->Arg(kLargest)->UseManualTime();
BENCHMARK(RoundTrip)->Arg(1 << 10)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
