// Saving and loading a store of N scenes of 40 windows each (N in 10, 100,
// 1000), a browser user's (one window in ten a browser window of 30 tabs, one
// in four with a picture), beside the floor any store of those bytes pays:
// - load: reading the file and parsing it with one simdjson parser reused
//   across calls (load_over_raw);
// - save: one atomic write of the encoded bytes with plain POSIX calls
//   (temporary file, write, fsync, rename, folder fsync) (save_over_raw).
// Each pair is measured turn about in one loop, so that a busy machine slows
// both alike; loads, which are single-threaded work, in CPU time of the
// thread. SceneStoreSave and SceneStoreLoad alone give bytes per second
// and a fitted complexity that should read O(N).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <simdjson.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BrowserWorkload.hpp"
#include "TurnAbout.hpp"
#include "json/SceneJson.hpp"
#include "kadrel/SceneStore.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"
#include "platform/FileSystem.hpp"
#include "scenes/SceneFile.hpp"

namespace kadrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWindowsPerScene = 40;
constexpr std::size_t kTabsPerBrowser = 30;

Uuid numbered(std::uint32_t scene, std::uint32_t window) {
  Uuid id = Uuid::random();
  id.bytes[0] = static_cast<std::uint8_t>(scene);
  id.bytes[1] = static_cast<std::uint8_t>(scene >> 8);
  id.bytes[2] = static_cast<std::uint8_t>(window);
  return id;
}

const std::string kProfile = Uuid::random().text();

// A browser user's window: every fourth carries a picture, every tenth is a
// Google Chrome window with 30 tabs (long, percent-escaped addresses, four
// groups, one pinned tab).
SavedWindow window(std::uint32_t scene, std::uint32_t n) {
  const bool chrome = n % 10 == 0;
  SavedWindow w(numbered(scene, n), chrome ? "com.google.Chrome" : "com.apple.Terminal",
                chrome ? "Google Chrome" : "Terminal", "window-" + std::to_string(n),
                "Window " + std::to_string(n) + " \xE2\x80\x94 project", "69734200",
                Rect{12.5 * n, 25.0 + n, 800, 600});
  if (n % 4 == 0) w.snapshot = WindowSnapshot{Uuid::random().text() + ".png", 512, 320, Date{734'000'000.25}};
  if (chrome) w.browser = bench::browserWindow(kProfile, scene * kWindowsPerScene + n, kTabsPerBrowser, w.frame);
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
                std::nullopt,
                std::nullopt};
    for (std::uint32_t n = 0; n < kWindowsPerScene; ++n) scene.windows.push_back(window(s, n));
    list.push_back(std::move(scene));
  }
  return list;
}

void check(bool ok, const char* what) {
  if (!ok) throw std::system_error(errno, std::generic_category(), what);
}

// The floor of a save: one atomic replacement of the file, nothing else.
void rawAtomicWrite(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temporary = path.parent_path() / ".raw.tmp";
  const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  check(file >= 0, "open");
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(file, bytes.data() + done, bytes.size() - done);
    check(wrote > 0, "write");
    done += static_cast<std::size_t>(wrote);
  }
  check(::fsync(file) == 0, "fsync");
  check(::close(file) == 0, "close");
  check(::rename(temporary.c_str(), path.c_str()) == 0, "rename");
  const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(folder >= 0, "open folder");
  check(::fsync(folder) == 0, "fsync folder");
  check(::close(folder) == 0, "close folder");
}

// The floor of a load: the bytes read and parsed by a parser kept for reuse.
// They are read with the parser's padding after them, as the store reads
// them, so that the parser reads them in place: a copy into a padded buffer
// would add a second file's worth of fresh memory, whose page faults made
// this floor swing two-fold with the allocator's state.
void rawReadAndParse(simdjson::dom::parser& parser, const std::filesystem::path& path) {
  const std::string bytes = files::OpenFile::open(path).read(simdjson::SIMDJSON_PADDING);
  simdjson::dom::element root;
  if (parser.parse(simdjson::padded_string_view(bytes)).get(root) != simdjson::SUCCESS) {
    throw std::runtime_error("not JSON");
  }
  benchmark::DoNotOptimize(root);
}

