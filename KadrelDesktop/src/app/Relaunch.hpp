#pragma once
// One restore's starting of the applications a scene needs: each application
// with saved windows and no open window is started once, from what the scene
// recorded (its desktop entry or its command line), and the windows it opens
// are paired with the saved ones as they appear, so that each is placed
// without waiting for the slowest. A saved browser window with tabs is the
// browser's to reopen (BrowserTabs): its browser is started here, and the
// window is not waited for.
//
// Accounting: a window whose application could not be started, or that did
// not appear in time, has failed, with a sentence saying which. Programs it
// started are left running whatever happens.
//
// Threading: the main executor only.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <kadrel/Scene.hpp>
#include <kadrel/Uuid.hpp>

#include "app/Launcher.hpp"
#include "app/RestoreOptions.hpp"
#include "app/WindowPairing.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

class Relaunch {
 public:
  // What `scene` needs started, given `pairs` (saved id to window key, the
  // windows already found) and the windows `open` now.
  Relaunch(const Scene& scene, const std::map<Uuid, std::string>& pairs, const std::vector<WindowInfo>& open);
  // Nothing to start.
  Relaunch() = default;

  // Starts each application once. A window of one that cannot be started
  // fails at once.
  void start(Launcher& launcher);

  // Whether a browser was started for saved browser windows.
  bool startedBrowser() const { return startedBrowser_; }
  // Whether saved windows still wait for their application's windows.
  bool waiting() const { return !scene_.windows.empty(); }
  // The saved windows that wait.
  std::set<Uuid> waitingWindows() const;

  // Pairs waiting windows with windows of their application opened since
  // the start (none of `taken`, the keys already paired); those paired wait
  // no longer.
  WindowPairs appeared(const std::vector<WindowInfo>& open, const std::set<std::string>& taken,
                       const RestoreOptions& options);

  // Ends the wait after `waited`: every window still waiting has failed;
  // answers a sentence for each.
  std::vector<std::string> giveUp(std::chrono::milliseconds waited);
  // Ends the wait because the restore stopped; the same.
  std::vector<std::string> interrupted();

  // Saved id to why it failed, for the windows of applications that could
  // not be started.
  const std::map<Uuid, std::string>& failures() const { return failures_; }
  // Sentences for people: what was started.
  const std::vector<std::string>& details() const { return details_; }
  // How many applications were started.
  int started() const { return started_; }

 private:
  struct Application {
    std::string appName;
    std::optional<WindowLaunch> launch;  // the first of its windows' that is valid
    std::vector<Uuid> windows;           // its saved windows without a partner
    bool browser = false;                // its windows with tabs are the browser's to reopen
  };

  // The windows still waiting, each with a sentence made by `say`.
  std::vector<std::string> endWait(const std::function<std::string(const SavedWindow&)>& say);

  Scene scene_;  // the windows still waiting (in the scene's order), as a scene to pair
  std::map<std::string, Application> applications_;  // by bundle id
  // The applications started that showed a window no saved one took.
  std::set<std::string> showed_;
  std::map<Uuid, std::string> failures_;
  std::vector<std::string> details_;
  bool startedBrowser_ = false;
  int started_ = 0;
};

}  // namespace kadrel::desktop
