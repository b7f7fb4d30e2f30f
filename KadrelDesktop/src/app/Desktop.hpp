#pragma once
// The application itself: the scenes, the selected scene, its undo log and
// auto-save, and the operations the two sockets ask for. It is the local
// command target of the core's router and the handler of the management
// protocol. Lives on the main executor; every member is called there.
//
// A restore is a scene switch: it takes back the previous switch, shows the
// scene's windows, places them, paints the scene's wallpaper, and, when
// everything went to plan, minimises the other windows on the scene's
// displays. `select` is the same switch, started rather than awaited: the
// router's select returns while it runs (busy), and its outcome becomes the
// last restore. While the selected scene's windows are moved by hand, the
// layout is saved again once it has settled for a second (auto-save), as long
// as the displays are the ones the scene was recorded on. A scene marked to
// restore by itself is switched to once the displays have settled into its
// displays (MonitorProfiles).
//
// Errors: nothing a client sends stops the application; failed management
// actions answer a sentence for people and leave the stored scenes as they
// were. Effects on disk: only through SceneBook.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/DashboardMonitorPreference.hpp>
#include <kadrel/Date.hpp>
#include <kadrel/LocalCommandRouter.hpp>

#include "app/AutoSave.hpp"
#include "app/BrowserHub.hpp"
#include "app/BrowserTabs.hpp"
#include "app/ChangeSignal.hpp"
#include "app/DisplayChanges.hpp"
#include "app/Launcher.hpp"
#include "app/MonitorProfiles.hpp"
#include "app/Recorder.hpp"
#include "app/Relaunch.hpp"
#include "app/Restorer.hpp"
#include "app/SceneBook.hpp"
#include "app/Switcher.hpp"
#include "app/WallpaperPainter.hpp"
#include "app/Workers.hpp"
#include "common/ManagementProtocol.hpp"
#include "settings/Settings.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

struct DesktopFolders {
  std::filesystem::path scenes;         // the scene store's folder
  std::filesystem::path stores;         // base of the picture and wallpaper stores
  std::filesystem::path browserSocket;  // where browser hosts connect
};

class Desktop final : public LocalCommandTarget, public std::enable_shared_from_this<Desktop> {
 public:
  // Slow work (pictures, files) goes to `workers`, which must outlive every
  // operation the desktop starts; `clock` times auto-save's settling.
  Desktop(WindowSystem& windows, asio::any_io_executor executor, Workers& workers, DesktopFolders folders,
          std::function<Date()> clock = Date::now);
  ~Desktop() override;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Reads the stored scenes; true when they came from the backup. Throws the
  // store's error when the scenes cannot be read.
  bool start();
  // Whether start() read the scenes from the backup.
  bool recoveredFromBackup() const { return recovered_; }
  // What the user should know of the application's own state, one sentence
  // each (the scenes read from the backup at start); the log says it once,
  // `kadrel status` whenever asked.
  std::vector<std::string> notices() const;
  // What another part of the application has to say (the shortcuts it could
  // not take), in place of what that part said before.
  void setNotices(const std::string& part, std::vector<std::string> notices);
  // The scene strip's display preference: a scene recorded without displays
  // named is recorded on the display it names, when connected.
  void setDisplayPreference(DashboardMonitorPreference preference) { displayPreference_ = std::move(preference); }
  // Ends waits, stops a running restore between frames (a browser reopening
  // windows is told to cancel) and closes the browser connections.
  void stop();

  // The browser connections; the application starts them.
  BrowserHub& browsers() { return browsers_; }
  BrowserTabs& browserTabs() { return browserTabs_; }
  // The user's choices for restores (from the settings file).
  void setRestoreOptions(RestoreOptions options) { restorer_.setOptions(options); }
  // Where the application says what it did by itself (a monitor profile's
  // outcome), one sentence at a time; the sentences are not kept.
  void setLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

  // What the window system reported; drives auto-save and wakes waits.
  void changed(Change change);

  // One management action, answered once its change is stored. The desktop
  // is busy meanwhile: a second action, a select or a restore is refused.
  asio::awaitable<ManagementResponse> manage(ManagementRequest request);

  // LocalCommandTarget.
  LocalCommandStatus commandStatus() const override;
  std::vector<LocalSceneEntry> sceneEntries() const override;
  void selectScene(Uuid scene) override;
  asio::awaitable<std::optional<RestoreOutcome>> restoreScene(Uuid scene, Uuid operationID) override;
  // The same restore; with `launch` false, applications without an open
  // window are not started.
  asio::awaitable<std::optional<RestoreOutcome>> restoreScene(Uuid scene, Uuid operationID, bool launch);

