/*
 * Records the counts of one restore and derives its state from them once, in the constructor.
 * summary gives a copy without the per-window details, leaving counts and state as they are.
 */
#include "kadrel/RestoreOutcome.hpp"

#include <utility>

namespace kadrel {
namespace {

RestoreState derivedState(const RestoreOutcome& o) {
  // Completed requires every window restored with none failed or skipped. Association and focus
  // must be done, with no interruption. Clearing must be complete with no failures, and no
  // wallpaper may have failed.
  const bool completed = o.restored == o.total && o.failed == 0 && o.skipped == 0 && o.associationComplete &&
                         o.focusRestored && !o.interrupted && *o.clearingComplete && *o.clearingFailed == 0 &&
                         *o.wallpaperFailed == 0;
  if (completed) return RestoreState::completed;
  // Failed only when nothing was restored, neither windows nor wallpapers. With total 5, restored
  // 0 and wallpaperRestored 1, the state is partial.
  if (o.restored <= 0 && *o.wallpaperRestored <= 0) return RestoreState::failed;
  return RestoreState::partial;
}

}  // namespace

RestoreOutcome::RestoreOutcome(Uuid operationID, Uuid sceneID, std::int64_t total, std::int64_t restored,
                               std::int64_t failed, std::int64_t skipped, bool associationComplete, bool focusRestored,
                               bool interrupted, std::int64_t minimized, std::int64_t clearingFailed,
                               bool clearingComplete, std::int64_t wallpaperRestored, std::int64_t wallpaperFailed,
                               std::vector<std::string> details)
    : operationID(operationID),
      sceneID(sceneID),
      total(total),
      restored(restored),
      failed(failed),
      skipped(skipped),
      associationComplete(associationComplete),
      focusRestored(focusRestored),
      interrupted(interrupted),
      minimized(minimized),
      clearingFailed(clearingFailed),
      clearingComplete(clearingComplete),
      wallpaperRestored(wallpaperRestored),
      wallpaperFailed(wallpaperFailed),
      details(std::move(details)) {
  // Computed only after every member is set, since derivedState reads them through *this. Later
  // changes to the counts do not update state.
  state = derivedState(*this);
}

RestoreOutcome RestoreOutcome::summary() const {
  RestoreOutcome copy = *this;
  // Clearing only details keeps state consistent with the counts the copy still holds.
  copy.details.clear();
  return copy;
}

}  // namespace kadrel
