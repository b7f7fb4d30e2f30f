#include "kadrel/BrowserAssociation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "kadrel/Scene.hpp"
#include "text/Regex.hpp"
#include "text/Text.hpp"
#include "text/TextClasses.hpp"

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
  const BrowserTabView tab = snapshot.tabs[static_cast<std::size_t>(snapshot.selectedIndex)];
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

bool matchesTitle(std::string_view title, const BrowserWindowSnapshot& snapshot) {
  if (snapshot.title.empty()) return false;
  if (text::equal(title, snapshot.title)) return true;
  const std::optional<std::string_view> rest = text::afterPrefix(title, snapshot.title);
  if (!rest) return false;
  return titleSuffix().hasMatch(withoutTabMarker(*rest, snapshot));
}

// The snapshots whose title may begin `title`. A window shows the snapshot's
// title followed by nothing, or by a marker or the browser's suffix, each of
// which begins with " - " (and no other spelling of " " or "-" is
// canonically equivalent to them), so the title can only end at the end of
// `title` or where " - " begins in it. Snapshots are found by the number of
// their title under each such cut, plus those whose title is not UTF-8, whose
// bad bytes keep them out of the numbering; the title test decides.
class SnapshotsByTitle {
 public:
  explicit SnapshotsByTitle(const std::vector<BrowserWindowSnapshot>& snapshots) {
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
      const std::string& title = snapshots[i].title;
      if (title.empty()) continue;  // never pairs
      if (text::isValidUtf8(title)) {
        withTitle_[titles_.of(title)].push_back(i);
      } else {
        unnumbered_.push_back(i);
      }
    }
  }

  // Positions in `snapshots`, ascending, of every snapshot whose title may
  // begin `title`.
  std::vector<std::size_t> mayBegin(std::string_view title) const {
    std::vector<std::size_t> found = unnumbered_;
    const auto addCut = [&](std::size_t end) {
      if (const auto number = titles_.find(title.substr(0, end))) {
        const std::vector<std::size_t>& same = withTitle_.at(*number);
        found.insert(found.end(), same.begin(), same.end());
      }
    };
    for (std::size_t at = title.find(kSeparator); at != std::string_view::npos; at = title.find(kSeparator, at + 1)) {
      addCut(at);
    }
    addCut(title.size());
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }

 private:
  static constexpr std::string_view kSeparator = " - ";

  text::TextClasses titles_;
  std::unordered_map<std::size_t, std::vector<std::size_t>> withTitle_;
  std::vector<std::size_t> unnumbered_;
};

}  // namespace

std::map<Uuid, BrowserWindowSnapshot> match(const std::vector<SavedWindow>& windows,
                                            const std::vector<BrowserWindowSnapshot>& snapshots) {
  // Candidates per window id, as positions in `snapshots`; a later window
  // with the same id replaces the earlier list.
  const SnapshotsByTitle byTitle(snapshots);
  std::map<Uuid, std::vector<std::size_t>> candidates;
  for (const SavedWindow& window : windows) {
    if (window.bundleID != browserBundleID) continue;
    std::vector<std::size_t>& fitting = candidates[window.id];
    fitting.clear();
    for (const std::size_t i : byTitle.mayBegin(window.title)) {
      if (matchesFrame(window.frame, snapshots[i].frame) && matchesTitle(window.title, snapshots[i])) {
        fitting.push_back(i);
      }
    }
  }

  // Snapshots denote one browser window when profile and token are equal
  // texts; `windowOf` numbers those windows.
  text::TextClasses texts;
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> numbered;
  std::vector<std::size_t> windowOf;
  windowOf.reserve(snapshots.size());
  for (const BrowserWindowSnapshot& snapshot : snapshots) {
    const std::pair identity{texts.of(snapshot.profileID), texts.of(snapshot.token)};
    windowOf.push_back(numbered.try_emplace(identity, numbered.size()).first->second);
  }
  // How many candidate lists hold each browser window.
  std::unordered_map<std::size_t, std::size_t> listsHolding;
  for (const auto& [id, fitting] : candidates) {
    std::vector<std::size_t> held;
    for (const std::size_t i : fitting) held.push_back(windowOf[i]);
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    for (const std::size_t browserWindow : held) ++listsHolding[browserWindow];
  }

  std::map<Uuid, std::size_t> paired;
  for (const auto& [id, fitting] : candidates) {
    if (fitting.size() == 1 && listsHolding.at(windowOf[fitting.front()]) == 1) paired.emplace(id, fitting.front());
  }

  std::optional<std::size_t> focused;
  for (const auto& [id, i] : paired) {
    if (!focused || snapshots[i].focusTimestamp.value_or(0) > snapshots[*focused].focusTimestamp.value_or(0)) {
      focused = i;
    }
  }
  std::map<Uuid, BrowserWindowSnapshot> result;
  for (const auto& [id, i] : paired) {
    BrowserWindowSnapshot& snapshot = result.emplace(id, snapshots[i]).first->second;
    snapshot.preferredFocus = windowOf[i] == windowOf[*focused];
  }
  return result;
}

}  // namespace kadrel::BrowserAssociation
