// What the browser's tabs add to a recording, beyond the browser's own time
// to answer: the capture's response decoded and checked (on the connection's
// reader thread in the application), paired with the scene's Chrome windows,
// and the scene stored. 20 windows with 10 tabs each, in 4 groups, one tab
// pinned, among 30 other windows.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <kadrel/Browser.hpp>
#include <kadrel/BrowserAssociation.hpp>
#include <kadrel/SceneStore.hpp>
#include <kadrel/testing/TemporaryDirectory.hpp>

#include "app/BrowserTabs.hpp"

namespace {

using namespace kadrel;

constexpr int kBrowserWindows = 20;
constexpr int kTabsEach = 10;
constexpr int kOtherWindows = 30;

struct Workload {
  Scene scene;
  std::string response;  // the capture's answer, as the host relays it
};

// Browser windows come first in scene.windows, then the XTerm ones. Each snapshot repeats its
// window's title and frame, and all snapshots share one profile, so attach has something to pair.
Workload workload() {
  const std::string profile = Uuid::random().text();
  Workload w;
  w.scene = Scene{Uuid::random(), "Web",       Date{0}, {Display{"A", "A", {0, 0, 3840, 2160}, {0, 0, 3840, 2160}}}, {},
                  std::nullopt,   std::nullopt};
  std::vector<BrowserWindowSnapshot> snapshots;
  for (int i = 0; i < kBrowserWindows; ++i) {
    // Each window sits 40 further right and 30 further down than the last: window 3 is at (130,
    // 110), so no two frames coincide.
    const Rect frame{static_cast<double>(10 + 40 * i), static_cast<double>(20 + 30 * i), 1200, 900};
    const std::string title = "Page " + std::to_string(i);
    w.scene.windows.emplace_back(Uuid::random(), std::string(BrowserAssociation::browserBundleID), "Chromium",
                                 "browser", title + " - Chromium", "A", frame);
    BrowserWindowSnapshot snapshot;
    snapshot.profileID = profile;
    snapshot.token = Uuid::random().text();
    snapshot.title = title;
    snapshot.frame = frame;
    std::vector<std::string> groups;
    for (int g = 0; g < 4; ++g) {
      groups.push_back(Uuid::random().text());
      snapshot.groups.push_back({groups.back(), "Group " + std::to_string(g), "blue", g % 2 == 0});
    }
    for (int t = 0; t < kTabsEach; ++t) {
      const bool pinned = t == 0;
      std::optional<std::string> group;
      // Tab 0 is pinned and has no group. Tabs 1 to 9 map to (t-1)*4/9, so tabs 1–3 go to group 0,
      // 4–5 to group 1, 6–7 to group 2 and 8–9 to group 3. The largest value, 32/9, is 3, which
      // stays inside groups.
      if (!pinned) group = groups[static_cast<std::size_t>((t - 1) * 4 / (kTabsEach - 1))];
      snapshot.tabs.push_back(BrowserTab{Uuid::random().text(),
                               "https://example.org/search?q=window%20" + std::to_string(i) + "%26tab%3D" +
                                   std::to_string(t) + "&lang=en#section-" + std::to_string(t),
                               pinned, group});
    }
    // Index 1 selects the first grouped tab, because index 0 is the pinned one.
    snapshot.selectedIndex = 1;
    snapshot.focusTimestamp = 1000.0 + i;
    snapshots.push_back(std::move(snapshot));
  }
  for (int i = 0; i < kOtherWindows; ++i) {
    w.scene.windows.emplace_back(Uuid::random(), "XTerm", "XTerm", std::nullopt, "shell " + std::to_string(i), "A",
                                 Rect{static_cast<double>(5 * i), 50, 600, 400});
  }
  // The message carries the same profile as every snapshot, and it is later placed in
  // capture.answered.
  BrowserMessage answer{1, "response", Uuid::random().text(), profile};
  answer.windows = std::move(snapshots);
  w.response = toJson(answer);
  return w;
}

// Each iteration times the whole path: decoding, validation, building the capture, pairing and
// saving.
void CaptureDecodedPairedAndStored(benchmark::State& state) {
  const Workload w = workload();
  const kadrel::testing::TemporaryDirectory folder;
  const SceneStore store(folder.path());
  for (auto _ : state) {
    BrowserMessage message = fromJson<BrowserMessage>(w.response);
    message.validateFromBrowser();
    desktop::BrowserTabs::Capture capture;
    // Moving the windows out is fine here because message is decoded afresh on every iteration.
    capture.windows = std::move(*message.windows);
    capture.answered.push_back(*message.profileID);
    // attach works on a copy, so every iteration starts from the same unpaired scene.
    Scene scene = w.scene;
    desktop::BrowserTabs::attach(scene, capture);
    store.save({scene});
    benchmark::DoNotOptimize(scene);
  }
  // Set once, after the loop; it is the size of the JSON text each iteration decodes.
  state.counters["response_bytes"] = static_cast<double>(w.response.size());
}
BENCHMARK(CaptureDecodedPairedAndStored)->Unit(benchmark::kMillisecond);

// Decoding happens once, before the loop, so only the scene copy and attach are timed.
void PairingAlone(benchmark::State& state) {
  const Workload w = workload();
  BrowserMessage message = fromJson<BrowserMessage>(w.response);
  desktop::BrowserTabs::Capture capture;
  capture.windows = std::move(*message.windows);
  capture.answered.push_back(*message.profileID);
  for (auto _ : state) {
    Scene scene = w.scene;
    desktop::BrowserTabs::attach(scene, capture);
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(PairingAlone)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
