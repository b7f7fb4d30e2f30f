/*
 * Places a scene's saved windows onto the open windows paired with them and reports the outcome as
 * a Placement. `place` walks the saved windows once and sorts each into failed, skipped or a Move
 * with a start and a target frame, sending each mover to its workspace. It then drives all Moves
 * together frame by frame, lands them exactly on their targets, raises them in saved order, and
 * waits on the change signal until the window manager has caught up. Only after that wait does it
 * list the windows again and count each Move as restored or failed. `target` computes frames,
 * letting the first display stand in for a disconnected one, and `restack` repeats only the
 * raising.
 */
#include "app/Restorer.hpp"

#include <algorithm>
#include <cmath>

#include <kadrel/WindowMotion.hpp>

#include "app/LiveDesktop.hpp"
#include "app/WindowPairing.hpp"
#include "app/WorkspacePlacement.hpp"

namespace kadrel::desktop {
namespace {

// One window to animate, with its start and end frames. `saved` points into the scene that `place`
// takes by value and keeps in its coroutine frame, so the pointer stays valid until `place`
// returns.
struct Move {
  const SavedWindow* saved;
  std::uint32_t window;
  Rect from;
  Rect to;
};

// Compares two frames within kTolerance by passing each as a one-element list to the scene's
// layout comparison.
bool near(const Rect& a, const Rect& b) { return Scene::layoutMatches({a}, {b}, Restorer::kTolerance); }

const WindowInfo* byId(const std::vector<WindowInfo>& open, std::uint32_t id) {
  const auto found = std::find_if(open.begin(), open.end(), [&](const WindowInfo& w) { return w.id == id; });
  return found == open.end() ? nullptr : &*found;
}

// True when no other non-minimized window has a higher stackingIndex; minimized windows do not
// count, and a window missing from `open` is never on top.
bool onTop(const std::vector<WindowInfo>& open, std::uint32_t id) {
  const WindowInfo* window = byId(open, id);
  if (window == nullptr) return false;
  return std::none_of(open.begin(), open.end(), [&](const WindowInfo& other) {
    return other.id != id && !other.minimized && other.stackingIndex > window->stackingIndex;
  });
}

}  // namespace

// Counts add. associationComplete and stable stay true only if every round had them, and
// interrupted sticks once any round set it. focusRestored is simply the latest round's, since the
// last raise decides what ends on top. Details are appended after the earlier ones.
void merge(Placement& into, Placement round) {
  into.total += round.total;
  into.restored += round.restored;
  into.failed += round.failed;
  into.skipped += round.skipped;
  into.associationComplete = into.associationComplete && round.associationComplete;
  into.focusRestored = round.focusRestored;
  into.stable = into.stable && round.stable;
  into.interrupted = into.interrupted || round.interrupted;
  into.members.merge(round.members);
  into.details.insert(into.details.end(), std::make_move_iterator(round.details.begin()),
                      std::make_move_iterator(round.details.end()));
}

std::optional<Restorer::Target> Restorer::target(const Scene& scene, const SavedWindow& window,
                                                 const std::vector<Display>& displays) {
  const bool connected = std::any_of(displays.begin(), displays.end(),
                                     [&](const Display& display) { return display.id == window.displayID; });
  // With no displays connected there is no first display to stand in, so the saved display is used
  // as given.
  if (connected || displays.empty()) {
    const std::optional<Rect> frame = scene.destination(window, displays);
    if (!frame) return std::nullopt;
    return Target{*frame, false};
  }
  // The saved display is gone: treat the first display as if it were that
  // one, so the window keeps its relative place, scaled to fit.
  const auto saved = std::find_if(scene.displays.begin(), scene.displays.end(),
                                  [&](const Display& display) { return display.id == window.displayID; });
  if (saved == scene.displays.end()) return std::nullopt;
  // A copy of the scene holding only the saved display, renamed to the first display's id, plus a
  // copy of the window pointing at that id, so destination maps the saved geometry onto today's
  // first display.
  Scene stand = scene;
  stand.displays = {*saved};
  stand.displays.front().id = displays.front().id;
  SavedWindow moving = window;
  moving.displayID = displays.front().id;
  const std::optional<Rect> frame = stand.destination(moving, displays);
  if (!frame) return std::nullopt;
  return Target{*frame, true};
}

void Restorer::sendToWorkspace(const SavedWindow& saved, const WindowInfo& live, const Workspaces& workspaces) {
  const std::optional<std::int64_t> workspace =
      WorkspacePlacement::target(saved.workspace, workspaces, options_.workspaces);
  if (workspace && live.workspace != workspace) windows_.moveToWorkspace(live.id, *workspace);
}

asio::awaitable<Placement> Restorer::place(Scene scene, WindowPairs paired, std::map<Uuid, std::string> failures,
                                           std::function<bool()> shouldContinue, bool justAppeared) {
  Placement result;
  // Every saved window ends in exactly one of failed, skipped or restored, so once place returns
  // those three add up to total.
  result.total = static_cast<std::int64_t>(scene.windows.size());
  const std::vector<Display> displays = windows_.displays();
  const std::vector<WindowInfo> open = windows_.windows();
  const std::map<Uuid, std::string>& pairs = paired.pairs;
  result.details = std::move(paired.details);
  // Compares the pair count only, so a pair whose window has since closed still counts as complete
  // here.
  result.associationComplete = pairs.size() == scene.windows.size();

  const bool canMove = windows_.capabilities().move;
  const Workspaces workspaces = windows_.workspaces();
  std::vector<Move> moves;
  for (const SavedWindow& saved : scene.windows) {
    const auto pair = pairs.find(saved.id);
    const WindowInfo* live = pair == pairs.end() ? nullptr : findWindow(open, pair->second);
    if (live == nullptr) {
      // A reason recorded in `failures` turns a missing partner into a failure with that reason;
      // otherwise the window is only skipped.
      if (const auto failure = failures.find(saved.id); failure != failures.end()) {
        ++result.failed;
        result.details.push_back(failure->second);
        continue;
      }
      ++result.skipped;
      result.details.push_back("Skipped \"" + saved.title + "\" (" + saved.appName + "): no open window matches it.");
      continue;
    }
    // Recorded as a member before the capability check, so a window that cannot be moved still
    // belongs to the scene.
    result.members.insert(pair->second);
    if (!canMove) {
      ++result.skipped;
      result.details.push_back("Skipped \"" + saved.title + "\": this window system does not let Kadrel move windows.");
      continue;
    }
    const std::optional<Target> to = target(scene, saved, displays);
    if (!to) {
      ++result.skipped;
      result.details.push_back("Skipped \"" + saved.title + "\": its saved frame does not fit today's displays.");
      continue;
    }
    if (to->onFirstDisplay) {
      result.details.push_back("Moved \"" + saved.title + "\" to display " + displays.front().id + ", as display " +
                               saved.displayID + " is not connected.");
    }
    sendToWorkspace(saved, *live, workspaces);
    // A live window without a valid frame starts at its target, so it does not animate and only
    // takes the final exact move.
    moves.push_back(Move{&saved, live->id, live->frame.valid() ? live->frame : to->frame, to->frame});
  }

  // All windows move together, in at most the motion's number of frames
  // spread over its duration; a late frame jumps ahead rather than slowing
  // the move down. Nothing to animate when every window is in place.
  const bool still =
      justAppeared || std::all_of(moves.begin(), moves.end(), [](const Move& move) { return move.from == move.to; });
  const auto start = std::chrono::steady_clock::now();
  const auto duration = std::chrono::duration<double>(WindowMotion::duration);
  // Frame n is due n/maximumFrames of the way through the duration; with 0.3 s and 15 frames,
  // frame 5 is due at 0.1 s. shouldContinue is asked before each frame.
  for (std::int64_t frame = 1; frame <= WindowMotion::maximumFrames && !still; ++frame) {
    if (!shouldContinue()) {
      result.interrupted = true;
      break;
    }
    const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 duration * (static_cast<double>(frame) / WindowMotion::maximumFrames));
    const auto now = std::chrono::steady_clock::now();
    if (due > now) co_await changes_.sleep(due - now);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double progress = std::min(1.0, elapsed / WindowMotion::duration);
    for (const Move& move : moves) {
      windows_.moveResize(move.window, WindowMotion::frame(move.from, move.to, progress).value_or(move.to));
    }
    if (progress >= 1.0) break;
  }
  if (!result.interrupted) {
    // Each target is sent once more, exactly, even when nothing animated; an interrupted restore
    // leaves windows where the last frame put them.
    for (const Move& move : moves) windows_.moveResize(move.window, move.to);
  }
  std::vector<std::uint32_t> order;
  for (const Move& move : moves) order.push_back(move.window);
  if (!justAppeared) raise(order, open);

