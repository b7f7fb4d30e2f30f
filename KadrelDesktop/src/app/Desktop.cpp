/*
 * Runs the desktop side of scenes. The window system reports changes through changed(), which
 * wakes every ChangeSignal waiter, notes display changes for monitor profiles, and lets look()
 * feed the auto-save gate, which may store a new layout. Restores pass through beginSwitch,
 * runSwitch and restore: displays settle, missing applications relaunch, browsers reopen tabs,
 * windows are placed, other windows cleared, the wallpaper shown, and auto-save armed. Management
 * requests go through manage and act. busy_ keeps restores, saves and stored changes from
 * overlapping, and stopping_ ends every wait. The Desktop must be owned by a shared_ptr:
 * coroutines and timer callbacks hold shared or weak pointers to it.
 */
#include "app/Desktop.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <kadrel/Json.hpp>
#include <kadrel/SceneStore.hpp>
#include <kadrel/SceneSwitchPolicy.hpp>
#include <kadrel/WallpaperFailure.hpp>
#include <kadrel/WallpaperReadback.hpp>

#include "app/EventLog.hpp"
#include "app/LiveDesktop.hpp"
#include "app/SeenByTheApplication.hpp"
#include "app/WindowPairing.hpp"
#include "app/WorkspacePlacement.hpp"

