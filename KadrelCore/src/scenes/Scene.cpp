/*
 * Moves saved windows onto the displays connected now and records new layouts. destination finds a
 * window's display by id in both the scene and the live list, rescales its frame between their
 * usable areas and applies Rect::clamped. recordingLayout requires destination to succeed for
 * every window, then copies the scene with new frames, live displays and date.
 */
#include "kadrel/Scene.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "geometry/DisplayChecks.hpp"
#include "text/Text.hpp"

namespace kadrel {
namespace {

// The one display of `displays` whose id is `id`; none when it is missing or
// listed more than once.
const Display* onlyDisplay(const std::vector<Display>& displays, std::string_view id) {
  // An id listed twice is ambiguous, so the second match returns none rather than picking one.
  const Display* found = nullptr;
  for (const Display& display : displays) {
    if (!text::equal(display.id, id)) continue;
    if (found != nullptr) return nullptr;
    found = &display;
  }
  return found;
}

// Rounds to whole points, halves away from zero.
Rect rounded(const Rect& rect) {
  // std::round sends halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  return Rect{std::round(rect.x), std::round(rect.y), std::round(rect.width), std::round(rect.height)};
}

bool withinTolerance(const Rect& p, const Rect& q, double tolerance) {
  // An invalid rectangle on either side fails, and each of the four components may differ by up to
  // tolerance inclusive.
  return p.valid() && q.valid() && std::abs(p.x - q.x) <= tolerance && std::abs(p.y - q.y) <= tolerance &&
         std::abs(p.width - q.width) <= tolerance && std::abs(p.height - q.height) <= tolerance;
}

bool hasDistinctWindowIds(const std::vector<SavedWindow>& windows) {
  std::set<Uuid> ids;
  // set::insert reports false for an id already seen, which stops all_of at the first repeat.
  return std::all_of(windows.begin(), windows.end(),
                     [&](const SavedWindow& window) { return ids.insert(window.id).second; });
}

}  // namespace

SavedWindow::SavedWindow(Uuid id, std::string bundleID, std::string appName, std::optional<std::string> identifier,
                         std::string title, std::string displayID, Rect frame)
    : SavedWindow(std::nullopt, std::nullopt, id, std::move(bundleID), std::move(appName), std::move(identifier),
                  std::move(title), std::move(displayID), frame) {}

SavedWindow::SavedWindow(std::optional<BrowserWindowSnapshot> browser, std::optional<WindowSnapshot> snapshot, Uuid id,
                         std::string bundleID, std::string appName, std::optional<std::string> identifier,
                         std::string title, std::string displayID, Rect frame, std::optional<WindowLaunch> launch,
                         std::optional<WindowWorkspace> workspace)
    : browser(std::move(browser)),
      snapshot(std::move(snapshot)),
      id(id),
      bundleID(std::move(bundleID)),
      appName(std::move(appName)),
      identifier(std::move(identifier)),
      title(std::move(title)),
      displayID(std::move(displayID)),
      frame(frame),
      launch(std::move(launch)),
      workspace(std::move(workspace)) {}

std::optional<Rect> Scene::destination(const SavedWindow& window, const std::vector<Display>& live) const {
  const Display* saved = onlyDisplay(displays, window.displayID);
  const Display* now = onlyDisplay(live, window.displayID);
  // A display id that is missing or duplicated in either list gives no destination.
  if (saved == nullptr || now == nullptr) return std::nullopt;
  if (!hasValidAreas(*saved) || !hasValidAreas(*now) || !window.frame.valid()) return std::nullopt;

  const Rect& from = saved->usable;
  const Rect& to = now->usable;
  const Rect& frame = window.frame;
  // E.g. a saved usable area {0,0,1000,800} and a live one {100,0,1500,800} give sx 1.5 and sy 1,
  // so frame x 101 maps to 100 + 1.5 × 101 = 251.5 and width 400 to 600.
  const double sx = to.width / from.width;
  const double sy = to.height / from.height;
  Rect mapped{to.x + sx * (frame.x - from.x), to.y + sy * (frame.y - from.y), sx * frame.width, sy * frame.height};
  // A display that only moved keeps fractional positions as they were.
  const bool sameSize = from.width == to.width && from.height == to.height;
  // After a resize the values are in general fractional and get rounded, so 251.5 becomes 252.
  if (!sameSize) mapped = rounded(mapped);
  if (!mapped.valid()) return std::nullopt;
  return mapped.clamped(to);
}

std::optional<Scene> Scene::recordingLayout(const std::map<Uuid, Rect>& frames, const std::vector<Display>& live,
                                            Date newUpdated) const {
  // An empty scene or one with a repeated window id is never recorded.
  if (windows.empty() || !hasDistinctWindowIds(windows)) return std::nullopt;
  // With distinct window ids, equal sizes and every id present mean equal key sets.
  const bool framesCoverWindows =
      frames.size() == windows.size() &&
      std::all_of(windows.begin(), windows.end(), [&](const SavedWindow& w) { return frames.contains(w.id); });
  if (!framesCoverWindows) return std::nullopt;
  if (!std::all_of(frames.begin(), frames.end(), [](const auto& entry) { return entry.second.valid(); })) {
    return std::nullopt;
  }
  if (!haveDistinctIds(displays)) return std::nullopt;
  for (const SavedWindow& window : windows) {
    // Every window must still map onto a live display, though its new frame comes from `frames`.
    if (!destination(window, live)) return std::nullopt;
  }
  std::vector<Display> recordedDisplays;
  recordedDisplays.reserve(displays.size());
  // Every recorded display, not only those that windows use, needs one live counterpart with valid
  // areas.
  for (const Display& display : displays) {
    const Display* now = onlyDisplay(live, display.id);
    if (now == nullptr || !hasValidAreas(*now)) return std::nullopt;
    recordedDisplays.push_back(*now);
  }

  // Only displays, frames and the update date change; the other fields are copied.
  Scene recorded = *this;
  recorded.displays = std::move(recordedDisplays);
  for (SavedWindow& window : recorded.windows) window.frame = frames.at(window.id);
  recorded.updated = newUpdated;
  return recorded;
}

bool Scene::layoutMatches(const std::vector<Rect>& a, const std::vector<Rect>& b, double tolerance) {
  if (a.size() != b.size()) return false;
  // A NaN, infinite or negative tolerance rejects any lists, even two empty ones.
  if (!std::isfinite(tolerance) || tolerance < 0) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!withinTolerance(a[i], b[i], tolerance)) return false;
  }
  return true;
}

}  // namespace kadrel
