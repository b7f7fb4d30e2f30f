/*
 * Turns a restore's outcome into words: outcomeSummary puts stateText's name for the state in
 * front of the placed, total, failed and skipped counts.
 */
#include "common/OutcomeText.hpp"

namespace kadrel::desktop {

std::string_view stateText(RestoreState state) {
  switch (state) {
    case RestoreState::completed: return "completed";
    case RestoreState::partial: return "partial";
    case RestoreState::failed: return "failed";
  }
  // Reached only by a value outside the three named states.
  return "unknown";
}

std::string outcomeSummary(const RestoreOutcome& outcome) {
  return std::string(stateText(outcome.state)) + ", " + std::to_string(outcome.restored) + " of " +
         std::to_string(outcome.total) + " windows placed, " + std::to_string(outcome.failed) + " failed, " +
         std::to_string(outcome.skipped) + " skipped";
}

}  // namespace kadrel::desktop
