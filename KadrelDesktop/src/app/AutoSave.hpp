#pragma once
// Auto-save of the selected scene: the core's gate, which decides when a
// moved layout has settled, and the state the status reports. It saves
// nothing itself; the application looks at the windows, hands the frames to
// observe(), saves on `save`, and reports how that went. Time comes from the
// clock it is given, so nothing here waits.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/AutoSaveGate.hpp>
#include <kadrel/Date.hpp>
#include <kadrel/Display.hpp>
#include <kadrel/Geometry.hpp>
#include <kadrel/Scene.hpp>

namespace kadrel::desktop {

class AutoSave {
 public:
  enum class State {
    off,       // no scene is selected
    watching,  // the layout is the scene's
    settling,  // the layout changed and has not been still for a second yet
    saved,     // the settled layout was saved
    paused,    // stopped until the scene is selected or recorded again
    disabled,  // turned off in the settings
  };

  // Why auto-save stopped.
  enum class Pause {
    displaysDiffer,    // the scene was selected on other displays than its own
    changed,           // the gate stopped: a window or display changed
    layoutDoesNotFit,  // the layout could not be recorded into the scene
    notSaved,          // the store refused the save
  };

  explicit AutoSave(std::function<Date()> clock) : clock_(std::move(clock)) {}

  // Watches `scene`, newly selected, when its displays are connected as
  // recorded (so a layout recorded now means what the scene's meant);
  // pauses otherwise.
  void start(const Scene& scene, const std::vector<Display>& displays);
  // Nothing is selected any more.
  void stop();
  // Turns auto-save on or off (the settings' "auto-save"). Off stops watching
  // at once; on takes effect at the next start().
  void enable(bool on);

  // Whether looking at the windows is of any use.
  bool watching() const { return gate_.has_value(); }
  // One look at the scene's frames (`saved` and `current` in the same
  // order), at the clock's time. Only while watching().
  AutoSaveGate::Decision observe(const std::vector<Display>& displays, const std::vector<Rect>& saved,
                                 const std::vector<Rect>& current, bool membersAvailable);
  // After `save`: the layout was stored.
  void saved() {
    if (enabled_) state_ = State::saved;
  }
  // Stops for good, for `why`.
  void pause(Pause why);

  State state() const { return state_; }
  bool paused() const { return state_ == State::paused; }
  // The status text: "off", "watching", "settling", "saved", "disabled", or
  // "paused: " and the reason.
  std::string text() const;
  Date now() const { return clock_(); }

 private:
  std::function<Date()> clock_;
  std::optional<AutoSaveGate> gate_;
  State state_ = State::off;
  bool enabled_ = true;
  Pause pause_ = Pause::changed;  // when paused
};

}  // namespace kadrel::desktop
