// What the host spends on each frame from the browser, on a realistic capture
// (100 windows of 36 tabs, long page addresses, about 850 KB): its check of
// the frame, beside simdjson merely parsing and walking the same document,
// timed turn about in the same iterations, in CPU time of the thread (the
// work is single-threaded; waiting for a shared machine's cores is not). Run:
//   build/bench/BrowserValidationBench --benchmark_min_time=2
// Counters:
//   GBps              the check's speed
//   vs_plain_parse    check time / plain parse-and-walk time
//   parse_GBps        the plain parse and walk
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BrowserWorkload.hpp"
#include "TurnAbout.hpp"
#include "browser/BrowserMessageCheck.hpp"
#include "kadrel/Browser.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/Uuid.hpp"
#include "platform/Url.hpp"

namespace kadrel {
namespace {

const std::string kProfile = Uuid::random().text();

// A response of 100 windows that fills most of one frame, padded as the host
// holds a frame.
const simdjson::padded_string& largeResponse() {
  static const simdjson::padded_string text = [] {
    BrowserMessage message{.type = "response",
                           .id = Uuid::random().text(),
                           .profileID = kProfile,
                           .windows = std::vector<BrowserWindowSnapshot>{}};
    for (std::size_t i = 0; i < BrowserMessage::maximumWindows; ++i)
      message.windows->push_back(
          bench::browserWindow(kProfile, i, 36, Rect{static_cast<double>(i % 7) * 40.0, 25, 1440, 875}));
    std::string json = toJson(message);
    if (json.size() > NativeFrame::maximum) std::abort();
    if (!BrowserMessageCheck::passesFromBrowser(simdjson::padded_string(json))) std::abort();
    return simdjson::padded_string(json);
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

// Times `check` and the plain parse-and-walk on the capture in each
// iteration, the order swapped every time; the iteration time is the check's.
void compareWithPlainParse(benchmark::State& state, const std::function<void(const simdjson::padded_string&)>& check) {
  const simdjson::padded_string& text = largeResponse();
  simdjson::dom::parser parser;
  const bench::TurnAboutSeconds total = bench::turnAbout(
      state, [&] { return bench::threadSecondsOf([&] { check(text); }); },
      [&] { return bench::threadSecondsOf([&] { benchmark::DoNotOptimize(walk(parser.parse(text).value())); }); });
  const double checkSeconds = total.subject;
  const double parseSeconds = total.baseline;
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["GBps"] = bytes / checkSeconds / 1e9;
  state.counters["parse_GBps"] = bytes / parseSeconds / 1e9;
  state.counters["vs_plain_parse"] = checkSeconds / parseSeconds;
  state.counters["documentBytes"] = static_cast<double>(text.size());
}

// What the host does with every frame from the browser.
void BM_HostCheck(benchmark::State& state) {
  compareWithPlainParse(state, [](const simdjson::padded_string& text) {
    benchmark::DoNotOptimize(BrowserMessageCheck::passesFromBrowser(text));
  });
}
BENCHMARK(BM_HostCheck)->UseManualTime();

// What the desktop application does to read a response into records and
// validate them through the public API.
void BM_DecodeRecordsAndValidate(benchmark::State& state) {
  compareWithPlainParse(state, [](const simdjson::padded_string& text) {
    const BrowserMessage message = fromJson<BrowserMessage>(std::string_view(text));
    message.validateFromBrowser();
    benchmark::DoNotOptimize(&message);
  });
}
BENCHMARK(BM_DecodeRecordsAndValidate)->UseManualTime();

// The address rule on the capture's addresses (the four shapes of
// BrowserWorkload, 60 to 170 bytes, most with percent escapes), one pass over
// all 3,600 per iteration: BrowserWindowSnapshot::allowedURL (the one-pass
// recogniser, with uriparser behind it for other shapes) beside uriparser
// alone, and the recogniser alone. Counters: ns per address for each, and
// the rule over uriparser.
void BM_AddressRule(benchmark::State& state) {
  std::vector<std::string> addresses;
  for (std::size_t window = 0; window < BrowserMessage::maximumWindows; ++window) {
    for (std::size_t tab = 0; tab < 36; ++tab) addresses.push_back(bench::pageURL(window, tab));
  }
  double recogniser = 0;
  const bench::TurnAboutSeconds total = bench::turnAbout(
      state,
      [&] {
        return bench::threadSecondsOf([&] {
          for (const std::string& address : addresses) {
            benchmark::DoNotOptimize(BrowserWindowSnapshot::allowedURL(address));
          }
        });
      },
      [&] {
        recogniser += bench::threadSecondsOf([&] {
          for (const std::string& address : addresses) benchmark::DoNotOptimize(platform::commonShapeScheme(address));
        });
        return bench::threadSecondsOf([&] {
          for (const std::string& address : addresses) {
            benchmark::DoNotOptimize(platform::parseUrlReferenceFully(address));
          }
        });
      });
  const double count = static_cast<double>(state.iterations()) * static_cast<double>(addresses.size());
  state.counters["rule_ns"] = total.subject / count * 1e9;
  state.counters["recogniser_ns"] = recogniser / count * 1e9;
  state.counters["uriparser_ns"] = total.baseline / count * 1e9;
  state.counters["rule_over_uriparser"] = total.subject / total.baseline;
}
BENCHMARK(BM_AddressRule)->UseManualTime();

}  // namespace
}  // namespace kadrel

BENCHMARK_MAIN();