  // 0 means there is no top window to check: nothing moved, or the caller raises the scene later.
  const std::uint32_t top = moves.empty() || justAppeared ? 0 : moves.back().window;
  // Settled once every moved window still open is within tolerance of its target and the top, if
  // any, is on top. A closed window does not hold up the wait and is counted as failed below.
  std::function<bool()> settled = [&] {
    const std::vector<WindowInfo> now = windows_.windows();
    const bool placed = std::all_of(moves.begin(), moves.end(), [&](const Move& move) {
      const WindowInfo* window = byId(now, move.window);
      return window == nullptr || near(window->frame, move.to);
    });
    return placed && (top == 0 || onTop(now, top));
  };
  result.stable = co_await changes_.until(std::move(settled), kSettleLimit);

  const std::vector<WindowInfo> after = windows_.windows();
  for (const Move& move : moves) {
    const WindowInfo* window = byId(after, move.window);
    if (window == nullptr) {
      ++result.failed;
      result.details.push_back("\"" + move.saved->title + "\" closed during the restore.");
    } else if (!near(window->frame, move.to)) {
      ++result.failed;
      result.details.push_back("\"" + move.saved->title + "\" did not take its saved frame.");
    } else {
      ++result.restored;
    }
  }
  result.focusRestored = top != 0 && onTop(after, top);
  co_return result;
}