  const SceneBook& book() const { return book_; }
  // Runs each time the scenes have changed (a save), so what shows them can
  // follow; nullptr stops it.
  void onScenesChanged(std::function<void()> changed) { book_.onChanged(std::move(changed)); }
  const std::optional<Uuid>& selected() const { return selected_; }
  const std::vector<VisibilityChange>& visibilityChanges() const { return switcher_.changes(); }
  std::string autoSaveState() const { return autoSave_.text(); }

  // The application's settings: the defaults until useSettings().
  const Settings& settings() const { return settings_; }
  void useSettings(Settings settings);

 private:
  LocalSceneEntry entry(const Scene& scene) const;
  asio::awaitable<ManagementResponse> act(const ManagementRequest& request);
  // Gives the recording's browser windows their tabs and takes its
  // pictures, then stores it; a browser that did not answer is noted in the
  // response.
  asio::awaitable<ManagementResponse> record(Recording recording);
  // Stores `scene`; when that fails, deletes the pictures only it named and
  // the wallpaper it `imported`.
  asio::awaitable<ManagementResponse> store(Scene scene, std::optional<SceneWallpaper> imported = std::nullopt);
  // Auto-save's save of the selected scene's new layout.
  asio::awaitable<void> saveLayout(std::shared_ptr<Desktop> keepAlive, Scene layout);
  // Marks the application busy with a switch to `scene`, which is the
  // selected scene from now on, and gives the switch to run.
  // `launch`: start the applications that have no open window.
  asio::awaitable<std::optional<RestoreOutcome>> beginSwitch(const Scene& scene, Uuid operationID, bool launch = true);
  // The switch itself; `keepAlive` holds the application until it ends.
  asio::awaitable<std::optional<RestoreOutcome>> runSwitch(std::shared_ptr<Desktop> keepAlive, Scene scene,
                                                           Uuid operationID, bool launch);
  // Makes `scene` the selected one and starts its auto-save when its
  // displays are connected as recorded.
  void arm(const Scene& scene);
  void deselect();
  void look();
  void scheduleLook(std::chrono::milliseconds after);
  // Restores the scene marked for the displays now, once they have settled
  // and no restore runs.
  void checkProfiles();
  asio::awaitable<void> restoreByItself(std::shared_ptr<Desktop> keepAlive, Scene scene);
  asio::awaitable<void> settle(std::map<std::uint32_t, bool> minimized);
  asio::awaitable<RestoreOutcome> restore(Scene scene, Uuid operationID, bool launch);
  // Waits until the displays have settled after a change (DisplayChanges),
  // or stopping; no time at all when they have not changed lately.
  asio::awaitable<void> displaysSettled();
  // Waits, until `deadline`, for the browser profiles of `scene`'s saved
  // browser windows to say hello: a browser just started does so late.
  asio::awaitable<void> awaitBrowsers(const Scene& scene, std::chrono::steady_clock::time_point deadline);
  // Places the windows `relaunch` waits for as each appears, until none
  // waits or `deadline`, adding each round to `placement` and its pairs to
  // `pairs`; then counts the windows that never came as failed.
  asio::awaitable<void> placeAsTheyAppear(const Scene& scene, Relaunch& relaunch, std::map<Uuid, std::string>& pairs,
                                          Placement& placement, std::chrono::steady_clock::time_point deadline);
  // The open windows on the workspaces `scene` uses: a switch clears only those.
  std::vector<WindowInfo> onSceneWorkspaces(const Scene& scene);
  asio::awaitable<std::optional<bool>> showWallpaper(const Scene& scene, std::vector<std::string>& details);

  WindowSystem& windows_;
  asio::any_io_executor executor_;
  Workers& workers_;
  SceneBook book_;
  ChangeSignal changes_;
  BrowserHub browsers_;
  BrowserTabs browserTabs_;
  Recorder recorder_;
  Restorer restorer_;
  Switcher switcher_;
  WallpaperPainter painter_;
  Launcher launcher_;

  std::optional<Uuid> selected_;
  Settings settings_;
  AutoSave autoSave_;
  MonitorProfiles profiles_;
  DisplayChanges displayChanges_;
  bool busy_ = false;
  const char* busyReason_ = "";  // the sentence a refused action answers while busy
  bool stopping_ = false;
  bool recovered_ = false;
  std::vector<std::string> notices_;
  std::map<std::string, std::vector<std::string>> partNotices_;  // by part
  std::optional<DashboardMonitorPreference> displayPreference_;
  std::optional<RestoreOutcome> lastRestore_;
  std::function<void(const std::string&)> log_;
  struct LookTimer;
  std::unique_ptr<LookTimer> lookTimer_;
};

}  // namespace kadrel::desktop