namespace kadrel::desktop {
namespace {

// How long settle() waits for windows to reach their asked minimised state before it goes on
// regardless.
constexpr auto kSettleLimit = std::chrono::milliseconds(1000);
// A look a little after the gate's settling second, so the layout is old enough.
constexpr auto kLookAfterSettling = std::chrono::milliseconds(1050);
// New titles move nothing, so the look they may call for (a member that no
// longer matches) takes them all in a moment later, rather than matching
// every window again for each title.
constexpr auto kLookAfterRenames = std::chrono::milliseconds(100);
// How soon a monitor profile is looked at again when it could not be acted
// on (a restore ran), and how late after the displays settled.
constexpr auto kProfilesRetry = std::chrono::milliseconds(250);

// Reported by manage() while busy_ holds: this one while a restore runs, kBusyStoring while a save
// or a management change is being stored.
constexpr const char* kBusy = "Kadrel is restoring a scene; try again when it has finished.";
constexpr const char* kBusyStoring = "Kadrel is storing a change to the scenes; try again when it has finished.";

std::string unknownScene(const Uuid& id) {
  return "No scene has the id " + id.text() + "; list the scenes to find it.";
}

// Only windows that carry a snapshot add to the result. store() uses it to delete the pictures of
// a scene that could not be stored.
std::vector<WindowSnapshot> picturesOf(const Scene& scene) {
  std::vector<WindowSnapshot> pictures;
  for (const SavedWindow& window : scene.windows) {
    if (window.snapshot) pictures.push_back(*window.snapshot);
  }
  return pictures;
}

// Used to check that a wallpaper's display belongs to the scene, and to tell the switcher which
// displays the scene covers when it clears other windows.
std::set<std::string> displayIDsOf(const Scene& scene) {
  std::set<std::string> ids;
  for (const Display& display : scene.displays) ids.insert(display.id);
  return ids;
}

// Steady-clock seconds with an unspecified epoch, so only differences between two readings mean
// anything; WallpaperReadback gets them as its clock.
double clockSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Kept behind a unique_ptr. Each callback captures only a weak pointer to the Desktop, so a
// Desktop already gone turns a late expiry into nothing.
struct Desktop::LookTimer {
  explicit LookTimer(asio::any_io_executor executor)
      : timer(executor), renames(executor), profiles(std::move(executor)) {}
  asio::steady_timer timer;
  asio::steady_timer renames;   // the look after new titles, while `renamesPending`
  asio::steady_timer profiles;  // the check of monitor profiles once the displays settle
  bool renamesPending = false;
};

// `clock` is copied into autoSave_ and then moved into profiles_, which relies on autoSave_ being
// initialised first.
Desktop::Desktop(WindowSystem& windows, asio::any_io_executor executor, Workers& workers, DesktopFolders folders,
                 std::function<Date()> clock)
    : windows_(windows),
      executor_(executor),
      workers_(workers),
      book_(std::move(folders.scenes), folders.stores),
      changes_(executor),
      browsers_(executor, workers, std::move(folders.browserSocket)),
      browserTabs_(browsers_, windows, changes_),
      recorder_(windows, book_.pictures()),
      restorer_(windows, changes_),
      switcher_(windows),
      painter_(windows, book_.wallpapers(), workers),
      autoSave_(clock),
      profiles_(std::move(clock)),
      lookTimer_(std::make_unique<LookTimer>(executor)) {
  // A restore that started a browser waits for its hello.
  browsers_.onHello([this] { changes_.notify(); });
}

Desktop::~Desktop() = default;

// Loads the scene book and seeds the profile and display-change trackers with the displays
// connected now. Returns true when the scenes came from the backup file, and also records a notice
// saying so.
bool Desktop::start() {
  recovered_ = book_.load();
  profiles_.start(windows_.displays());
  displayChanges_.start(windows_.displays());
  if (recovered_) {
    notices_.push_back("At start the scenes were read from the backup, " + std::string(SceneStore::backupFilename) +
                       ", as " + std::string(SceneStore::primaryFilename) +
                       " was missing or damaged; the next saved change writes " +
                       std::string(SceneStore::primaryFilename) + " again.");
  }
  return recovered_;
}

// The restorer takes its pairing and workspace options from these settings, and look() and
// restore() later read them back from the restorer.
void Desktop::useSettings(Settings settings) {
  settings_ = std::move(settings);
  autoSave_.enable(settings_.autoSave);
  restorer_.setOptions(RestoreOptions{settings_.pairIdenticalWindows, settings_.workspaces});
}

// stopping_ is set before anything wakes, so every waiter woken by the final notify sees it and
// ends. Cancelled timers run their handlers with an error, and no look follows.
void Desktop::stop() {
  stopping_ = true;
  browserTabs_.interrupt();
  browsers_.stop();
  lookTimer_->timer.cancel();
  lookTimer_->renames.cancel();
  lookTimer_->profiles.cancel();
  changes_.notify();
}

// Every change wakes all until() waiters first, so a running restore rechecks its condition before
// the change is handled here.
void Desktop::changed(Change change) {
  changes_.notify();
  // A display change is timed for displaysSettled() and handed to the monitor profiles, which may
  // start a restore once the displays settle.
  if (change.kind == Change::displays) {
    const std::vector<Display> displays = windows_.displays();
    displayChanges_.look(displays, std::chrono::steady_clock::now());
    profiles_.displaysChanged(displays);
    checkProfiles();
  }
  // A windows change with new titles is debounced. The first one arms a 100 ms timer, and later
  // ones return at once while it is pending. For example, three renames within 100 ms lead to a
  // single look, 100 ms after the first.
  if (change.kind == Change::windows && !change.renamed.empty()) {
    if (std::exchange(lookTimer_->renamesPending, true)) return;
    lookTimer_->renames.expires_after(kLookAfterRenames);
    lookTimer_->renames.async_wait([weak = weak_from_this()](const std::error_code& error) {
      const std::shared_ptr<Desktop> self = weak.lock();
      if (!self) return;
      // Cleared even when the wait was cancelled, so the next rename can arm the timer again.
      self->lookTimer_->renamesPending = false;
      if (!error) self->look();
    });
    return;
  }
  // Any other change is looked at at once.
  look();
}

// A scene shows as paused only when it is the selected one and auto-save is paused.
LocalSceneEntry Desktop::entry(const Scene& scene) const {
  const bool active = selected_ == scene.id;
  return LocalSceneEntry(scene, active, active && autoSave_.paused());
}

// Maps every display of the selected scene to that scene's id. When nothing is selected, or the
// selected id is no longer in the book, the map stays empty.
LocalCommandStatus Desktop::commandStatus() const {
  std::map<std::string, Uuid> active;
  if (selected_) {
    if (const Scene* scene = book_.find(*selected_)) {
      for (const Display& display : scene->displays) active.emplace(display.id, scene->id);
    }
  }
  // The grant to move windows is the window system's own.
  return LocalCommandStatus(selected_, std::move(active), busy_, false, windows_.capabilities().move, true,
                            autoSave_.text(), lastRestore_);
}

std::vector<LocalSceneEntry> Desktop::sceneEntries() const {
  std::vector<LocalSceneEntry> entries;
  for (const Scene& scene : book_.scenes()) entries.push_back(entry(scene));
  return entries;
}

// An unknown id, stopping or busy state drops the request without a word. The switch runs detached
// under a fresh operation id, so its outcome is not reported back here.
void Desktop::selectScene(Uuid id) {
  const Scene* scene = book_.find(id);
  if (scene == nullptr || stopping_ || busy_) return;
  asio::co_spawn(executor_, beginSwitch(*scene, Uuid::random()), asio::detached);
}

// Auto-save starts watching the scene against the displays connected now.
void Desktop::arm(const Scene& scene) {
  selected_ = scene.id;
  autoSave_.start(scene, windows_.displays());
}

// Cancels any pending settling look, so no late look acts on the scene just left.
void Desktop::deselect() {
  selected_.reset();
  autoSave_.stop();
  lookTimer_->timer.cancel();
}

// expires_after cancels a wait already pending, so only the latest schedule leads to a look; the
// cancelled one gets an error and returns.
void Desktop::scheduleLook(std::chrono::milliseconds after) {
  lookTimer_->timer.expires_after(after);
  lookTimer_->timer.async_wait([weak = weak_from_this()](const std::error_code& error) {
    if (error) return;
    if (const std::shared_ptr<Desktop> self = weak.lock()) self->look();
  });
}

// Rebuilds the selected scene's current layout and asks the auto-save gate what to do with it. It
// returns early while a restore or save runs, while stopping, when nothing is selected, or when
// the gate is not watching.
void Desktop::look() {
  if (busy_ || stopping_ || !selected_ || !autoSave_.watching()) return;
  const Scene* scene = book_.find(*selected_);
  // The selected scene was deleted: auto-save stops with it.
  if (scene == nullptr) return deselect();
  const std::vector<WindowInfo> open = windows_.windows();
  const std::vector<Display> displays = windows_.displays();
  // Pairs saved windows to open ones the same way a restore does, so auto-save compares the same
  // windows the restore placed.
  const std::map<Uuid, std::string> pairs = pairWindows(*scene, open, restorer_.options()).pairs;
  std::vector<Rect> saved;
  std::vector<Rect> current;
  bool membersAvailable = true;
  // saved and current stay parallel by index. A member with no live window gets an empty Rect and
  // marks members as unavailable.
  for (const SavedWindow& window : scene->windows) {
    saved.push_back(window.frame);
    const auto pair = pairs.find(window.id);
    const WindowInfo* live = pair == pairs.end() ? nullptr : findWindow(open, pair->second);
    // A minimised member still counts with its frame: showing it again, or
    // a switch that has not reached the manager yet, is no reason to stop.
    if (live == nullptr) {
      membersAvailable = false;
      current.push_back(Rect{});
    } else {
      current.push_back(live->frame);
    }
  }
  switch (autoSave_.observe(displays, saved, current, membersAvailable)) {
    case AutoSaveGate::Decision::unchanged:
    case AutoSaveGate::Decision::paused: return;
    case AutoSaveGate::Decision::waiting:
      // The gate takes a little over a second to settle, so the look comes back once that time has
      // passed.
      scheduleLook(std::chrono::duration_cast<std::chrono::milliseconds>(kLookAfterSettling));
      return;
    case AutoSaveGate::Decision::save: break;
  }
  // No layout means the current windows cannot be recorded into this scene, so auto-save pauses
  // with that reason instead of saving.
  std::optional<Scene> layout = recorder_.layout(*scene, autoSave_.now(), restorer_.options());
  if (!layout) return autoSave_.pause(AutoSave::Pause::layoutDoesNotFit);
  // Busy from now, not from when the save first runs, so nothing slips in.
  busy_ = true;
  busyReason_ = kBusyStoring;
  asio::co_spawn(executor_, saveLayout(shared_from_this(), std::move(*layout)), asio::detached);
}

// A nullopt from untilSettled means no profile check is pending. Otherwise the check runs once the
// displays have been settled for long enough and nothing is busy.
void Desktop::checkProfiles() {
  const std::optional<double> left = profiles_.untilSettled();
  if (!left || stopping_) return;
  if (*left > 0 || busy_) {
    // Not yet, or a restore or save runs: look again once it may be over.
    const auto wait = std::chrono::duration<double>(std::max(*left, 0.0)) + kProfilesRetry;
    lookTimer_->profiles.expires_after(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
    lookTimer_->profiles.async_wait([weak = weak_from_this()](const std::error_code& error) {
      if (error) return;
      if (const std::shared_ptr<Desktop> self = weak.lock()) self->checkProfiles();
    });
    return;
  }
  // The profiles pick the scene due for these displays, if any. Their outcome text is logged
  // whether or not a restore follows.
  const std::optional<Uuid> due = profiles_.due(book_.scenes());
  if (log_ && profiles_.outcome()) log_(*profiles_.outcome());
  const Scene* scene = due ? book_.find(*due) : nullptr;
  if (scene == nullptr) return;
  // The selection of a scene id that is no longer in the book is dropped.
  asio::co_spawn(executor_, restoreByItself(shared_from_this(), *scene), asio::detached);
}

// beginSwitch is called without a busy_ check of its own; checkProfiles has just checked it on the
// same executor. A nullopt outcome, from a restore that threw, is not reported to the profiles.
asio::awaitable<void> Desktop::restoreByItself(std::shared_ptr<Desktop> /*keepAlive*/, Scene scene) {
  const std::optional<RestoreOutcome> outcome = co_await beginSwitch(scene, Uuid::random());
  if (!outcome) co_return;
  profiles_.restored(scene.name, outcome->state == RestoreState::completed);
  if (log_) log_(*profiles_.outcome());
}

// look() set busy_ before spawning this, and busy_ is cleared at the end whether the save
// succeeded or not.
asio::awaitable<void> Desktop::saveLayout(std::shared_ptr<Desktop> /*keepAlive*/, Scene layout) {
  const Uuid id = layout.id;
  try {
    // The tabs as they are now; a silent browser leaves the saved ones.
    const BrowserTabs::Capture tabs = co_await browserTabs_.capture();
    BrowserTabs::attach(layout, tabs);
    co_await book_.put(std::move(layout), workers_);
    // Told only after the scene is stored, so a failed put leads to the pause below instead.
    autoSave_.saved();
    EventLog::saved(*book_.find(id), "auto-save");
  } catch (const std::exception& error) {
    EventLog::fault(std::string("Auto-save could not save the scene: ") + error.what());
    // Saving stops rather than retrying at every move; re-recording the scene
    // by hand reports the reason.
    autoSave_.pause(AutoSave::Pause::notSaved);
  }
  busy_ = false;
}

// The Desktop's own notices come first, then those of each part in the map's key order.
std::vector<std::string> Desktop::notices() const {
  std::vector<std::string> all = notices_;
  for (const auto& [part, notices] : partNotices_) all.insert(all.end(), notices.begin(), notices.end());
  return all;
}

// An empty list removes the part, so it no longer adds anything to notices().
void Desktop::setNotices(const std::string& part, std::vector<std::string> notices) {
  if (notices.empty()) {
    partNotices_.erase(part);
  } else {
    partNotices_[part] = std::move(notices);
  }
}

// Notices, browsers, windows and displays are read-only and answered even while busy or stopping.
// Every other action is refused in those states.
asio::awaitable<ManagementResponse> Desktop::manage(ManagementRequest request) {
  if (request.action == ManagementAction::notices) {
    std::vector<std::string> notices = this->notices();
    if (profiles_.outcome()) notices.push_back(*profiles_.outcome());
    co_return ManagementResponse::withNotices(std::move(notices));
  }
  if (request.action == ManagementAction::browsers) co_return ManagementResponse::withBrowsers(browsers_.profiles());
  if (request.action == ManagementAction::windows)
    co_return ManagementResponse::withWindows(seenWindows(windows_.windows(), windows_.displays()));
  if (request.action == ManagementAction::displays)
    co_return ManagementResponse::withDisplays(seenDisplays(windows_.displays()));
  if (busy_) co_return ManagementResponse::failure(busyReason_);
  if (stopping_) co_return ManagementResponse::failure("Kadrel is stopping; start it again, then try again.");
  // Launching defaults to on. restoreScene checks the scene, stopping_ and busy_ again, and sets
  // busy_ itself through beginSwitch.
  if (request.action == ManagementAction::restore) {
    // A switch of its own, busy as the local command's restore is.
    if (book_.find(*request.scene) == nullptr) co_return ManagementResponse::failure(unknownScene(*request.scene));
    asio::awaitable<std::optional<RestoreOutcome>> restoring =
        restoreScene(*request.scene, Uuid::random(), request.launch.value_or(true));
    std::optional<RestoreOutcome> outcome = co_await std::move(restoring);
    if (!outcome)
      co_return ManagementResponse::failure("The restore stopped: Kadrel is stopping or the window system went away.");
    co_return ManagementResponse::withOutcome(std::move(*outcome));
  }
  // Kept alive across the waits, whoever else lets go of the application;
  // busy until the change is stored, so that changes never overlap.
  const std::shared_ptr<Desktop> self = shared_from_this();
  // Both std::exception subclasses and the two error types caught below end in a failure response,
  // and busy_ is cleared after any of them.
  busy_ = true;
  busyReason_ = kBusyStoring;
  std::optional<ManagementResponse> response;
  try {
    response = co_await act(request);
  } catch (const ManagementError& error) {
    response = ManagementResponse::failure(error.what());
  } catch (const WallpaperFailure& failure) {
    response = ManagementResponse::failure(std::string(failure.errorDescription()));
  } catch (const std::exception& error) {
    response = ManagementResponse::failure("Kadrel could not store the change (" + std::string(error.what()) +
                                           "); check the free space and permissions of " +
                                           book_.store().directory().parent_path().string() + ", then try again.");
  }
  busy_ = false;
  co_return std::move(*response);
}

// The browser notes replace the response's notices only when there are any.
asio::awaitable<ManagementResponse> Desktop::record(Recording recording) {
  // Asked first, so the tabs belong to the layout just read.
  const BrowserTabs::Capture tabs = co_await browserTabs_.capture();
  std::vector<std::string> notes = BrowserTabs::attach(recording.scene, tabs);
  co_await recorder_.takePictures(recording, workers_);
  ManagementResponse response = co_await store(std::move(recording.scene));
  if (!notes.empty()) response.notices = std::move(notes);
  co_return response;
}

// The failure is kept as an exception_ptr because co_await is not allowed inside a catch handler.
// The cleanup is awaited after the handler, and the exception is then rethrown.
asio::awaitable<ManagementResponse> Desktop::store(Scene scene, std::optional<SceneWallpaper> imported) {
  std::exception_ptr failure;
  try {
    co_await book_.put(scene, workers_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A change that cannot be stored must not leave the files it brought
    // behind: new pictures no scene file names, a wallpaper just imported.
    asio::awaitable<void> deleting =
        workers_.run([pictures = book_.pictures(), wallpapers = book_.wallpapers(),
                      directory = book_.store().directory(), dropped = picturesOf(scene), imported] {
          pictures.discardUnreferenced(dropped, SceneStore(directory));
          if (imported) wallpapers.discard(*imported);
        });
    co_await std::move(deleting);
    std::rethrow_exception(failure);
  }
  // The scene was just stored, so find() returns it for both the log and the response.
  EventLog::saved(*book_.find(scene.id), "on request");
  co_return ManagementResponse::success(entry(*book_.find(scene.id)));
}

// Scene-bound actions fail with a ManagementError when the scene id is unknown. Each case
// dereferences the request fields its action needs (name, displayID, file, on) without checking
// them.
asio::awaitable<ManagementResponse> Desktop::act(const ManagementRequest& request) {
  const Scene* existing = request.scene ? book_.find(*request.scene) : nullptr;
  if (request.scene && existing == nullptr) throw ManagementError(unknownScene(*request.scene));

  switch (request.action) {
    case ManagementAction::create: {
      // Display ids given in the request win. Otherwise the display preference may pick one of the
      // displays connected now, and without a pick the recorder gets none.
      std::optional<std::vector<std::string>> displayIDs = request.displayIDs;
      if (!displayIDs && displayPreference_) {
        std::vector<std::string> connected;
        for (const Display& display : windows_.displays()) connected.push_back(display.id);
        if (std::optional<std::string> id = displayPreference_->newSceneDisplay(connected))
          displayIDs = std::vector<std::string>{std::move(*id)};
      }
      co_return co_await record(recorder_.record(*request.name, displayIDs));
    }
    case ManagementAction::rename: {
      Scene renamed = *existing;
      renamed.name = *request.name;
      co_return co_await store(std::move(renamed));
    }
    case ManagementAction::remove: {
      // Taken before removal, as `existing` points into the book that remove() changes.
      const LocalSceneEntry removed = entry(*existing);
      const Uuid id = existing->id;
      co_await book_.remove(id, workers_);
      if (selected_ == id) deselect();
      co_return ManagementResponse::success(removed);
    }
    case ManagementAction::record: {
      ManagementResponse response = co_await record(recorder_.rerecord(*existing));
      // A rerecorded selected scene is armed again, so auto-save compares against the new layout
      // and not the old one.
      if (selected_ == request.scene) arm(*book_.find(*request.scene));
      co_return response;
    }
    case ManagementAction::wallpaper: {
      if (!displayIDsOf(*existing).contains(*request.displayID)) {
        throw ManagementError("Display \"" + *request.displayID +
                              "\" is not one of this scene's displays; choose one the scene lists.");
      }
      Scene changed = *existing;
      asio::awaitable<SceneWallpaper> importing =
          painter_.import(*request.file, *request.displayID, request.options.value_or(WallpaperOptions{}));
      changed.wallpaper = co_await std::move(importing);
      // The imported wallpaper is passed on, so a store that fails deletes it again.
      ManagementResponse response = co_await store(changed, changed.wallpaper);
      if (selected_ == changed.id) {
        // Shown now as a courtesy; the stored scene is what counts, and the
        // next restore reports a picture that cannot be shown.
        try {
          co_await painter_.paint(*changed.wallpaper);
        } catch (const WallpaperFailure&) {
        }
      }
      co_return response;
    }
    // Returns the windows to how they were before the last switch, then deselects. The answer is
    // the scene's entry as it was, with active and paused cleared.
    case ManagementAction::undo: {
      const Scene* scene = selected_ ? book_.find(*selected_) : nullptr;
      if (scene == nullptr) throw ManagementError("No scene is selected, so there is no switch to undo.");
      const LocalSceneEntry was = entry(*scene);
      switcher_.undo(windows_.windows());
      deselect();
      LocalSceneEntry now = was;
      now.active = false;
      now.paused = false;
      co_return ManagementResponse::success(now);
    }
    case ManagementAction::autoRestore: {
      Scene changed = *existing;
      // Turning it off removes the field rather than storing false.
      changed.autoRestore = *request.on ? std::optional<bool>(true) : std::nullopt;
      co_return co_await store(std::move(changed));
    }
    case ManagementAction::notices:
    case ManagementAction::browsers:
    case ManagementAction::windows:
    case ManagementAction::displays:
    case ManagementAction::restore: break;  // answered by manage()
    case ManagementAction::reload: break;   // answered by the management server
  }
  // Reached for the actions that break out of the switch above.
  throw ManagementError("Use one of the actions new, rename, delete, record, wallpaper, undo or auto.");
}

// Waits until every window in the map has the asked minimised state or has closed, for at most
// kSettleLimit. An empty map returns at once. The lambda captures by reference, which holds
// because until() is awaited within this frame.
asio::awaitable<void> Desktop::settle(std::map<std::uint32_t, bool> minimized) {
  if (minimized.empty()) co_return;
  std::function<bool()> reached = [&] {
    const std::vector<WindowInfo> open = windows_.windows();
    return std::all_of(minimized.begin(), minimized.end(), [&](const auto& wanted) {
      const auto window =
          std::find_if(open.begin(), open.end(), [&](const WindowInfo& w) { return w.id == wanted.first; });
      return window == open.end() || window->minimized == wanted.second;
    });
  };
  co_await changes_.until(std::move(reached), kSettleLimit);
}

// Launches missing applications by default.
asio::awaitable<std::optional<RestoreOutcome>> Desktop::restoreScene(Uuid id, Uuid operationID) {
  return restoreScene(id, operationID, true);
}

// Answers nullopt without starting anything when the scene is unknown, the Desktop is stopping, or
// something is busy.
asio::awaitable<std::optional<RestoreOutcome>> Desktop::restoreScene(Uuid id, Uuid operationID, bool launch) {
  const Scene* scene = book_.find(id);
  if (scene == nullptr || stopping_ || busy_) co_return std::nullopt;
  co_return co_await beginSwitch(*scene, operationID, launch);
}

// Not a coroutine: the state changes happen right away, and only the restore itself is deferred.
// runSwitch takes the scene by value, so it copies it into its frame before `scene` can go away.
// deselect() stops auto-save for the old scene before the new one is selected.
asio::awaitable<std::optional<RestoreOutcome>> Desktop::beginSwitch(const Scene& scene, Uuid operationID, bool launch) {
  // Set before the switch first suspends, so the status read right after a
  // select already shows it.
  busy_ = true;
  busyReason_ = kBusy;
  deselect();
  selected_ = scene.id;
  profiles_.selected(scene.id);
  // Kept alive across the waits, whoever else lets go of the application.
  return runSwitch(shared_from_this(), scene, operationID, launch);
}

// A restore that throws yields nullopt and is only logged. busy_ is cleared on both paths.
asio::awaitable<std::optional<RestoreOutcome>> Desktop::runSwitch(std::shared_ptr<Desktop> /*keepAlive*/, Scene scene,
                                                                  Uuid operationID, bool launch) {
  std::optional<RestoreOutcome> outcome;
  const std::string name = scene.name;
  try {
    outcome = co_await restore(std::move(scene), operationID, launch);
    lastRestore_ = outcome;
    EventLog::restored(name, *outcome);
  } catch (const std::exception& error) {
    // The window system went away mid-restore: no result to report.
    EventLog::fault("The restore of scene \"" + name + "\" stopped: " + error.what());
  }
  busy_ = false;
  co_return outcome;
}

// The deadline counts restoreWait seconds from the moment the displays have settled. For example,
// 5.0 gives 5 s in which browsers connect and relaunched windows appear.
asio::awaitable<RestoreOutcome> Desktop::restore(Scene scene, Uuid operationID, bool launch) {
  co_await displaysSettled();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(settings_.restoreWait));
  WindowPairs paired = pairWindows(scene, windows_.windows(), restorer_.options());
  // Applications without an open window start first, so that they come up
  // while the rest is placed.
  Relaunch relaunch = launch ? Relaunch(scene, paired.pairs, windows_.windows()) : Relaunch();
  relaunch.start(launcher_);
  if (relaunch.startedBrowser()) co_await awaitBrowsers(scene, deadline);
  // Browser windows that are not open are the browser's to bring back first.
  BrowserTabs::Reopening reopening = co_await browserTabs_.reopen(scene, paired.pairs, operationID);
  // std::map::merge keeps a key already paired, so a reopened window never displaces an existing
  // pair.
  paired.pairs.merge(reopening.pairs);
  reopening.failures.insert(relaunch.failures().begin(), relaunch.failures().end());
  // Relaunch details go ahead of the browser's own details.
  reopening.details.insert(reopening.details.begin(), relaunch.details().begin(), relaunch.details().end());

  // Take back the previous switch and show this scene's windows first, so
  // minimised members can be moved and nothing stays hidden by an old switch.
  {
    std::set<std::string> members;
    for (const auto& [id, key] : paired.pairs) members.insert(key);
    // The switcher answers which windows it asked to change and the minimised state each should
    // reach.
    std::map<std::uint32_t, bool> asked = switcher_.begin(windows_.windows(), members);
    co_await settle(std::move(asked));
  }

  std::function<bool()> shouldContinue = [this] { return !stopping_; };
  // Copied before `paired` is moved into place(); windows that appear later are added to it, and
  // it is also used for restacking.
  std::map<Uuid, std::string> pairs = paired.pairs;
  Scene openNow = scene;
  const std::set<Uuid> awaited = relaunch.waitingWindows();
  // Windows still waiting for their relaunched application are left out of the first placement, so
  // they are not counted as failed.
  std::erase_if(openNow.windows, [&](const SavedWindow& window) { return awaited.contains(window.id); });
  Placement placement =
      co_await restorer_.place(openNow, std::move(paired), std::move(reopening.failures), std::move(shouldContinue));
  if (relaunch.waiting()) co_await placeAsTheyAppear(scene, relaunch, pairs, placement, deadline);
  // The final order is: the reopened count, then relaunch and browser details, then placement
  // details.
  placement.details.insert(placement.details.begin(), reopening.details.begin(), reopening.details.end());
  if (reopening.reopened > 0) {
    placement.details.insert(placement.details.begin(), "The browser reopened " + std::to_string(reopening.reopened) +
                                                            (reopening.reopened == 1 ? " window." : " windows."));
  }

  std::int64_t wallpaperRestored = 0;
  std::int64_t wallpaperFailed = 0;
  if (scene.wallpaper) {
    const std::optional<bool> shown = co_await showWallpaper(scene, placement.details);
    // A wallpaper whose display is not connected counts as neither restored nor failed.
    if (shown) (*shown ? wallpaperRestored : wallpaperFailed) = 1;
  }

  const bool verified =
      SceneSwitchPolicy::canClear(placement.total, placement.restored, placement.failed, placement.skipped,
                                  placement.associationComplete, placement.stable, placement.focusRestored) &&
      !placement.interrupted;
  // Other windows on the scene's workspaces may be minimised, but only when verified allows it;
  // the returned ids are those the switcher asked to minimise.
  const std::vector<std::uint32_t> cleared =
      switcher_.clear(onSceneWorkspaces(scene), windows_.displays(), placement.members, displayIDsOf(scene), verified);
  std::map<std::uint32_t, bool> clearing;
  for (const std::uint32_t window : cleared) clearing.emplace(window, true);
  co_await settle(clearing);
  std::int64_t clearingFailed = 0;
  // A cleared window that closed is not counted as failed. For example, 4 cleared with 1 still
  // shown reports 3 cleared and 1 failed, and the restore is not reported complete.
  for (const WindowInfo& window : windows_.windows()) {
    if (clearing.contains(window.id) && !window.minimized) ++clearingFailed;
  }
  if (!windows_.capabilities().minimize) {
    placement.details.push_back(
        "Other windows were left in place, as this window system does not let Kadrel minimise them.");
  } else if (!verified) {
    placement.details.push_back("Other windows were left in place, as the scene was not fully restored.");
  }

  // Auto-save starts from the restored layout, so the placement just done is not taken for a user
  // change.
  arm(scene);
  co_return RestoreOutcome(operationID, scene.id, placement.total, placement.restored, placement.failed,
                           placement.skipped, placement.associationComplete, placement.focusRestored,
                           placement.interrupted, static_cast<std::int64_t>(cleared.size()) - clearingFailed,
                           clearingFailed, verified && clearingFailed == 0, wallpaperRestored, wallpaperFailed,
                           std::move(placement.details));
}

// Each round waits until the displays settle or a further change is seen, then measures again. The
// whole wait never exceeds DisplayChanges::kLongest and ends at once when stopping.
asio::awaitable<void> Desktop::displaysSettled() {
  using Clock = DisplayChanges::Clock;
  const Clock::time_point limit = Clock::now() + DisplayChanges::kLongest;
  // Looked at here too: the change may not have been dispatched yet.
  displayChanges_.look(windows_.displays(), Clock::now());
  std::function<bool()> changedAgain = [this] {
    return stopping_ || displayChanges_.look(windows_.displays(), Clock::now());
  };
  for (;;) {
    const Clock::time_point now = Clock::now();
    // Rounded up, so 0.3 ms still to wait becomes 1 ms and not zero, which would end the loop
    // before the displays settle.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        std::min(displayChanges_.untilSettled(now), Clock::duration(limit - now)));
    if (stopping_ || wait <= std::chrono::milliseconds::zero()) co_return;
    co_await changes_.until(changedAgain, wait);
  }
}

// Waits until every browser profile the scene's windows name has connected, or until the deadline.
// A scene without browser windows passes at once, and a deadline already past skips the wait.
asio::awaitable<void> Desktop::awaitBrowsers(const Scene& scene, std::chrono::steady_clock::time_point deadline) {
  std::set<std::string> wanted;
  for (const SavedWindow& window : scene.windows) {
    if (window.browser) wanted.insert(window.browser->profileID);
  }
  // Stopping ends the wait too.
  std::function<bool()> connected = [&] {
    if (stopping_) return true;
    const std::vector<std::string> profiles = browsers_.profiles();
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& profile) {
      return std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
    });
  };
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left > std::chrono::milliseconds::zero()) co_await changes_.until(std::move(connected), left);
}