void Restorer::raise(const std::vector<std::uint32_t>& order, const std::vector<WindowInfo>& open) {
  // Raised in saved order (bottom to top), so the scene's top window ends
  // above the others and focused. When the windows already lie in that
  // order, raising the top one keeps it and saves the manager the work.
  const auto stacking = [&](std::uint32_t window) {
    const WindowInfo* info = byId(open, window);
    return info == nullptr ? std::int64_t{-1} : info->stackingIndex;
  };
  // In order when stackingIndex rises along `order`: for A, B, C with indices 2, 5, 7 only C is
  // activated; with 5, 2, 7 all three are, A first. An unlisted window sorts as -1.
  const bool inOrder = std::is_sorted(order.begin(), order.end(),
                                      [&](std::uint32_t a, std::uint32_t b) { return stacking(a) < stacking(b); });
  for (std::size_t i = inOrder && !order.empty() ? order.size() - 1 : 0; i < order.size(); ++i) {
    windows_.activate(order[i]);
  }
}

asio::awaitable<bool> Restorer::restack(const Scene& scene, const std::map<Uuid, std::string>& pairs) {
  const std::vector<WindowInfo> open = windows_.windows();
  std::vector<std::uint32_t> order;
  for (const SavedWindow& saved : scene.windows) {
    const auto pair = pairs.find(saved.id);
    if (pair == pairs.end()) continue;
    // Saved windows without a pair or whose window has closed drop out; the rest keep their saved
    // order.
    if (const WindowInfo* live = findWindow(open, pair->second)) order.push_back(live->id);
  }
  // With nothing to raise, restack answers false at once without waiting.
  if (order.empty()) co_return false;
  raise(order, open);
  const std::uint32_t top = order.back();
  std::function<bool()> raised = [&] { return onTop(windows_.windows(), top); };
  co_return co_await changes_.until(std::move(raised), kSettleLimit);
}

}  // namespace kadrel::desktop
