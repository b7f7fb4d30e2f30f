#pragma once
// Shows a scene's windows and minimises the rest, remembering each change so
// that the switch can be undone. Which windows are cleared, and what undoing
// means, is the core's switch policy; this class sends the requests and keeps
// the log. A new switch first takes back the previous one (only where it
// does not change the same window again), so switching between scenes never
// strands a window minimised by an earlier one. On a window system that
// cannot minimise, a switch changes nothing.
//
// The window manager carries out requests in its own time, so what the
// window system reports can lag behind what was asked. Taking a change back
// therefore asks again whenever the report or the last request disagrees
// with the state wanted; a request that turns out needless costs nothing.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <kadrel/Display.hpp>
#include <kadrel/SceneSwitchPolicy.hpp>

#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

class Switcher {
 public:
  explicit Switcher(WindowSystem& windows) : windows_(windows) {}

  // Starts a switch: takes back the previous switch and shows `members`
  // (window keys). Returns the windows asked to change, with the minimised
  // state each should reach.
  std::map<std::uint32_t, bool> begin(const std::vector<WindowInfo>& open, const std::set<std::string>& members);

  // Minimises the windows on `displayIDs` that are not `members`, when
  // `verified` (the policy clears nothing otherwise). Returns the windows
  // asked to minimise. Uses the states `begin` asked for where the window
  // manager has not caught up yet.
  std::vector<std::uint32_t> clear(const std::vector<WindowInfo>& open, const std::vector<Display>& displays,
                                   const std::set<std::string>& members, const std::set<std::string>& displayIDs,
                                   bool verified);

  // Takes back every change of the current switch. Returns the windows asked
  // to change, with the minimised state each should reach.
  std::map<std::uint32_t, bool> undo(const std::vector<WindowInfo>& open);

  // The changes of the current switch, first change of each window first.
  const std::vector<VisibilityChange>& changes() const { return changes_; }

 private:
  void request(const WindowInfo& window, bool minimized);
  // Whether `window` is surely `minimized` already: reported so, and not
  // last asked otherwise.
  bool reached(const WindowInfo& window, bool minimized) const;

  WindowSystem& windows_;
  std::vector<VisibilityChange> changes_;
  std::map<std::string, bool> expected_;  // asked by begin(), by key
  std::map<std::string, bool> asked_;     // the last state asked of each window, by key
};

}  // namespace kadrel::desktop
