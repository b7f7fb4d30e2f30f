#pragma once
// A restore's outcome in words, the same for the command line and the log.

#include <string>
#include <string_view>

#include <kadrel/RestoreOutcome.hpp>

namespace kadrel::desktop {

// "completed", "partial" or "failed".
std::string_view stateText(RestoreState state);

// "<state>, R of T windows placed, F failed, S skipped".
std::string outcomeSummary(const RestoreOutcome& outcome);

}  // namespace kadrel::desktop
