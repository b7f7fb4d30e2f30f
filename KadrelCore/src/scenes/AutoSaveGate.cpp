/*
 * Decides on each observation of live window frames whether to save now. A topology mismatch,
 * unavailable members or a changed window count disarms it, and later calls return paused. A
 * changed layout is saved only once it has stayed unchanged for kSettleSeconds.
 */
#include "kadrel/AutoSaveGate.hpp"

#include <utility>

namespace kadrel {

AutoSaveGate::AutoSaveGate(std::vector<Display> displays) : topology_(std::move(displays)) {}

AutoSaveGate::Decision AutoSaveGate::observe(const std::vector<Display>& displays, const std::vector<Rect>& saved,
                                             const std::vector<Rect>& current, bool membersAvailable, Date now) {
  if (!armed_) return Decision::paused;
  if (!DisplayTopology::matches(displays, topology_) || !membersAvailable || current.size() != saved.size()) {
    armed_ = false;
    pending_.reset();
    return Decision::paused;
  }
  if (current == saved) {
    pending_.reset();
    return Decision::unchanged;
  }
  if (pending_ == current) {
    // Seeing the same changed layout again keeps its first-sighting time; a different layout
    // restarts the wait below.
    return now.seconds - since_.seconds >= kSettleSeconds ? Decision::save : Decision::waiting;
  }
  pending_ = current;
  since_ = now;
  return Decision::waiting;
}

}  // namespace kadrel
