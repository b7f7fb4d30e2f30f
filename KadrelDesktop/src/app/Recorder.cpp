#include "app/Recorder.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <kadrel/Matcher.hpp>
#include <kadrel/SceneSwitchPolicy.hpp>

#include "app/LaunchRecorder.hpp"
#include "app/LiveDesktop.hpp"
#include "app/WindowPairing.hpp"
#include "app/WorkspacePlacement.hpp"
#include "common/ManagementProtocol.hpp"

namespace kadrel::desktop {
namespace {

constexpr const char* kNoWindows =
    "No visible windows are on the chosen displays; open the windows the scene should hold, then record it.";
constexpr const char* kOnlyUntitled =
    "The visible windows on the chosen displays have no titles, and Kadrel finds windows again by their titles; "
    "open windows with titles, then record the scene.";

bool hasDisplay(const std::vector<Display>& displays, const std::string& id) {
  return std::any_of(displays.begin(), displays.end(), [&](const Display& display) { return display.id == id; });
}

}  // namespace

Recording Recorder::record(std::string name, const std::optional<std::vector<std::string>>& displayIDs) const {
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
  return capture(Scene{Uuid::random(), std::move(name), Date::now(), std::move(chosen), {}, std::nullopt, std::nullopt},
                 windows_.windows(), {});
}

Recording Recorder::rerecord(const Scene& scene) const {
  const std::vector<Display> live = windows_.displays();
  std::vector<Display> connected;
  for (const Display& display : scene.displays) {
    const auto now = std::find_if(live.begin(), live.end(), [&](const Display& d) { return d.id == display.id; });
    if (now != live.end()) connected.push_back(*now);
  }
  if (connected.empty()) {
    throw ManagementError("None of this scene's displays is connected; connect one, or record a new scene.");
  }
  return capture(Scene{scene.id, scene.name, Date::now(), std::move(connected), {}, scene.wallpaper, scene.autoRestore},
                 windows_.windows(), scene.windows);
}

std::optional<Scene> Recorder::layout(const Scene& scene, Date now, const RestoreOptions& options) const {
  const std::vector<WindowInfo> open = windows_.windows();
  const std::map<Uuid, std::string> pairs = pairWindows(scene, open, options).pairs;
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

Recording Recorder::capture(Scene scene, const std::vector<WindowInfo>& windows,
                            const std::vector<SavedWindow>& previous) const {
  Recording recording{std::move(scene), {}};
  const std::vector<Display>& displays = recording.scene.displays;
  // Minimised windows are not on screen, so they are not part of the layout.
  const std::vector<SceneWindowState> states = switchStates(windows, displays);
  const std::set<std::string> visible = SceneSwitchPolicy::defaultMembers(states);
  const std::map<Uuid, std::string> kept = Matcher::match(previous, liveWindows(windows));
  const Workspaces workspaces = windows_.workspaces();
  const DesktopEntries entries = DesktopEntries::installed();

  std::size_t untitled = 0;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const WindowInfo& window = windows[i];
    const std::string key = windowKey(window.id);
    if (!visible.contains(key) || !window.frame.valid() || !hasDisplay(displays, states[i].displayID)) continue;
    // The matcher never pairs a window without a title, so recording one
    // would leave every restore of the scene partial, clearing nothing.
    if (window.title.empty()) {
      ++untitled;
      continue;
    }
    Uuid id = Uuid::random();
    for (const auto& [savedID, liveKey] : kept) {
      if (liveKey == key) id = savedID;
    }
    SavedWindow& saved = recording.scene.windows.emplace_back(id, window.bundleID, window.appName, window.identifier,
                                                              window.title, states[i].displayID, window.frame);
    saved.launch = launchOf(window, entries);
    saved.workspace = WorkspacePlacement::record(window, workspaces);
    // The browser state it had stays until its browser reports anew.
    for (const SavedWindow& before : previous) {
      if (before.id == id) saved.browser = before.browser;
    }
    recording.windowIDs.push_back(window.id);
  }
  if (recording.scene.windows.empty()) throw ManagementError(untitled > 0 ? kOnlyUntitled : kNoWindows);
  return recording;
}

asio::awaitable<void> Recorder::takePictures(Recording& recording, Workers& workers) const {
  if (!windows_.capabilities().pictures) co_return;
  std::vector<SavedWindow>& saved = recording.scene.windows;
  for (std::size_t first = 0; first < saved.size(); first += kPicturesPerBatch) {
    const std::size_t end = std::min(saved.size(), first + kPicturesPerBatch);
    std::vector<std::optional<Bitmap>> taken;
    for (std::size_t i = first; i < end; ++i) {
      try {
        taken.push_back(windows_.picture(recording.windowIDs[i], kPictureSide));
      } catch (const std::exception&) {
        // A picture is a nicety; the window is recorded without one.
        taken.emplace_back();
      }
    }
    // The store is a folder and nothing else, so the workers get a copy.
    auto encode = [pictures = pictures_, taken = std::move(taken)] {
      std::vector<std::optional<WindowSnapshot>> snapshots;
      for (const std::optional<Bitmap>& picture : taken) {
        std::optional<WindowSnapshot> snapshot;
        try {
          if (picture) snapshot = pictures.save(*picture);
        } catch (const std::exception&) {
        }
        snapshots.push_back(std::move(snapshot));
      }
      return snapshots;
    };
    // Made apart from the co_await: g++ 12 destroys a lambda temporary in a
    // co_await expression twice.
    asio::awaitable<std::vector<std::optional<WindowSnapshot>>> encoding = workers.run(std::move(encode));
    std::vector<std::optional<WindowSnapshot>> stored = co_await std::move(encoding);
    for (std::size_t i = first; i < end; ++i) saved[i].snapshot = std::move(stored[i - first]);
  }
}

}  // namespace kadrel::desktop
