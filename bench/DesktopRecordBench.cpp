// How long `kadrel new` takes with pictures, and how long `kadrel status`
// waits meanwhile: the built kadrel-desktop runs on a private X server (Xvfb
// and openbox) with N windows of 800 x 600 pixels, each showing a page of
// text-like marks of its own, and records them all as a new scene, a picture
// of each included, while another thread asks for its status every 5 ms
// (RecordNew). The goal is 200 windows recorded within 2 s, and a status
// p99 of at most 50 ms.
//
// PictureSteps takes the same pictures in this process, step by step as the
// application takes them, one after the other, and says where the time goes:
// reading each window's pixels from the server (capture, on the
// application's loop), converting and shrinking them to at most 512 pixels a
// side (scale), the PNG encoding (encode), and the file written and synced
// under its name, with one sync of the folder for all (write); the last three
// run on the application's workers.
//
// Counters of RecordNew: those of DesktopLoopBench, and `pictures` (picture
// files in the store afterwards) with `picture_kb` (their size). Of
// PictureSteps: each step's milliseconds for all N windows.
//
// $KADREL_DESKTOP_EXECUTABLE, when set, names the kadrel-desktop to run (an
// older build, for a comparison turn about). Without Xvfb on PATH every
// benchmark is skipped.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <kadrel/testing/TemporaryDirectory.hpp>

#include "DesktopUnderLoad.hpp"
#include "XvfbInstalled.hpp"
#include "common/DesktopPaths.hpp"
#include "platform/FileSystem.hpp"
#include "platform/Image.hpp"

namespace kadrel::desktop {
namespace {

using Clock = std::chrono::steady_clock;
using bench::measureStatusDuring;
using bench::Stage;
using kadrel::bench::xvfbInstalled;

constexpr std::int64_t kPictureSide = 512;  // the application's limit

bench::CrowdOptions crowdOf(std::int64_t count) {
  return {.count = static_cast<int>(count), .width = 800, .height = 600, .drawn = true};
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void RecordNew(benchmark::State& state) {
  if (!xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Stage stage(crowdOf(state.range(0)));
  for (auto _ : state) {
    measureStatusDuring(state, *stage.app, [&] {
      const ManagementResponse response = stage.app->manage(ManagementRequest::create("Bench"));
      if (!response.ok) throw std::runtime_error(response.error.value_or("no scene"));
    });
  }
  std::int64_t files = 0;
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(paths::storesFolder() / "WindowSnapshots")) {
    if (entry.path().extension() != ".png") continue;
    ++files;
    bytes += entry.file_size();
  }
  state.counters["pictures"] = static_cast<double>(files);
  state.counters["picture_kb"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(RecordNew)->Arg(50)->Arg(200)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void PictureSteps(benchmark::State& state) {
  if (!xvfbInstalled()) return state.SkipWithError("Xvfb is not installed");
  Stage stage(crowdOf(state.range(0)));
  stage.app.reset();  // only this process reads the server
  const kadrel::testing::TemporaryDirectory folder;
  double capture = 0;
  double scale = 0;
  double encode = 0;
  double write = 0;
  std::int64_t taken = 0;
  for (auto _ : state) {
    const files::Directory written = files::Directory::openFollowingLinks(folder.path());
    for (const WindowInfo& window : stage.user.windows()) {
      auto start = Clock::now();
      const WindowSystem::PictureJob job = stage.user.preparePicture(window.id, kPictureSide);
      capture += millisecondsSince(start);
      start = Clock::now();
      const std::optional<Bitmap> picture = job();
      scale += millisecondsSince(start);
      if (!picture) continue;
      start = Clock::now();
      const std::optional<std::string> png = image::encodePng(picture->width, picture->height, picture->pixels);
      encode += millisecondsSince(start);
      if (!png) throw std::runtime_error("a picture did not encode");
      start = Clock::now();
      files::Replacement(written, *png).replaceWithoutFolderSync(std::to_string(taken) + ".png");
      write += millisecondsSince(start);
      ++taken;
    }
    const auto start = Clock::now();
    files::syncFolder(written);
    write += millisecondsSince(start);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["capture_ms"] = capture / iterations;
  state.counters["scale_ms"] = scale / iterations;
  state.counters["encode_ms"] = encode / iterations;
  state.counters["write_ms"] = write / iterations;
  state.counters["pictures"] = static_cast<double>(taken) / iterations;
}
BENCHMARK(PictureSteps)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadrel::desktop

BENCHMARK_MAIN();
