// Saving and loading a store of N scenes of 40 windows each, beside the floor
// any store of those bytes pays: one atomic write, and one read plus a raw
// parse of the JSON. Counters: bytes per second and, for N in 10, 100, 1000,
// a fitted complexity that should read O(N). LoadBesideReadAndParse gives
// the load's cost as a multiple of the floor's, measured turn about.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "json/Reader.hpp"
#include "kadrel/SceneStore.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"
#include "platform/FileSystem.hpp"
#include "scenes/SceneFile.hpp"

namespace kadrel {
namespace {

constexpr int kWindowsPerScene = 40;

Uuid numbered(std::uint32_t scene, std::uint32_t window) {
  Uuid id = Uuid::random();
  id.bytes[0] = static_cast<std::uint8_t>(scene);
  id.bytes[1] = static_cast<std::uint8_t>(scene >> 8);
  id.bytes[2] = static_cast<std::uint8_t>(window);
  return id;
}

// A realistic window: every fourth carries a picture, every tenth is a
// Google Chrome window with eight tabs.
SavedWindow window(std::uint32_t scene, std::uint32_t n) {
  const bool chrome = n % 10 == 0;
  SavedWindow w(numbered(scene, n), chrome ? "com.google.Chrome" : "com.apple.Terminal",
                chrome ? "Google Chrome" : "Terminal", "window-" + std::to_string(n),
                "Window " + std::to_string(n) + " \xE2\x80\x94 project", "69734200",
                Rect{12.5 * n, 25.0 + n, 800, 600});
  if (n % 4 == 0) w.snapshot = WindowSnapshot{Uuid::random().text() + ".png", 512, 320, Date{734'000'000.25}};
  if (chrome) {
    BrowserWindowSnapshot state;
    state.profileID = Uuid::random().text();
    state.token = Uuid::random().text();
    state.title = "Docs";
    state.frame = w.frame;
    for (int tab = 0; tab < 8; ++tab) {
      state.tabs.push_back(BrowserTab{Uuid::random().text(),
                                      "https://example.com/docs/page-" + std::to_string(tab) + "?q=layout", tab == 0,
                                      std::nullopt});
    }
    w.browser = std::move(state);
  }
  return w;
}

std::vector<Scene> scenes(std::int64_t count) {
  const Rect area{0, 0, 3008, 1692};
  std::vector<Scene> list;
  for (std::uint32_t s = 0; s < count; ++s) {
    Scene scene{numbered(s, 0xFF),
                "Scene " + std::to_string(s),
                Date{734'000'000.0 + s},
                {Display{"69734200", "Studio Display", area, Rect{0, 25, 3008, 1667}}},
                {},
                std::nullopt};
    for (std::uint32_t n = 0; n < kWindowsPerScene; ++n) scene.windows.push_back(window(s, n));
    list.push_back(std::move(scene));
  }
  return list;
}

void finish(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetComplexityN(state.range(0));
  state.counters["file_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

void SceneStoreSave(benchmark::State& state) {
  const std::vector<Scene> list = scenes(state.range(0));
  testing::TemporaryDirectory folder;
  const SceneStore store(folder.path());
  store.save(list);  // a sound primary, so every save also refreshes the backup
  for (auto _ : state) store.save(list);
  finish(state, sceneFile::encode(list).size());
}

void BaselineAtomicWrite(benchmark::State& state) {
  const std::string bytes = sceneFile::encode(scenes(state.range(0)));
  testing::TemporaryDirectory folder;
  for (auto _ : state) files::writeAtomically(folder / "scenes.json", bytes);
  finish(state, bytes.size());
}

void SceneStoreLoad(benchmark::State& state) {
  const std::vector<Scene> list = scenes(state.range(0));
  testing::TemporaryDirectory folder;
  const SceneStore store(folder.path());
  store.save(list);
  for (auto _ : state) benchmark::DoNotOptimize(store.load());
  finish(state, sceneFile::encode(list).size());
}

void BaselineReadAndParse(benchmark::State& state) {
  const std::string bytes = sceneFile::encode(scenes(state.range(0)));
  testing::TemporaryDirectory folder;
  files::writeAtomically(folder / "scenes.json", bytes);
  for (auto _ : state) {
    const std::string read = files::readFile(folder / "scenes.json");
    const json::Document document(read);
    benchmark::DoNotOptimize(document.root());
  }
  finish(state, bytes.size());
}

// Both loads taken turn about in one loop, so that a busy machine slows both
// alike: the counter load_over_raw is the ratio of their total times.
void LoadBesideReadAndParse(benchmark::State& state) {
  const std::vector<Scene> list = scenes(state.range(0));
  testing::TemporaryDirectory folder;
  const SceneStore store(folder.path());
  store.save(list);
  using Clock = std::chrono::steady_clock;
  Clock::duration load{};
  Clock::duration raw{};
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(store.load());
    const auto loaded = Clock::now();
    const std::string read = files::readFile(folder / "scenes.json");
    const json::Document document(read);
    benchmark::DoNotOptimize(document.root());
    raw += Clock::now() - loaded;
    load += loaded - start;
  }
  state.counters["load_over_raw"] = std::chrono::duration<double>(load) / std::chrono::duration<double>(raw);
  finish(state, sceneFile::encode(list).size());
}

#define KADREL_SCENE_COUNTS \
  RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
BENCHMARK(SceneStoreSave)->KADREL_SCENE_COUNTS;
BENCHMARK(BaselineAtomicWrite)->KADREL_SCENE_COUNTS;
BENCHMARK(SceneStoreLoad)->KADREL_SCENE_COUNTS;
BENCHMARK(BaselineReadAndParse)->KADREL_SCENE_COUNTS;
BENCHMARK(LoadBesideReadAndParse)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadrel

BENCHMARK_MAIN();
