#include "app/Recorder.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <kadrel/Matcher.hpp>
#include <kadrel/SceneSwitchPolicy.hpp>

#include "app/LiveDesktop.hpp"
#include "common/ManagementProtocol.hpp"

namespace kadrel::desktop {
namespace {

constexpr const char* kNoWindows =
    "No visible windows are on the chosen displays; open the windows the scene should hold, then record it.";

bool hasDisplay(const std::vector<Display>& displays, const std::string& id) {
  return std::any_of(displays.begin(), displays.end(), [&](const Display& display) { return display.id == id; });
}

}  // namespace

Scene Recorder::record(std::string name, const std::optional<std::vector<std::string>>& displayIDs) const {
  const std::vector<Display> live = windows_.displays();
  std::vector<Display> chosen;
  if (!displayIDs) {
    chosen = live;
  } else {
    for (const std::string& id : *displayIDs) {
      if (!hasDisplay(live, id)) {
        throw ManagementError("Display \"" + id + "\" is not connected; list the displays with kadrel status.");
      }
      if (!hasDisplay(chosen, id)) {
        chosen.push_back(*std::find_if(live.begin(), live.end(), [&](const Display& d) { return d.id == id; }));
      }
    }
  }
  std::vector<SavedWindow> saved = capture(windows_.windows(), chosen, {});
  if (saved.empty()) throw ManagementError(kNoWindows);
  return Scene{Uuid::random(), std::move(name), Date::now(), std::move(chosen), std::move(saved), std::nullopt};
}

Scene Recorder::rerecord(const Scene& scene) const {
  const std::vector<Display> live = windows_.displays();
  std::vector<Display> connected;
  for (const Display& display : scene.displays) {
    const auto now = std::find_if(live.begin(), live.end(), [&](const Display& d) { return d.id == display.id; });
    if (now != live.end()) connected.push_back(*now);
  }
  if (connected.empty()) {
    throw ManagementError("None of this scene's displays is connected; connect one, or record a new scene.");
  }
  std::vector<SavedWindow> saved = capture(windows_.windows(), connected, scene.windows);
  if (saved.empty()) throw ManagementError(kNoWindows);
  return Scene{scene.id, scene.name, Date::now(), std::move(connected), std::move(saved), scene.wallpaper};
}

std::optional<Scene> Recorder::layout(const Scene& scene, Date now) const {
  const std::vector<WindowInfo> open = windows_.windows();
  const std::map<Uuid, std::string> pairs = Matcher::match(scene.windows, liveWindows(open));
  std::map<Uuid, Rect> frames;
  for (const SavedWindow& window : scene.windows) {
    const auto pair = pairs.find(window.id);
    if (pair == pairs.end()) return std::nullopt;
    const WindowInfo* info = findWindow(open, pair->second);
    if (info == nullptr) return std::nullopt;
    frames.emplace(window.id, info->frame);
  }
  return scene.recordingLayout(frames, windows_.displays(), now);
}

std::vector<SavedWindow> Recorder::capture(const std::vector<WindowInfo>& windows, const std::vector<Display>& displays,
                                           const std::vector<SavedWindow>& previous) const {
  // Minimised windows are not on screen, so they are not part of the layout.
  const std::vector<SceneWindowState> states = switchStates(windows, displays);
  const std::set<std::string> visible = SceneSwitchPolicy::defaultMembers(states);
  const std::map<Uuid, std::string> kept = Matcher::match(previous, liveWindows(windows));

  const bool pictures = windows_.capabilities().pictures;
  std::vector<SavedWindow> saved;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const WindowInfo& window = windows[i];
    const std::string key = windowKey(window.id);
    if (!visible.contains(key) || !window.frame.valid() || !hasDisplay(displays, states[i].displayID)) continue;
    Uuid id = Uuid::random();
    for (const auto& [savedID, liveKey] : kept) {
      if (liveKey == key) id = savedID;
    }
    SavedWindow record(id, window.bundleID, window.appName, window.identifier, window.title, states[i].displayID,
                       window.frame);
    try {
      if (const std::optional<Bitmap> picture = pictures ? windows_.picture(window.id, kPictureSide) : std::nullopt) {
        record.snapshot = pictures_.save(*picture);
      }
    } catch (const std::exception&) {
      // A picture is a nicety; the window is recorded without one.
    }
    saved.push_back(std::move(record));
  }
  return saved;
}

}  // namespace kadrel::desktop
