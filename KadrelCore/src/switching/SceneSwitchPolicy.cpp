/*
 * Pure rules for switching scenes: which display a scene opens on, which visible windows become
 * its members, when its saved state may be cleared, which windows on its displays are not members,
 * and which recorded visibility changes to undo. Window and display ids are compared up to
 * canonical equivalence, either through text::equal or by normalising both sides to NFC before set
 * lookups.
 */
#include "kadrel/SceneSwitchPolicy.hpp"

#include <algorithm>
#include <unordered_set>

#include "text/Text.hpp"

namespace kadrel::SceneSwitchPolicy {
namespace {

bool containsText(const std::vector<std::string>& texts, const std::string& text) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& candidate) { return text::equal(candidate, text); });
}

std::unordered_set<std::string> nfcKeys(const std::set<std::string>& keys) {
  std::unordered_set<std::string> normalized;
  normalized.reserve(keys.size());
  for (const std::string& key : keys) normalized.insert(text::nfc(key));
  return normalized;
}

}  // namespace

std::optional<std::string> defaultDisplay(const std::optional<std::string>& existing,
                                          const std::optional<std::string>& invoked,
                                          const std::vector<std::string>& available) {
  // A scene that already has a display keeps it or gets none; it never falls back to the invoked
  // or first display when its own is gone.
  if (existing) {
    if (containsText(available, *existing)) return existing;
    return std::nullopt;
  }
  if (invoked && containsText(available, *invoked)) return invoked;
  if (available.empty()) return std::nullopt;
  return available.front();
}

std::set<std::string> defaultMembers(const std::vector<SceneWindowState>& windows) {
  std::set<std::string> members;
  for (const SceneWindowState& window : windows) {
    if (window.minimized == false && !window.appHidden) members.insert(text::nfc(window.id));
  }
  return members;
}

bool canClear(std::int64_t total, std::int64_t restored, std::int64_t failed, std::int64_t skipped, bool associated,
              bool stable, bool focusVerified) {
  // Only a complete restore clears, e.g. total 3, restored 3, failed 0, skipped 0 with all three
  // checks true; an empty scene (total 0) never clears.
  return restored == total && total > 0 && failed == 0 && skipped == 0 && associated && stable && focusVerified;
}

std::vector<SceneWindowState> nonmembers(const std::vector<SceneWindowState>& windows,
                                         const std::set<std::string>& members, const std::set<std::string>& displayIDs,
                                         bool verified) {
  std::vector<SceneWindowState> cleared;
  // Without verification, no window is reported as a nonmember.
  if (!verified) return cleared;
  const std::unordered_set<std::string> memberKeys = nfcKeys(members);
  const std::unordered_set<std::string> displayKeys = nfcKeys(displayIDs);
  for (const SceneWindowState& window : windows) {
    if (window.appHidden || window.minimized == true) continue;
    if (!displayKeys.contains(text::nfc(window.displayID))) continue;
    if (memberKeys.contains(text::nfc(window.id))) continue;
    cleared.push_back(window);
  }
  return cleared;
}

std::vector<VisibilityChange> undoVisibility(const std::vector<VisibilityChange>& changes) {
  std::vector<VisibilityChange> firsts;
  std::unordered_set<std::string> seen;
  for (const VisibilityChange& change : changes) {
    // Keeps only the first recorded change for each NFC id, in input order; later changes to the
    // same id are dropped.
    if (seen.insert(text::nfc(change.id)).second) firsts.push_back(change);
  }
  return firsts;
}

}  // namespace kadrel::SceneSwitchPolicy
