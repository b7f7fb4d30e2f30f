// What the host spends on each frame from the browser: reading a large
// response into records and validating it, beside simdjson merely parsing and
// walking the same document.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "kadrel/Browser.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel {
namespace {

const std::string kProfile = Uuid::random().text();

std::string pageURL(std::size_t window, std::size_t tab) {
  switch (tab % 4) {
    case 0:
      return "https://docs.example.com/spaces/engineering/pages/" + std::to_string(window * 1000 + tab) +
             "/Release+planning+%E2%80%93+Q3?src=contextnavpagetreemode&focusedCommentId=" + std::to_string(tab) +
             "#comment-thread";
    case 1:
      return "http://news.example.org/world/europe/2024/06/12/elections-results-live-updates.html?utm_source=feed"
             "&utm_medium=rss&ref=" +
             std::to_string(window);
    case 2:
      return "https://www.example.com/search?q=%E6%9D%B1%E4%BA%AC+%E5%A4%A9%E6%B0%97&hl=ja&source=hp&ei=" +
             std::to_string(window * 31 + tab) + "&oq=tokyo+weather&gs_lcp=Cgdnd3Mtd2l6EAMyBQgAEIAE";
    default:
      return "file:///Users/camille/Documents/Projets/R%C3%A9sum%C3%A9s/rapport-annuel-" + std::to_string(tab) + ".pdf";
  }
}

// A pinned tab, then runs of grouped tabs, then loose tabs.
BrowserWindowSnapshot window(std::size_t index, std::size_t tabCount) {
  BrowserWindowSnapshot snapshot{
      .profileID = kProfile,
      .token = Uuid::random().text(),
      .title = "Rapport annuel – Überblick · 東京の天気 " + std::to_string(index),
      .frame = Rect{static_cast<double>(index % 7) * 40.0, 25, 1440, 875},
      .tabs = {},
      .groups = {},
      .selectedIndex = static_cast<std::int64_t>(index % tabCount),
      .preferredFocus = index == 0,
      .focusTimestamp = 1.7e9 + static_cast<double>(index),
  };
  const char* const titles[] = {"Recherche", "Café & Ärger", "買い物リスト", "Release 🚀"};
  for (std::size_t group = 0; group < 4; ++group) {
    snapshot.groups.push_back(BrowserGroup{Uuid::random().text(), titles[group],
                                           std::string(BrowserGroupColor::all[(index + group) % 9]), group == 3});
  }
  for (std::size_t tab = 0; tab < tabCount; ++tab) {
    std::optional<std::string> group;
    if (tab >= 1 && tab < 17) group = snapshot.groups[(tab - 1) / 4].token;
    snapshot.tabs.push_back(BrowserTab{Uuid::random().text(), pageURL(index, tab), tab == 0, group});
  }
  return snapshot;
}

// A response of 100 windows that fills most of one frame.
const std::string& largeResponse() {
  static const std::string text = [] {
    BrowserMessage message{.type = "response",
                           .id = Uuid::random().text(),
                           .profileID = kProfile,
                           .windows = std::vector<BrowserWindowSnapshot>{}};
    for (std::size_t i = 0; i < BrowserMessage::maximumWindows; ++i) message.windows->push_back(window(i, 36));
    std::string json = toJson(message);
    if (json.size() > NativeFrame::maximum) std::abort();
    fromJson<BrowserMessage>(json).validateFromBrowser();
    return json;
  }();
  return text;
}

std::size_t walk(simdjson::dom::element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
      const simdjson::dom::array array(element);
      std::size_t sum = 0;
      for (simdjson::dom::element child : array) sum += walk(child);
      return sum;
    }
    case simdjson::dom::element_type::OBJECT: {
      const simdjson::dom::object object(element);
      std::size_t sum = 0;
      for (simdjson::dom::key_value_pair field : object) sum += field.key.size() + walk(field.value);
      return sum;
    }
    case simdjson::dom::element_type::STRING: return std::string_view(element).size();
    default: return 1;
  }
}

void BM_SimdjsonParseAndWalk(benchmark::State& state) {
  const std::string& text = largeResponse();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    benchmark::DoNotOptimize(walk(parser.parse(text).value()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SimdjsonParseAndWalk);

void BM_DecodeAndValidate(benchmark::State& state) {
  const std::string& text = largeResponse();
  for (auto _ : state) {
    const BrowserMessage message = fromJson<BrowserMessage>(text);
    message.validateFromBrowser();
    benchmark::DoNotOptimize(&message);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["documentBytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DecodeAndValidate);

// The two halves of the above, to see where the time goes.
void BM_DecodeOnly(benchmark::State& state) {
  const std::string& text = largeResponse();
  for (auto _ : state) {
    const BrowserMessage message = fromJson<BrowserMessage>(text);
    benchmark::DoNotOptimize(&message);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeOnly);

void BM_ValidateOnly(benchmark::State& state) {
  const std::string& text = largeResponse();
  const BrowserMessage message = fromJson<BrowserMessage>(text);
  for (auto _ : state) message.validateFromBrowser();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateOnly);

}  // namespace
}  // namespace kadrel

BENCHMARK_MAIN();
