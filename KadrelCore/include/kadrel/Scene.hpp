#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kadrel/Browser.hpp"
#include "kadrel/Date.hpp"
#include "kadrel/Display.hpp"
#include "kadrel/Geometry.hpp"
#include "kadrel/Json.hpp"
#include "kadrel/SceneWallpaper.hpp"
#include "kadrel/Uuid.hpp"
#include "kadrel/WindowLaunch.hpp"
#include "kadrel/WindowSnapshot.hpp"
#include "kadrel/WindowWorkspace.hpp"

namespace kadrel {

// One window of a scene: which application it belongs to, how to recognise it
// again (identifier, title), which of the scene's displays it sat on and
// where. Browser windows may keep their tabs; any window may keep a picture,
// how to start its application again, and the workspace it was on.
struct SavedWindow {
  std::optional<BrowserWindowSnapshot> browser;
  std::optional<WindowSnapshot> snapshot;
  Uuid id;
  std::string bundleID;
  std::string appName;
  std::optional<std::string> identifier;
  std::string title;
  std::string displayID;  // a Display::id of the scene's `displays`
  Rect frame;             // in the global top-left space
  std::optional<WindowLaunch> launch;
  std::optional<WindowWorkspace> workspace;

  SavedWindow() = default;
  // A window without browser state or picture; the caller sets those after.
  SavedWindow(Uuid id, std::string bundleID, std::string appName, std::optional<std::string> identifier,
              std::string title, std::string displayID, Rect frame);
  // Every field, in declaration order.
  SavedWindow(std::optional<BrowserWindowSnapshot> browser, std::optional<WindowSnapshot> snapshot, Uuid id,
              std::string bundleID, std::string appName, std::optional<std::string> identifier, std::string title,
              std::string displayID, Rect frame, std::optional<WindowLaunch> launch = std::nullopt,
              std::optional<WindowWorkspace> workspace = std::nullopt);

  friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

// A named, saved arrangement of application windows over a set of displays.
// Construction checks nothing; the scene store refuses a file holding a scene
// with an empty name, an invalid display or window rectangle, or browser
// state on a window that is not a valid Google Chrome window, or a launch or
// workspace record that is not valid.
struct Scene {
  Uuid id;
  std::string name;
  Date updated;                   // when the layout was last recorded
  std::vector<Display> displays;  // as they were when the layout was recorded
  std::vector<SavedWindow> windows;
  std::optional<SceneWallpaper> wallpaper;
  // True when the scene restores by itself once the connected displays are
  // exactly its displays; absent reads as false.
  std::optional<bool> autoRestore;

  // Where `window` of this scene goes on the displays present now: its frame
  // mapped from the saved usable area of its display onto today's, rounded to
  // whole points when the usable size changed, then clamped into it. Absent
  // when the display is missing or listed twice on either side, or when a
  // rectangle involved (or the result) is not valid.
  std::optional<Rect> destination(const SavedWindow& window, const std::vector<Display>& displays) const;

  // This scene with `frames` (one per window, by id) recorded at `updated`
  // over the displays present now, which replace the scene's own displays
  // (only those the scene lists, in its order). Absent when the scene has no
  // windows, repeats a window or display id, `frames` does not cover exactly
  // the windows or holds an invalid rectangle, a window has no destination,
  // or a display of the scene is not present exactly once with valid areas.
  std::optional<Scene> recordingLayout(const std::map<Uuid, Rect>& frames, const std::vector<Display>& displays,
                                       Date updated) const;

  // Whether two lists of frames agree position by position within
  // `tolerance` on every field; every frame must be valid, and the tolerance
  // finite and not negative. Two empty lists match.
  static bool layoutMatches(const std::vector<Rect>& a, const std::vector<Rect>& b, double tolerance);

  friend bool operator==(const Scene&, const Scene&) = default;
};

// Compact JSON with the record's field names as keys; absent optional
// members are left out on writing and read as absent when missing or null.
// Throws JsonError(notEncodable) for a non-finite number anywhere.
std::string toJson(const SavedWindow& window);
extern template SavedWindow fromJson<SavedWindow>(std::string_view json);
std::string toJson(const Scene& scene);
extern template Scene fromJson<Scene>(std::string_view json);

}  // namespace kadrel
