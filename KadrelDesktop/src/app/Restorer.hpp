#pragma once
// Puts a scene's windows back: takes the pairs of saved and open windows it is
// given (the core's matcher's, identical windows paired after it, and the
// browser windows found again), sends each to its saved workspace, computes
// each one's frame on today's displays, moves them there
// along the core's window motion, raises them in their saved order so the
// top one ends focused, and then checks what the window manager really did.
// Runs on the main executor; while it waits, other events are handled.
//
// Accounting: a saved window without an open partner is skipped, or failed
// when it was asked for and did not come (a browser window that was not
// reopened); one that closes during the restore, or ends more than a point away from its frame
// (it refused the size), has failed; the others are restored. A window whose
// display is gone goes to the same place on the primary display, scaled.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <kadrel/Scene.hpp>

#include "app/ChangeSignal.hpp"
#include "app/RestoreOptions.hpp"
#include "app/WindowPairing.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

struct Placement {
  std::int64_t total = 0;
  std::int64_t restored = 0;
  std::int64_t failed = 0;
  std::int64_t skipped = 0;
  bool associationComplete = false;  // every saved window has an open partner
  bool focusRestored = false;        // the scene's top window ended above every other (it was activated last)
  bool stable = false;               // everything placed reached its frame in time
  bool interrupted = false;
  std::set<std::string> members;  // keys of the partners found
  std::vector<std::string> details;
};

// Adds a later round of placing to `into`: the counts add up, and the
// round's shortfalls carry over.
void merge(Placement& into, Placement round);

class Restorer {
 public:
  // How long the window manager gets to carry out the moves.
  static constexpr std::chrono::milliseconds kSettleLimit{1000};
  // How far a window may end from its frame and still count as restored.
  static constexpr double kTolerance = 1.0;

  Restorer(WindowSystem& windows, ChangeSignal& changes) : windows_(windows), changes_(changes) {}

  const RestoreOptions& options() const { return options_; }
  void setOptions(RestoreOptions options) { options_ = options; }

  // Places `scene`'s windows, animated: each one that `paired` gives a
  // partner (saved id to window key; its details open the list); one without
  // that `failures` names has failed for the reason given there.
  // `shouldContinue` false ends the restore early (interrupted) between
  // frames. Windows that `justAppeared` go to their frames at once and are
  // not raised: the caller raises the whole scene in order once all came
  // (restack), and meanwhile other new windows may land on top.
  asio::awaitable<Placement> place(Scene scene, WindowPairs paired, std::map<Uuid, std::string> failures,
                                   std::function<bool()> shouldContinue, bool justAppeared = false);

  // Raises the open windows `pairs` gives `scene`'s saved windows in their
  // saved order, so the top one ends above the others and focused; waits for
  // the window manager, and answers whether the top one is on top. For a
  // restore that placed its windows in several rounds.
  asio::awaitable<bool> restack(const Scene& scene, const std::map<Uuid, std::string>& pairs);

  struct Target {
    Rect frame;
    bool onFirstDisplay = false;  // its own display is not connected
  };

  // Where `window` of `scene` goes on `displays`: its destination, or, when
  // its display is not connected, the destination it would have on the
  // first display. Nothing when neither can be computed.
  static std::optional<Target> target(const Scene& scene, const SavedWindow& window,
                                      const std::vector<Display>& displays);

 private:
  // Activates the windows of `order` (bottom to top) unless `open` already
  // stacks them so, in which case only the top one.
  void raise(const std::vector<std::uint32_t>& order, const std::vector<WindowInfo>& open);
  // Puts `live` on the workspace `saved` was recorded on (or the current
  // one, as the options say) before it is placed.
  void sendToWorkspace(const SavedWindow& saved, const WindowInfo& live, const Workspaces& workspaces);

  WindowSystem& windows_;
  ChangeSignal& changes_;
  RestoreOptions options_;
};

}  // namespace kadrel::desktop
