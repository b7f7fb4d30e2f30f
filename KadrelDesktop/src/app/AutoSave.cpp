/*
 * Keeps the auto-save state that the status reports and owns the gate that judges when a moved
 * layout has settled. start() accepts a scene only if its recorded displays are connected as
 * recorded, and then creates the gate. observe() hands each look to the gate with the clock's time
 * and maps the decision to a State. pause(), stop() and switching off all drop the gate, so
 * watching() holds exactly while a gate exists.
 */
#include "app/AutoSave.hpp"

#include <algorithm>

namespace kadrel::desktop {
namespace {

// Every saved display needs a live one with the same id, bounds and usable area. Extra live
// displays do not matter, and a scene with no displays passes.
bool onItsDisplays(const Scene& scene, const std::vector<Display>& live) {
  return std::all_of(scene.displays.begin(), scene.displays.end(), [&](const Display& saved) {
    return std::any_of(live.begin(), live.end(), [&](const Display& now) {
      return now.id == saved.id && now.bounds == saved.bounds && now.usable == saved.usable;
    });
  });
}

}  // namespace

void AutoSave::start(const Scene& scene, const std::vector<Display>& displays) {
  // Switched off: it reports disabled and creates no gate.
  if (!enabled_) {
    state_ = State::disabled;
    return;
  }
  // pause() records displaysDiffer as the reason, because enabled_ is true here.
  if (!onItsDisplays(scene, displays)) return pause(Pause::displaysDiffer);
  gate_.emplace(displays);
  state_ = State::watching;
}

void AutoSave::enable(bool on) {
  enabled_ = on;
  // With no scene selected the state stays off; otherwise the gate goes and the status says
  // disabled.
  if (!on && state_ != State::off) {
    gate_.reset();
    state_ = State::disabled;
  }
}

void AutoSave::stop() {
  gate_.reset();
  state_ = State::off;
}

AutoSaveGate::Decision AutoSave::observe(const std::vector<Display>& displays, const std::vector<Rect>& saved,
                                         const std::vector<Rect>& current, bool membersAvailable) {
  // gate_ is dereferenced unchecked, so callers must check watching() first.
  const AutoSaveGate::Decision decision = gate_->observe(displays, saved, current, membersAvailable, clock_());
  switch (decision) {
    case AutoSaveGate::Decision::unchanged: state_ = State::watching; break;
    case AutoSaveGate::Decision::waiting: state_ = State::settling; break;
    // The gate is dropped, so observe() must not be called again until the next start().
    case AutoSaveGate::Decision::paused: pause(Pause::changed); break;
    // A save leaves the state alone until the caller reports the result through saved() or
    // pause().
    case AutoSaveGate::Decision::save: break;
  }
  return decision;
}

void AutoSave::pause(Pause why) {
  gate_.reset();
  // When switched off, the disabled state stays in place and the reason is not recorded.
  if (!enabled_) return;  // a save that was under way when it was turned off
  state_ = State::paused;
  pause_ = why;
}

std::string AutoSave::text() const {
  switch (state_) {
    case State::off: return "idle: no scene is selected";
    case State::watching: return "watching";
    case State::settling: return "settling";
    case State::saved: return "saved";
    case State::disabled: return "disabled";
    // A paused state goes on to report its reason.
    case State::paused: break;
  }
  switch (pause_) {
    case Pause::displaysDiffer: return "paused: the displays differ from the scene's";
    case Pause::changed: return "paused: a window or display changed";
    case Pause::layoutDoesNotFit: return "paused: the layout does not fit the scene";
    case Pause::notSaved: return "paused: the scenes could not be saved";
  }
  // Reached only if pause_ holds a value outside the enum.
  return "paused";
}

}  // namespace kadrel::desktop