asio::awaitable<void> Desktop::placeAsTheyAppear(const Scene& scene, Relaunch& relaunch,
                                                 std::map<Uuid, std::string>& pairs, Placement& placement,
                                                 std::chrono::steady_clock::time_point deadline) {
  bool placedMore = false;
  // Each round waits for relaunched windows to appear and places just those. The loop ends when
  // none are awaited, when stopping, or at the deadline.
  while (relaunch.waiting() && !stopping_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) break;
    WindowPairs appeared;
    std::function<bool()> seen = [&] {
      std::set<std::string> taken;
      // Windows already paired are excluded, so a window is never claimed by two saved windows.
      for (const auto& [id, key] : pairs) taken.insert(key);
      appeared = relaunch.appeared(windows_.windows(), taken, restorer_.options());
      return !appeared.pairs.empty();
    };
    // A timeout yields false. Looping again checks the deadline, which has then passed, and
    // leaves.
    if (!co_await changes_.until(seen, left)) continue;
    Scene round = scene;
    std::erase_if(round.windows, [&](const SavedWindow& window) { return !appeared.pairs.contains(window.id); });
    pairs.insert(appeared.pairs.begin(), appeared.pairs.end());
    std::function<bool()> shouldContinue = [this] { return !stopping_; };
    // Straight to its frame: a window that has just appeared has nowhere to
    // slide from.
    asio::awaitable<Placement> placing =
        restorer_.place(std::move(round), std::move(appeared), {}, shouldContinue, true);
    merge(placement, co_await std::move(placing));
    placedMore = true;
  }
  // Saved windows that never appeared are given up: with the restore wait as their reason, or as
  // interrupted when stopping.
  const std::vector<std::string> missing = stopping_
                                               ? relaunch.interrupted()
                                               : relaunch.giveUp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::duration<double>(settings_.restoreWait)));
  // Each missing window counts in both the total and the failed count.
  placement.total += static_cast<std::int64_t>(missing.size());
  placement.failed += static_cast<std::int64_t>(missing.size());
  placement.details.insert(placement.details.end(), missing.begin(), missing.end());
  if (!missing.empty()) placement.associationComplete = false;
  // The windows placed later went on top as they came: the scene's order again.
  if (placedMore && !stopping_) {
    asio::awaitable<bool> restacking = restorer_.restack(scene, pairs);
    placement.focusRestored = co_await std::move(restacking);
  }
}

