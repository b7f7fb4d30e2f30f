/*
 * Works out, from a scene and the windows already paired, which applications one restore must
 * start and which saved windows wait for them. The constructor groups unpaired windows by bundle
 * id, keeping only applications with no open window and a valid launch, and copies their
 * non-browser windows into `scene_`. `start` launches each one and moves the windows of failed
 * launches into `failures_`. `appeared` is called as windows open, pairing them and dropping the
 * paired from `scene_`. `giveUp` or `interrupted` then empties what is left, with one sentence
 * each.
 */
#include "app/Relaunch.hpp"

#include <algorithm>

#include "app/LiveDesktop.hpp"

namespace kadrel::desktop {
namespace {

std::string quoted(const SavedWindow& window) { return "\"" + window.title + "\" (" + window.appName + ")"; }

bool contains(const std::vector<Uuid>& ids, const Uuid& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string seconds(std::chrono::milliseconds waited) {
  // Rounds to the nearest second: 1499 ms becomes 1 second, 1500 ms becomes 2 seconds.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(waited + std::chrono::milliseconds(500));
  return std::to_string(whole.count()) + (whole.count() == 1 ? " second" : " seconds");
}

}  // namespace

Relaunch::Relaunch(const Scene& scene, const std::map<Uuid, std::string>& pairs, const std::vector<WindowInfo>& open) {
  std::set<std::string> running;
  // An application with any open window is never started, even when its saved window found no
  // partner.
  for (const WindowInfo& window : open) running.insert(window.bundleID);

  // Only the identity and displays are kept; windows are added below, and wallpaper and
  // auto-restore are left empty.
  scene_ = Scene{scene.id, scene.name, scene.updated, scene.displays, {}, std::nullopt, std::nullopt};
  for (const SavedWindow& window : scene.windows) {
    if (pairs.contains(window.id) || running.contains(window.bundleID)) continue;
    Application& application = applications_[window.bundleID];
    // Name and launch come from the first of its windows that has them.
    if (application.appName.empty()) application.appName = window.appName;
    if (!application.launch && window.launch && window.launch->valid()) application.launch = window.launch;
    application.windows.push_back(window.id);
  }
  // Nothing recorded to start it with: its windows stay skipped.
  std::erase_if(applications_, [](const auto& entry) { return !entry.second.launch; });
  // In the scene's order, so that what is said of them is too.
  for (const SavedWindow& window : scene.windows) {
    const auto application = applications_.find(window.bundleID);
    // Only windows gathered for that application above; a paired window with the same bundle id is
    // not waited for.
    if (application == applications_.end() || !contains(application->second.windows, window.id)) continue;
    if (window.browser) {
      // Marks the application so `start` reports a browser started, and the window is not waited
      // for.
      application->second.browser = true;
      continue;
    }
    scene_.windows.push_back(window);
  }
}

std::set<Uuid> Relaunch::waitingWindows() const {
  std::set<Uuid> ids;
  for (const SavedWindow& window : scene_.windows) ids.insert(window.id);
  return ids;
}

void Relaunch::start(Launcher& launcher) {
  for (auto& [bundleID, application] : applications_) {
    const Launcher::Started started = launcher.start(*application.launch, application.appName);
    if (!started.ok) {
      const std::vector<Uuid>& ofApplication = application.windows;  // clang 14 captures no structured binding
      std::erase_if(scene_.windows, [&](const SavedWindow& window) {
        if (!contains(ofApplication, window.id)) return false;
        // Every waiting window of the failed application gets the same failure sentence.
        failures_.emplace(window.id, started.failure);
        return true;
      });
      continue;
    }
    ++started_;
    startedBrowser_ = startedBrowser_ || application.browser;
    details_.push_back("Started " + application.appName + ", which had no open window.");
  }
}

WindowPairs Relaunch::appeared(const std::vector<WindowInfo>& open, const std::set<std::string>& taken,
                               const RestoreOptions& options) {
  // With nothing waiting, the open windows are not even scanned.
  if (!waiting()) return {};
  std::vector<WindowInfo> fresh;
  for (const WindowInfo& window : open) {
    // Candidates are windows not already taken that belong to an application this relaunch
    // handles.
    if (!taken.contains(windowKey(window.id)) && applications_.contains(window.bundleID)) fresh.push_back(window);
  }
  WindowPairs result = pairWindows(scene_, fresh, options);
  std::set<std::string> paired;
  for (const auto& [id, key] : result.pairs) paired.insert(key);
  for (const WindowInfo& window : fresh) {
    // A window of a started application that no saved one took makes `giveUp` say it showed other
    // windows instead of none.
    if (!paired.contains(windowKey(window.id))) showed_.insert(window.bundleID);
  }
  std::erase_if(scene_.windows, [&](const SavedWindow& window) { return result.pairs.contains(window.id); });
  return result;
}

std::vector<std::string> Relaunch::endWait(const std::function<std::string(const SavedWindow&)>& say) {
  std::vector<std::string> sentences;
  for (const SavedWindow& window : scene_.windows) sentences.push_back(say(window));
  // Emptying `scene_` makes `waiting()` false, so later `appeared` calls return nothing.
  scene_.windows.clear();
  return sentences;
}

std::vector<std::string> Relaunch::giveUp(std::chrono::milliseconds waited) {
  return endWait([&](const SavedWindow& window) {
    // A window under another title is not taken for the saved one: that
    // would be a guess.
    if (showed_.contains(window.bundleID)) {
      // With `waited` at 10 000 ms this reads "within 10 seconds".
      return "Kadrel started " + window.appName + ", but within " + seconds(waited) + " it showed no window titled \"" +
             window.title + "\", only others, and Kadrel does not guess which is which.";
    }
    return "Kadrel started " + window.appName + ", but " + quoted(window) + " did not appear within " +
           seconds(waited) + ".";
  });
}

std::vector<std::string> Relaunch::interrupted() {
  return endWait(
      [](const SavedWindow& window) { return "The restore was interrupted before " + quoted(window) + " appeared."; });
}

}  // namespace kadrel::desktop
