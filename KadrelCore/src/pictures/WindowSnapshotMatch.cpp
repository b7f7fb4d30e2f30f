#include "kadrel/WindowSnapshotMatch.hpp"

#include <algorithm>
#include <cmath>

#include "text/Text.hpp"

namespace kadrel::WindowSnapshotMatch {
namespace {

constexpr std::string_view kChromeBundleID = "com.google.Chrome";
// Google Chrome ends its window titles with its name, after either dash.
constexpr std::string_view kChromeSuffixes[] = {" - Google Chrome", " \u2013 Google Chrome"};

bool within(double a, double b) { return std::fabs(a - b) <= kFrameTolerance; }

// The title to compare: for Google Chrome, the part before the last
// occurrence of its name (hyphen first, then en dash), untrimmed.
std::string_view comparableTitle(std::string_view title, std::string_view bundleID) {
  if (bundleID != kChromeBundleID) return title;
  for (std::string_view suffix : kChromeSuffixes) {
    if (const auto found = text::lastRangeOf(title, suffix)) return title.substr(0, found->begin);
  }
  return title;
}

}  // namespace

bool near(const Rect& a, const Rect& b) {
  return a.valid() && b.valid() && within(a.x, b.x) && within(a.y, b.y) && within(a.width, b.width) &&
         within(a.height, b.height);
}

std::optional<std::uint32_t> select(const std::vector<Candidate>& candidates, std::int32_t pid,
                                    std::string_view bundleID, std::string_view title, const Rect& frame) {
  const Candidate* chosen = nullptr;
  for (const Candidate& candidate : candidates) {
    if (candidate.pid != pid || !candidate.onScreen || !near(candidate.frame, frame) ||
        !text::equal(candidate.bundleID, bundleID)) {
      continue;
    }
    // Two equally good windows are never told apart by their titles.
    if (chosen != nullptr) return std::nullopt;
    chosen = &candidate;
  }
  if (chosen == nullptr) return std::nullopt;
  if (chosen->title && !chosen->title->empty() && !title.empty() &&
      !text::equal(comparableTitle(*chosen->title, bundleID), comparableTitle(title, bundleID))) {
    return std::nullopt;
  }
  return chosen->id;
}

std::optional<Rect> aspectFit(double width, double height, const Rect& in) {
  if (!in.valid() || !std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) {
    return std::nullopt;
  }
  const double scale = std::min(in.height / height, in.width / width);
  const double fittedWidth = scale * width;
  const double fittedHeight = scale * height;
  return Rect{in.x + (in.width - fittedWidth) * 0.5, in.y + (in.height - fittedHeight) * 0.5, fittedWidth,
              fittedHeight};
}

}  // namespace kadrel::WindowSnapshotMatch