// The open windows on the workspaces the scene uses; only these are candidates for clearing.
std::vector<WindowInfo> Desktop::onSceneWorkspaces(const Scene& scene) {
  return WorkspacePlacement::onWorkspaces(
      windows_.windows(),
      WorkspacePlacement::sceneWorkspaces(scene, windows_.workspaces(), restorer_.options().workspaces));
}

// Answers false when painting throws, nullopt when the display is not connected, and otherwise
// whether reading the wallpaper back confirmed the expected file. Each failure adds a line to
// details.
asio::awaitable<std::optional<bool>> Desktop::showWallpaper(const Scene& scene, std::vector<std::string>& details) {
  const SceneWallpaper& wallpaper = *scene.wallpaper;
  std::optional<std::filesystem::path> expected;
  try {
    expected = co_await painter_.paint(wallpaper);
  } catch (const WallpaperFailure& failure) {
    details.emplace_back(failure.errorDescription());
    co_return false;
  }
  if (!expected) {
    details.push_back("The wallpaper was not shown: display " + wallpaper.displayID + " is not connected.");
    co_return std::nullopt;
  }
  // Named first: g++ 12 destroys lambda temporaries in a co_await
  // expression twice.
  std::function<std::optional<std::filesystem::path>()> read = [this, id = wallpaper.displayID] {
    return windows_.wallpaperFile(id);
  };
  std::function<bool()> shouldContinue = [this] { return !stopping_; };
  std::function<double()> now = clockSeconds;
  // The readback's pauses use changes_.sleep, which ignores window changes, so a change does not
  // cut a pause short.
  std::function<asio::awaitable<void>(std::uint64_t)> pause = [this](std::uint64_t nanoseconds) {
    return changes_.sleep(std::chrono::nanoseconds(nanoseconds));
  };
  const WallpaperReadback::Result result = co_await WallpaperReadback::wait(
      executor_, *expected, std::move(read), std::move(shouldContinue), std::move(now), std::move(pause));
  if (result != WallpaperReadback::Result::confirmed) {
    details.push_back("The wallpaper of display " + wallpaper.displayID + " was not confirmed.");
  }
  co_return result == WallpaperReadback::Result::confirmed;
}

}  // namespace kadrel::desktop
