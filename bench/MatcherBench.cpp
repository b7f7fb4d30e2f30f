// Pairing N saved windows with N open ones (Matcher) and N Google Chrome
// windows with N browser snapshots (BrowserAssociation), for N in 10, 100,
// 1000, with titles that are not ASCII, some spelt decomposed. The floor beside
// each is what any pairing of texts compared up to canonical equivalence pays:
// every text of both sides normalised once. Counters: ms per call, the ratio
// to the floor measured turn about in one loop (*_over_normalise), and a
// fitted complexity.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kadrel/BrowserAssociation.hpp"
#include "kadrel/Matcher.hpp"
#include "kadrel/Scene.hpp"
#include "text/Text.hpp"

namespace kadrel {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kApps[] = {"com.apple.Notes", "com.apple.Terminal", "com.apple.Safari", "com.microsoft.Word",
                             "org.mozilla.firefox"};

Uuid numbered(std::size_t n) {
  Uuid id;
  for (std::size_t byte = 0; byte < 8; ++byte) id.bytes[15 - byte] = static_cast<std::uint8_t>(n >> (8 * byte));
  return id;
}

// "Résumé" with a precomposed or a decomposed é, so that texts are only
// equal up to canonical equivalence.
std::string title(std::size_t n, bool decomposed) {
  const std::string e = decomposed ? "e\xCC\x81" : "\xC3\xA9";
  return "R" + e + "sum" + e + " \xE2\x80\x94 Caf" + e + " n\xC2\xBA" + std::to_string(n) + " \xE6\x9D\xB1\xE4\xBA\xAC";
}

struct MatcherInput {
  std::vector<SavedWindow> saved;
  std::vector<LiveWindow> live;
};

// Every tenth pair shares its title with the next (told apart by
// identifiers), every seventh open window has no identifier, and the open
// windows come in reverse order.
MatcherInput matcherInput(std::size_t count, bool oneApplication) {
  MatcherInput input;
  for (std::size_t n = 0; n < count; ++n) {
    const std::string app = oneApplication ? kApps[0] : kApps[n % 5];
    const std::size_t titleNumber = n % 10 == 1 ? n - 1 : n;
    input.saved.emplace_back(numbered(n), app, "App", "window-" + std::to_string(n), title(titleNumber, false), "main",
                             Rect{0, 0, 800, 600});
    std::optional<std::string> identifier;
    if (n % 7 != 0) identifier = "window-" + std::to_string(n);
    input.live.push_back(LiveWindow{"live-" + std::to_string(n), app, identifier, title(titleNumber, n % 2 == 0)});
  }
  std::reverse(input.live.begin(), input.live.end());
  return input;
}

void normaliseAll(const MatcherInput& input) {
  for (const SavedWindow& s : input.saved) {
    benchmark::DoNotOptimize(text::nfc(s.bundleID));
    benchmark::DoNotOptimize(text::nfc(s.title));
    if (s.identifier) benchmark::DoNotOptimize(text::nfc(*s.identifier));
  }
  for (const LiveWindow& l : input.live) {
    benchmark::DoNotOptimize(text::nfc(l.key));
    benchmark::DoNotOptimize(text::nfc(l.bundleID));
    benchmark::DoNotOptimize(text::nfc(l.title));
    if (l.identifier) benchmark::DoNotOptimize(text::nfc(*l.identifier));
  }
}

struct AssociationInput {
  std::vector<SavedWindow> windows;
  std::vector<BrowserWindowSnapshot> snapshots;
};

// Windows tile the screen, so frames tell only a few apart; titles carry the
// browser's suffixes (profile names, pinned and group markers, memory notice).
AssociationInput associationInput(std::size_t count) {
  AssociationInput input;
  for (std::size_t n = 0; n < count; ++n) {
    const Rect frame{static_cast<double>(n % 8) * 200.0, static_cast<double>(n % 5) * 100.0, 1200, 800};
    BrowserWindowSnapshot snapshot{
        .profileID = "6F9619FF-8B86-4011-B42D-00C04FC964FF",
        .token = numbered(n).text(),
        .title = title(n, false),
        .frame = frame,
        .tabs = {BrowserTab{numbered(n + count).text(), "https://example.com/", n % 3 == 1,
                            n % 3 == 2 ? std::optional<std::string>("G") : std::nullopt}},
        .groups = {BrowserGroup{"G", "Lecture \xC3\xA0 faire", "blue", false}},
        .selectedIndex = 0,
        .focusTimestamp = static_cast<double>(n % 97),
    };
    std::string shown = title(n, n % 2 == 0);
    if (n % 3 == 1) shown += " - Pinned";
    if (n % 3 == 2) shown += " - Part of group Lecture a\xCC\x80 faire";
    if (n % 11 == 0) shown += " - High memory usage - 1.2 GB";
    shown += " - Google Chrome";
    if (n % 4 == 0) shown += " - Travail";
    input.windows.emplace_back(numbered(n), "com.google.Chrome", "Google Chrome", std::nullopt, shown, "main", frame);
    input.snapshots.push_back(std::move(snapshot));
  }
  std::reverse(input.snapshots.begin(), input.snapshots.end());
  return input;
}

void normaliseAll(const AssociationInput& input) {
  for (const SavedWindow& w : input.windows) benchmark::DoNotOptimize(text::nfc(w.title));
  for (const BrowserWindowSnapshot& s : input.snapshots) {
    benchmark::DoNotOptimize(text::nfc(s.title));
    benchmark::DoNotOptimize(text::nfc(s.profileID));
    benchmark::DoNotOptimize(text::nfc(s.token));
  }
}

// Runs `work` and `floor` turn about and reports their times and ratio.
template <class Work, class Floor>
void besideFloor(benchmark::State& state, const char* ratioName, Work work, Floor floor) {
  Clock::duration worked{};
  Clock::duration floored{};
  for (auto _ : state) {
    const auto start = Clock::now();
    work();
    const auto middle = Clock::now();
    floor();
    floored += Clock::now() - middle;
    worked += middle - start;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["call_ms"] = std::chrono::duration<double, std::milli>(worked).count() / iterations;
  state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floored).count() / iterations;
  state.counters[ratioName] = std::chrono::duration<double>(worked) / std::chrono::duration<double>(floored);
  state.SetComplexityN(state.range(0));
}

void MatcherMatch(benchmark::State& state, bool oneApplication) {
  const MatcherInput input = matcherInput(static_cast<std::size_t>(state.range(0)), oneApplication);
  besideFloor(
      state, "match_over_normalise", [&] { benchmark::DoNotOptimize(Matcher::match(input.saved, input.live)); },
      [&] { normaliseAll(input); });
}

void BrowserAssociationMatch(benchmark::State& state) {
  const AssociationInput input = associationInput(static_cast<std::size_t>(state.range(0)));
  besideFloor(
      state, "match_over_normalise",
      [&] { benchmark::DoNotOptimize(BrowserAssociation::match(input.windows, input.snapshots)); },
      [&] { normaliseAll(input); });
}

#define KADREL_WINDOW_COUNTS \
  RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN)
BENCHMARK_CAPTURE(MatcherMatch, ManyApplications, false)->KADREL_WINDOW_COUNTS;
BENCHMARK_CAPTURE(MatcherMatch, OneApplication, true)->KADREL_WINDOW_COUNTS;
BENCHMARK(BrowserAssociationMatch)->KADREL_WINDOW_COUNTS;

}  // namespace
}  // namespace kadrel

BENCHMARK_MAIN();
