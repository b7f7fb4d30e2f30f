#include "app/Recorder.hpp"

#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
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

// The pictures of one recording being finished on the workers.
struct PictureProgress {
  PictureProgress(const asio::any_io_executor& loop, std::size_t windows) : finished(loop), snapshots(windows) {}

  // Returns once at most `most` pictures are still being finished.
  asio::awaitable<void> waitUntilRunning(std::size_t most) {
    while (running > most) {
      finished.expires_at(asio::steady_timer::time_point::max());
      asio::error_code cancelled;
      co_await finished.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
    }
  }

  asio::steady_timer finished;  // cancelled whenever a picture is finished
  std::size_t running = 0;
  std::vector<std::optional<WindowSnapshot>> snapshots;  // in the scene's order
};

// Makes the picture of `job` and stores it on the workers, then notes it in
// `progress` (on the loop, where the coroutine runs).
asio::awaitable<void> finishPicture(std::shared_ptr<PictureProgress> progress, std::size_t index,
                                    WindowSystem::PictureJob job, WindowSnapshotStore pictures, Workers& workers) {
  auto finish = [job = std::move(job), pictures]() -> std::optional<WindowSnapshot> {
    try {
      if (std::optional<Bitmap> picture = job()) return pictures.saveUnsynced(*picture);
    } catch (const std::exception&) {
      // A picture that cannot be stored (a full disk) is left out.
    }
    return std::nullopt;
  };
  // Made apart from the co_await: g++ 12 destroys a lambda temporary in a
  // co_await expression twice.
  asio::awaitable<std::optional<WindowSnapshot>> finishing = workers.run(std::move(finish));
  try {
    progress->snapshots[index] = co_await std::move(finishing);
  } catch (...) {
    // Whatever went wrong, the picture counts as finished, so that the
    // recording never waits for it.
  }
  --progress->running;
  progress->finished.cancel();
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
  const asio::any_io_executor loop = co_await asio::this_coro::executor;
  const auto progress = std::make_shared<PictureProgress>(loop, saved.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    co_await progress->waitUntilRunning(kPicturesInFlight - 1);
    WindowSystem::PictureJob job;
    try {
      job = windows_.preparePicture(recording.windowIDs[i], kPictureSide);
    } catch (const std::exception&) {
      // A picture is a nicety; the window is recorded without one.
      continue;
    }
    ++progress->running;
    asio::co_spawn(loop, finishPicture(progress, i, std::move(job), pictures_, workers), asio::detached);
    // Whatever else waits for the loop gets its turn between two windows.
    co_await asio::post(loop, asio::use_awaitable);
  }
  co_await progress->waitUntilRunning(0);

  std::vector<std::optional<WindowSnapshot>>& snapshots = progress->snapshots;
  if (std::none_of(snapshots.begin(), snapshots.end(), [](const auto& snapshot) { return snapshot.has_value(); })) {
    co_return;
  }
  // One folder sync makes every new name durable before the scene that
  // names them is saved; without it the pictures are dropped, files too.
  auto sync = [pictures = pictures_, snapshots] {
    try {
      pictures.syncDirectory();
      return true;
    } catch (const std::exception&) {
      for (const std::optional<WindowSnapshot>& snapshot : snapshots) {
        std::error_code ignored;
        if (snapshot) std::filesystem::remove(pictures.directory() / snapshot->filename, ignored);
      }
      return false;
    }
  };
  asio::awaitable<bool> syncing = workers.run(std::move(sync));
  if (!co_await std::move(syncing)) co_return;
  for (std::size_t i = 0; i < saved.size(); ++i) saved[i].snapshot = std::move(snapshots[i]);
}

}  // namespace kadrel::desktop
