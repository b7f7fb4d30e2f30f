/*
 * Tracks display changes against the baseline given to `start`, timing them with the injected
 * clock, and picks the scene marked to restore by itself once a change has settled.
 * `displaysChanged` stores the new displays and notes when each real change was seen. `due`
 * consumes a settled change, chooses among fitting marked scenes the one selected most recently,
 * and writes `outcome_`; `restored` then replaces that sentence with how the restore went.
 */
#include "app/MonitorProfiles.hpp"

#include <algorithm>
#include <cmath>

namespace kadrel::desktop {
namespace {

std::string describe(const std::vector<Display>& displays) {
  std::string ids;
  // Ids joined with ", ", in the order given.
  for (const Display& display : displays) ids += (ids.empty() ? "" : ", ") + display.id;
  return ids.empty() ? "no display" : ids;
}

}  // namespace

void MonitorProfiles::start(const std::vector<Display>& displays) {
  displays_ = displays;
  changedAt_.reset();
}

void MonitorProfiles::displaysChanged(const std::vector<Display>& displays) {
  // A report equal to the displays already held neither restarts nor clears the settling time.
  if (DisplayTopology::matches(displays, displays_)) return;
  displays_ = displays;
  // Each further change moves the time forward, so settling counts from the last change: changed
  // at 10.0, again at 11.0, settles at 13.0.
  changedAt_ = clock_().seconds;
}

void MonitorProfiles::selected(const Uuid& scene) { lastSelected_[scene] = clock_().seconds; }

std::optional<double> MonitorProfiles::untilSettled() const {
  if (!changedAt_) return std::nullopt;
  // Changed at 10.0 and asked at 11.5 gives 0.5; asked at 13.0 or later, the negative remainder is
  // clamped to 0.
  return std::max(0.0, *changedAt_ + kSettling - clock_().seconds);
}

bool MonitorProfiles::fits(const Scene& scene, const std::vector<Display>& displays) {
  if (scene.displays.size() != displays.size()) return false;
  return std::all_of(scene.displays.begin(), scene.displays.end(), [&](const Display& saved) {
    const auto now = std::find_if(displays.begin(), displays.end(), [&](const Display& d) { return d.id == saved.id; });
    return now != displays.end() && std::abs(now->bounds.width - saved.bounds.width) <= kSizeTolerance &&
           std::abs(now->bounds.height - saved.bounds.height) <= kSizeTolerance;
  });
}

std::optional<Uuid> MonitorProfiles::due(const std::vector<Scene>& scenes) {
  const std::optional<double> left = untilSettled();
  // Not yet settled, or nothing pending.
  if (!left || *left > 0) return std::nullopt;
  // Cleared before choosing, so the change is consumed even when no scene fits.
  changedAt_.reset();
  const Scene* chosen = nullptr;
  const auto selectedAt = [&](const Scene& scene) {
    const auto found = lastSelected_.find(scene.id);
    // A scene never selected ranks below any selected one; with equal times the strict comparison
    // keeps the earlier scene in `scenes`.
    return found == lastSelected_.end() ? -INFINITY : found->second;
  };
  for (const Scene& scene : scenes) {
    if (!scene.autoRestore.value_or(false) || !fits(scene, displays_)) continue;
    if (chosen == nullptr || selectedAt(scene) > selectedAt(*chosen)) chosen = &scene;
  }
  if (chosen == nullptr) {
    outcome_ = "The displays became " + describe(displays_) + "; no scene marked to restore by itself has them.";
    return std::nullopt;
  }
  outcome_ = "The displays became " + describe(displays_) + "; restoring \"" + chosen->name + "\" by itself.";
  return chosen->id;
}

void MonitorProfiles::restored(const std::string& sceneName, bool completed) {
  outcome_ = "The displays became " + describe(displays_) + "; \"" + sceneName + "\" was restored by itself" +
             (completed ? "." : ", in part (see the last restore).");
}

}  // namespace kadrel::desktop
