#pragma once
// Monitor profiles: scenes marked to restore by themselves when the
// connected displays become exactly the scene's displays (the same ids,
// sizes within a tolerance), as when a laptop is docked or undocked. It
// decides and remembers; the application restores. Time comes from the
// clock it is given, so nothing here waits.
//
// The rules: a change counts once the displays have stayed the same for
// kSettling (a dock brings its monitors one at a time); each change is acted
// on at most once, and never while a restore runs (the caller asks again
// when it has ended); when several marked scenes fit, the one selected most
// recently wins.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/Date.hpp>
#include <kadrel/Display.hpp>
#include <kadrel/Scene.hpp>
#include <kadrel/Uuid.hpp>

namespace kadrel::desktop {

class MonitorProfiles {
 public:
  // How long the displays must stay unchanged, in seconds.
  static constexpr double kSettling = 2.0;
  // How far a display's width or height may be from the scene's, in points.
  static constexpr double kSizeTolerance = 2.0;

  explicit MonitorProfiles(std::function<Date()> clock) : clock_(std::move(clock)) {}

  // The displays at start: what later changes are measured against, and no
  // change themselves.
  void start(const std::vector<Display>& displays);
  // The window system reported a change of displays; `displays` are the
  // displays now. A report that changes nothing starts nothing.
  void displaysChanged(const std::vector<Display>& displays);
  // `scene` was selected (by hand or by itself) now.
  void selected(const Uuid& scene);

  // Seconds until a pending change has settled; nothing when none is
  // pending.
  std::optional<double> untilSettled() const;

  // The marked scene of `scenes` to restore now, if the pending change has
  // settled and one fits. A settled change is acted on: asking again gives
  // nothing until the displays change again. Call only when no restore runs.
  std::optional<Uuid> due(const std::vector<Scene>& scenes);

  // Whether `scene`'s displays are exactly `displays`: the same ids, each
  // size within kSizeTolerance.
  static bool fits(const Scene& scene, const std::vector<Display>& displays);

  // What the last settled change came to, one sentence for people; nothing
  // before the first.
  const std::optional<std::string>& outcome() const { return outcome_; }
  // The application's word on the restore `due` asked for.
  void restored(const std::string& sceneName, bool completed);

 private:
  std::function<Date()> clock_;
  std::vector<Display> displays_;
  std::optional<double> changedAt_;      // a change not acted on yet, when it was last seen
  std::map<Uuid, double> lastSelected_;  // by scene, clock seconds
  std::optional<std::string> outcome_;
};

}  // namespace kadrel::desktop
