// Relay throughput of the real host executable, browser to application and
// back, beside a copy-only relay in the same harness. Run:
//   build/bench/HostRelayBench --benchmark_min_time=1
// and compare the bytes_per_second of HostRelay and CopyRelay at each size.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kadrel/BuildSettings.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/testing/HostProcess.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

namespace {

using namespace kadrel;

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

std::string response(std::size_t bytes) {
  return R"({"version":1,"type":"response","id":")" + token(0) + R"(","profileID":")" + kProfile + R"(","windows":)" +
         windows(bytes) + "}";
}

std::string request(std::size_t bytes) {
  return R"({"version":1,"type":"request","id":")" + token(0) + R"(","command":"restore","windows":)" + windows(bytes) +
         "}";
}

// The relay under test between a scripted browser (its pipes) and the
// desktop side (an accepted socket).
class Relay {
 public:
  explicit Relay(const char* executable) {
    listener_ = LocalSocket::listenForBrowser();
    const std::string origin = "chrome-extension://" + std::string(BuildSettings::extensionIdentifier) + "/";
    process_ = std::make_unique<testing::HostProcess>(executable, std::vector<std::string>{origin}, home_.path());
    app_ = ::accept(listener_, nullptr, nullptr);
  }
  ~Relay() {
    ::close(app_);
    ::close(listener_);
  }

  // One frame browser -> application and one application -> browser.
  void roundTrip(const std::vector<std::uint8_t>& fromBrowser, const std::vector<std::uint8_t>& fromApp) {
    LocalSocket::write(process_->toHost(), fromBrowser);
    benchmark::DoNotOptimize(LocalSocket::read(app_, NativeFrame::maximum, 30.0));
    LocalSocket::write(app_, fromApp);
    benchmark::DoNotOptimize(LocalSocket::read(process_->fromHost(), NativeFrame::maximum, 30.0));
  }

 private:
  testing::TemporaryHome home_;
  LocalSocket::Descriptor listener_ = -1;
  LocalSocket::Descriptor app_ = -1;
  std::unique_ptr<testing::HostProcess> process_;
};

void relay(benchmark::State& state, const char* executable) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string up = response(size);
  const std::string down = request(size);
  const std::vector<std::uint8_t> upBytes(up.begin(), up.end());
  const std::vector<std::uint8_t> downBytes(down.begin(), down.end());
  Relay relay(executable);
  for (auto _ : state) relay.roundTrip(upBytes, downBytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (up.size() + down.size())));
  state.counters["message_bytes"] = static_cast<double>(up.size());
}

void HostRelay(benchmark::State& state) { relay(state, KADREL_HOST_EXECUTABLE); }
void CopyRelay(benchmark::State& state) { relay(state, KADREL_COPY_RELAY_EXECUTABLE); }

constexpr std::int64_t kMessageSizes[] = {1 << 10, 64 << 10, (1 << 20) - 4096};

void sizes(benchmark::internal::Benchmark* benchmark) {
  for (std::int64_t size : kMessageSizes) benchmark->Arg(size);
}

BENCHMARK(CopyRelay)->Apply(sizes)->UseRealTime();
BENCHMARK(HostRelay)->Apply(sizes)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
