#pragma once
// What a scene keeps of the browser: at a recording, each browser window's
// tabs and groups as the extension reports them; at a restore, the saved
// browser windows that are no longer open, reopened by the extension with
// their tabs and then found among the desktop's windows.
//
// Windows and snapshots are paired by the browser association (title and
// frame, never a guess) or, for a window the extension reopened or still
// knows, by the token it reports for it. Every exchange with a browser is
// bounded: a profile that does not answer leaves its windows as they were,
// and says so.
//
// Runs on the main executor; waits hand the loop over.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <kadrel/Browser.hpp>
#include <kadrel/Scene.hpp>
#include <kadrel/Uuid.hpp>

#include "app/BrowserHub.hpp"
#include "app/ChangeSignal.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

class BrowserTabs {
 public:
  // How long each step may take.
  struct Limits {
    std::chrono::milliseconds capture{3000};  // a profile reports its windows
    std::chrono::milliseconds reopen{20000};  // a profile reopens windows (their tabs load meanwhile)
    std::chrono::milliseconds appear{8000};   // reopened windows show on the desktop afterwards
  };

  BrowserTabs(BrowserHub& hub, WindowSystem& windows, ChangeSignal& changes)
      : hub_(hub), windows_(windows), changes_(changes) {}

  // For tests, which cannot wait seconds for a silent browser.
  void setLimits(Limits limits) { limits_ = limits; }

  // The browser windows of every connected profile.
  struct Capture {
    std::vector<BrowserWindowSnapshot> windows;
    std::vector<std::string> answered;  // the profiles that reported their windows
    std::vector<std::string> silent;    // connected profiles that did not answer in time
  };
  asio::awaitable<Capture> capture();

  // Gives each browser window of `scene` the snapshot it pairs with. A window
  // that pairs with none has no browser state, except that one whose saved
  // state belongs to a profile that did not answer (or is not connected)
  // keeps it. Gives a sentence for people when a profile stayed silent.
  static std::vector<std::string> attach(Scene& scene, const Capture& capture);

  // The saved browser windows that `pairs` (saved id to window key, as
  // pairWindows gives them) leaves without a partner, found again: open windows
  // by the token the extension reports for them, the others reopened by
  // the extension and waited for.
  struct Reopening {
    std::map<Uuid, std::string> pairs;     // saved id to window key, for the windows found
    std::map<Uuid, std::string> failures;  // saved id to what went wrong, for windows asked for but not found
    std::vector<std::string> details;      // what people should know about the rest
    std::int64_t reopened = 0;             // windows the extension opened anew
  };
  asio::awaitable<Reopening> reopen(const Scene& scene, const std::map<Uuid, std::string>& pairs, Uuid operation);

  // Ends a reopening in progress: the browser is told to cancel, and the
  // wait ends at once.
  void interrupt();

 private:
  // Asks `profiles` for their windows.
  asio::awaitable<Capture> capture(const std::vector<std::string>& profiles);

  BrowserHub& hub_;
  WindowSystem& windows_;
  ChangeSignal& changes_;
  Limits limits_;
  // The restore requests in flight and the cancellation id they carry.
  std::vector<std::shared_ptr<BrowserHub::Exchange>> reopening_;
  std::string cancellation_;
  bool interrupted_ = false;
};

}  // namespace kadrel::desktop
