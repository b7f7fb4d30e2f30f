/*
 * Formats the application's event lines and hands them to the standard log. displays() keeps its
 * last line in the caller's string, so a repeated display list writes nothing.
 */
#include "app/EventLog.hpp"

#include <cmath>

#include "app/Log.hpp"
#include "common/OutcomeText.hpp"

namespace kadrel::desktop::EventLog {
namespace {

// Rounds to the nearest integer, so a width of 1919.6 prints "1920".
std::string number(double value) { return std::to_string(std::lround(value)); }

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

void displays(const std::vector<Display>& displays, std::string& last) {
  std::string line = "Displays:";
  for (const Display& display : displays) {
    // The first display follows the colon with a space and later ones follow a comma: "Displays:
    // DP-1 1920x1080 at 0,0, HDMI-1 ...".
    line += (line.back() == ':' ? " " : ", ") + display.id + " " + number(display.bounds.width) + "x" +
            number(display.bounds.height) + " at " + number(display.bounds.x) + "," + number(display.bounds.y);
  }
  if (displays.empty()) line += " none";
  // The comparison uses the line without its final period, and "none" counts as a line of its own.
  if (line == last) return;
  last = line;
  Log::standard().info(line + ".");
}

void saved(const Scene& scene, std::string_view why) {
  // "window" is singular only for exactly one window.
  Log::standard().info("Saved scene " + quoted(scene.name) + " (" + std::to_string(scene.windows.size()) +
                       (scene.windows.size() == 1 ? " window; " : " windows; ") + std::string(why) + ").");
}

void restored(std::string_view name, const RestoreOutcome& outcome) {
  Log& log = Log::standard();
  log.info("Restored scene " + quoted(name) + ": " + outcomeSummary(outcome) + ".");
  // Detail lines go out at detail level, each indented by two spaces.
  for (const std::string& detail : outcome.details) log.detail("  " + detail);
}

void fault(std::string_view line) { Log::standard().error(line); }

}  // namespace kadrel::desktop::EventLog
