#pragma once

#include <optional>
#include <vector>

#include "kadrel/Date.hpp"
#include "kadrel/Display.hpp"
#include "kadrel/Geometry.hpp"

namespace kadrel {

// Decides, each time the desktop application looks at an active scene's
// windows, whether a changed layout has settled long enough to be saved.
// It saves nothing and keeps no clock: the caller passes the time. Once a
// gate stops (the displays changed, a member window went missing, or the
// number of windows changed) it stays stopped; only a new gate starts armed.
class AutoSaveGate {
 public:
  enum class Decision {
    unchanged,  // the current frames equal the saved ones
    waiting,    // they differ, but have not been stable for a second yet
    save,       // they have differed, unchanged, for at least a second
    paused,     // this gate has stopped for good
  };

  // How long a changed layout must stay the same before it is saved.
  static constexpr double kSettleSeconds = 1.0;

  explicit AutoSaveGate(std::vector<Display> displays);

  // `saved` and `current` are the scene's stored and observed frames in the
  // same window order; `membersAvailable` tells whether every member window
  // was found; `now` is the caller's clock.
  Decision observe(const std::vector<Display>& displays, const std::vector<Rect>& saved,
                   const std::vector<Rect>& current, bool membersAvailable, Date now);

  // The display arrangement the gate was made for.
  const std::vector<Display>& topology() const { return topology_; }

  friend bool operator==(const AutoSaveGate&, const AutoSaveGate&) = default;

 private:
  std::vector<Display> topology_;
  bool armed_ = true;
  std::optional<std::vector<Rect>> pending_;  // the changed layout settling
  Date since_ = kDistantPast;                 // when `pending_` was last set

  static constexpr Date kDistantPast{-63'114'076'800.0};  // 0001-01-01T00:00:00Z
};

}  // namespace kadrel
