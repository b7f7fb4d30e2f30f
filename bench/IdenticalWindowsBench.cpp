// Pairing N saved windows of one application that share one title with N
// open ones (terminals, say), which the core's matcher leaves unpaired:
// pairWindows, the matcher and then the least-movement assignment. The
// baseline beside it is the matcher alone on the same windows, what a restore
// paid before. Counters: ms per call of each, and their ratio
// (pair_over_match). The goal for 50 windows is under 5 ms a call.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <kadrel/Matcher.hpp>
#include <kadrel/Scene.hpp>

#include "TurnAbout.hpp"
#include "app/LiveDesktop.hpp"
#include "app/WindowPairing.hpp"

namespace kadrel {
namespace {

using Clock = std::chrono::steady_clock;

struct Input {
  Scene scene;
  std::vector<desktop::WindowInfo> open;
};

// Saved windows spread over a 4K desktop; the open ones are the same windows
// moved a little, in shuffled order, so the assignment has work to do.
Input identicalTerminals(std::size_t count) {
  Input input{Scene{Uuid::random(), "Terminals", Date{0}, {}, {}, std::nullopt, std::nullopt}, {}};
  std::mt19937 random(42);
  std::uniform_real_distribution<double> place(0, 3000);
  std::uniform_real_distribution<double> nudge(-40, 40);
  for (std::size_t n = 0; n < count; ++n) {
    const Rect frame{place(random), place(random) / 2, 640, 400};
    input.scene.windows.emplace_back(Uuid::random(), "XTerm", "xterm", std::nullopt, "bash", "main", frame);
    desktop::WindowInfo window;
    window.id = static_cast<std::uint32_t>(0x400000 + n);
    window.bundleID = "XTerm";
    window.appName = "xterm";
    window.title = "bash";
    window.frame = Rect{frame.x + nudge(random), frame.y + nudge(random), 640, 400};
    input.open.push_back(window);
  }
  std::shuffle(input.open.begin(), input.open.end(), random);
  return input;
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void PairIdenticalWindows(benchmark::State& state) {
  const Input input = identicalTerminals(static_cast<std::size_t>(state.range(0)));
  const desktop::RestoreOptions options;
  if (desktop::pairWindows(input.scene, input.open, options).pairs.size() != input.scene.windows.size()) {
    state.SkipWithError("the windows were not all paired");
    return;
  }
  const bench::TurnAboutSeconds total = bench::turnAbout(
      state,
      [&] {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(desktop::pairWindows(input.scene, input.open, options));
        return seconds(start);
      },
      [&] {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(Matcher::match(input.scene.windows, desktop::liveWindows(input.open)));
        return seconds(start);
      });
  const double iterations = static_cast<double>(state.iterations());
  state.counters["call_ms"] = total.subject * 1e3 / iterations;
  state.counters["match_ms"] = total.baseline * 1e3 / iterations;
  state.counters["pair_over_match"] = total.subject / total.baseline;
}

BENCHMARK(PairIdenticalWindows)->Arg(10)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadrel

BENCHMARK_MAIN();