void finish(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetComplexityN(state.range(0));
  state.counters["file_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

void reportRatio(benchmark::State& state, const char* name, std::chrono::duration<double> store,
                 std::chrono::duration<double> raw) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["store_ms"] = std::chrono::duration<double, std::milli>(store).count() / iterations;
  state.counters["raw_ms"] = std::chrono::duration<double, std::milli>(raw).count() / iterations;
  state.counters[name] = store / raw;
}

void SceneStoreSave(benchmark::State& state) {
  const std::vector<Scene> list = scenes(state.range(0));
  testing::TemporaryDirectory folder;
  const SceneStore store(folder.path());
  store.save(list);  // a sound primary, so every save also refreshes the backup
  for (auto _ : state) store.save(list);
  finish(state, sceneFile::encode(list).size());
}

void SceneStoreLoad(benchmark::State& state) {
  const std::vector<Scene> list = scenes(state.range(0));
  testing::TemporaryDirectory folder;
  const SceneStore store(folder.path());
  store.save(list);
  for (auto _ : state) benchmark::DoNotOptimize(store.load());
  finish(state, sceneFile::encode(list).size());
}

void SaveBesideAtomicWrite(benchmark::State& state) {
  const std::vector<Scene> list = scenes(state.range(0));
  const std::string bytes = sceneFile::encode(list);
  testing::TemporaryDirectory storeFolder;
  testing::TemporaryDirectory rawFolder;
  const SceneStore store(storeFolder.path());
  store.save(list);
  Clock::duration saving{};
  Clock::duration raw{};
  for (auto _ : state) {
    const auto start = Clock::now();
    store.save(list);
    const auto saved = Clock::now();
    rawAtomicWrite(rawFolder / "scenes.json", bytes);
    raw += Clock::now() - saved;
    saving += saved - start;
  }
  reportRatio(state, "save_over_raw", saving, raw);
  finish(state, bytes.size());
}

void LoadBesideReadAndParse(benchmark::State& state) {
  const std::vector<Scene> list = scenes(state.range(0));
  testing::TemporaryDirectory folder;
  const SceneStore store(folder.path());
  store.save(list);
  simdjson::dom::parser parser;
  rawReadAndParse(parser, folder / "scenes.json");  // the parser's buffers, allocated once
  const bench::TurnAboutSeconds total = bench::turnAbout(
      state, [&] { return bench::threadSecondsOf([&] { benchmark::DoNotOptimize(store.load()); }); },
      [&] { return bench::threadSecondsOf([&] { rawReadAndParse(parser, folder / "scenes.json"); }); });
  const std::chrono::duration<double> loading(total.subject);
  const std::chrono::duration<double> raw(total.baseline);
  reportRatio(state, "load_over_raw", loading, raw);
  finish(state, sceneFile::encode(list).size());
}

// Where a load's time goes, in CPU milliseconds of the thread per load: the
// file read, the parse into a document, building the records, checking them
// against the rules of a stored scene, and freeing the records and the
// document again.
void LoadPhases(benchmark::State& state) {
  const std::vector<Scene> list = scenes(state.range(0));
  testing::TemporaryDirectory folder;
  const SceneStore store(folder.path());
  store.save(list);
  std::array<double, 5> totals{};
  for (auto _ : state) {
    std::string bytes;
    std::optional<json::Document> document;
    std::optional<std::vector<Scene>> records;
    const std::array<double, 5> phases{
        bench::threadSecondsOf(
            [&] { bytes = files::OpenFile::open(folder / "scenes.json").read(simdjson::SIMDJSON_PADDING); }),
        bench::threadSecondsOf([&] { document.emplace(simdjson::padded_string_view(bytes)); }),
        bench::threadSecondsOf([&] { records = json::Codec<std::vector<Scene>>::read(document->root()); }),
        bench::threadSecondsOf([&] {
          for (const Scene& scene : *records) benchmark::DoNotOptimize(sceneFile::consistent(scene));
        }),
        bench::threadSecondsOf([&] {
          records.reset();
          document.reset();
        }),
    };
    for (std::size_t i = 0; i < phases.size(); ++i) totals[i] += phases[i];
  }
  const char* const names[] = {"read_ms", "parse_ms", "records_ms", "rules_ms", "free_ms"};
  for (std::size_t i = 0; i < totals.size(); ++i) {
    state.counters[names[i]] = totals[i] * 1e3 / static_cast<double>(state.iterations());
  }
}

#define KADREL_SCENE_COUNTS RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)
BENCHMARK(SceneStoreSave)->KADREL_SCENE_COUNTS->Complexity(benchmark::oN);
BENCHMARK(SceneStoreLoad)->KADREL_SCENE_COUNTS->Complexity(benchmark::oN);
BENCHMARK(SaveBesideAtomicWrite)->KADREL_SCENE_COUNTS;
BENCHMARK(LoadBesideReadAndParse)->KADREL_SCENE_COUNTS->UseManualTime();
BENCHMARK(LoadPhases)->KADREL_SCENE_COUNTS;

}  // namespace
}  // namespace kadrel

BENCHMARK_MAIN();
