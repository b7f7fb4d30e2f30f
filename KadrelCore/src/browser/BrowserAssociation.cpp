#include "kadrel/BrowserAssociation.hpp"

#include <cmath>
#include <cstddef>
#include <optional>

#include "kadrel/Scene.hpp"
#include "text/Regex.hpp"
#include "text/Text.hpp"

namespace kadrel::BrowserAssociation {
namespace {

// What the browser appends to a window's title: an optional memory notice,
// its own name, and optionally the profile's name. The escapes are the
// pattern language's, so the class refuses carriage returns and line feeds.
constexpr std::string_view kTitleSuffixPattern =
    "^(?: - High memory usage - [0-9]+(?:[.,][0-9]+)? (?:KB|MB|GB))? - Google Chrome(?: - [^\\r\\n]+)?$";
constexpr std::string_view kPinnedSuffix = " - Pinned";
constexpr std::string_view kGroupSuffix = " - Part of group ";

const text::Regex& titleSuffix() {
  static const text::Regex regex(kTitleSuffixPattern);
  return regex;
}

// `rest` without the marker the browser adds for the selected tab, when it
// carries one.
std::string_view withoutTabMarker(std::string_view rest, const BrowserWindowSnapshot& snapshot) {
  if (snapshot.selectedIndex < 0 || static_cast<std::size_t>(snapshot.selectedIndex) >= snapshot.tabs.size()) {
    return rest;
  }
  const BrowserTab& tab = snapshot.tabs[static_cast<std::size_t>(snapshot.selectedIndex)];
  if (tab.pinned) {
    if (const auto after = text::afterPrefix(rest, kPinnedSuffix)) return *after;
  }
  if (!tab.group) return rest;
  for (const BrowserGroup& group : snapshot.groups) {
    if (!text::equal(group.token, *tab.group)) continue;
    // Only the first group with the tab's token is tried.
    const std::string marker = std::string(kGroupSuffix) + group.title;
    if (const auto after = text::afterPrefix(rest, marker)) return *after;
    return rest;
  }
  return rest;
}

bool matchesFrame(const Rect& a, const Rect& b) {
  // A NaN difference compares false and so fails.
  return std::fabs(a.x - b.x) <= frameTolerance && std::fabs(a.y - b.y) <= frameTolerance &&
         std::fabs(a.width - b.width) <= frameTolerance && std::fabs(a.height - b.height) <= frameTolerance;
}

bool sameWindow(const BrowserWindowSnapshot& a, const BrowserWindowSnapshot& b) {
  return text::equal(a.profileID, b.profileID) && text::equal(a.token, b.token);
}

bool matchesTitle(std::string_view title, const BrowserWindowSnapshot& snapshot) {
  if (snapshot.title.empty()) return false;
  if (text::equal(title, snapshot.title)) return true;
  const std::optional<std::string_view> rest = text::afterPrefix(title, snapshot.title);
  if (!rest) return false;
  return titleSuffix().hasMatch(withoutTabMarker(*rest, snapshot));
}

}  // namespace

std::map<Uuid, BrowserWindowSnapshot> match(const std::vector<SavedWindow>& windows,
                                            const std::vector<BrowserWindowSnapshot>& snapshots) {
  // Candidates per window id, as positions in `snapshots`; a later window
  // with the same id replaces the earlier list.
  std::map<Uuid, std::vector<std::size_t>> candidates;
  for (const SavedWindow& window : windows) {
    if (window.bundleID != browserBundleID) continue;
    std::vector<std::size_t>& fitting = candidates[window.id];
    fitting.clear();
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
      if (matchesTitle(window.title, snapshots[i]) && matchesFrame(window.frame, snapshots[i].frame)) {
        fitting.push_back(i);
      }
    }
  }

  std::map<Uuid, BrowserWindowSnapshot> result;
  for (const auto& [id, fitting] : candidates) {
    if (fitting.size() != 1) continue;
    const BrowserWindowSnapshot& snapshot = snapshots[fitting.front()];
    std::size_t lists = 0;
    for (const auto& [otherID, others] : candidates) {
      for (const std::size_t other : others) {
        if (sameWindow(snapshots[other], snapshot)) {
          ++lists;
          break;
        }
      }
    }
    if (lists == 1) result.emplace(id, snapshot);
  }

  const BrowserWindowSnapshot* focused = nullptr;
  for (const auto& [id, snapshot] : result) {
    if (!focused || snapshot.focusTimestamp.value_or(0) > focused->focusTimestamp.value_or(0)) focused = &snapshot;
  }
  if (!focused) return result;
  const BrowserWindowSnapshot pick = *focused;
  for (auto& [id, snapshot] : result) snapshot.preferredFocus = sameWindow(snapshot, pick);
  return result;
}

}  // namespace kadrel::BrowserAssociation
