#pragma once
// The lines the application writes to its log (Log::standard()) for the
// events that matter, so that each call site is one short line.

#include <string>
#include <string_view>
#include <vector>

#include <kadrel/Display.hpp>
#include <kadrel/RestoreOutcome.hpp>
#include <kadrel/Scene.hpp>

namespace kadrel::desktop::EventLog {

// "Displays: DP-1 1920x1080 at 0,0, ..." when they differ from `last`, the
// text of the displays logged before, which is then updated; nothing when the
// window system reports the same displays again.
void displays(const std::vector<Display>& displays, std::string& last);

// "Saved scene "Work" (4 windows; <why>)."
void saved(const Scene& scene, std::string_view why);

// "Restored scene "Work": <outcome summary>.", and with --verbose each of
// the outcome's detail lines.
void restored(std::string_view name, const RestoreOutcome& outcome);

// An error, written once however often it repeats in a row.
void fault(std::string_view line);

}  // namespace kadrel::desktop::EventLog
