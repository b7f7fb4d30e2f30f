// How long `kadrel status` waits while kadrel-desktop records or restores a
// large desktop: the built application runs on a private X server (Xvfb and
// openbox) with N windows, one thread asks it for its status every 5 ms over
// the command socket, as the command line does, while the benchmark's thread
// records a new scene (StatusDuringNew) or restores one after every window
// was moved away (StatusDuringRestore).
//
// Counters: the status answer's latency at the median, the 99th percentile and
// the maximum, in milliseconds (the goal is a p99 of at most 50 ms with 500
// windows), how many answers there were and how many took longer than the
// client's limit, and how long the operation itself took.
//
// Without Xvfb on PATH every benchmark is skipped.

#include <benchmark/benchmark.h>

#include <stdexcept>

#include "DesktopUnderLoad.hpp"
#include "XvfbInstalled.hpp"

namespace kadrel::desktop {
namespace {

using bench::measureStatusDuring;
using bench::Stage;
using kadrel::bench::xvfbInstalled;

void StatusDuringNew(benchmark::State& state) {
  if (!xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Stage stage({.count = static_cast<int>(state.range(0))});
  for (auto _ : state) {
    measureStatusDuring(state, *stage.app, [&] {
      const ManagementResponse response = stage.app->manage(ManagementRequest::create("Bench"));
      if (!response.ok) throw std::runtime_error(response.error.value_or("no scene"));
    });
  }
}
BENCHMARK(StatusDuringNew)->Arg(50)->Arg(500)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void StatusDuringRestore(benchmark::State& state) {
  if (!xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Stage stage({.count = static_cast<int>(state.range(0))});
  const ManagementResponse created = stage.app->manage(ManagementRequest::create("Bench"));
  if (!created.ok) return state.SkipWithError(created.error.value_or("no scene").c_str());
  for (auto _ : state) {
    stage.moveAll(30);
    measureStatusDuring(state, *stage.app, [&] {
      const LocalCommandResponse response =
          stage.app->command(LocalCommandRequest(Uuid::random(), LocalCommand::restore, created.scene->id));
      if (!response.outcome) throw std::runtime_error("the restore gave no outcome");
      state.counters["restored"] = static_cast<double>(response.outcome->restored);
    });
  }
}
BENCHMARK(StatusDuringRestore)->Arg(50)->Arg(500)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadrel::desktop

BENCHMARK_MAIN();
