/*
 * Records and restores the browser side of a scene through the hub. capture asks profiles for
 * their windows, attach pairs those snapshots with a scene's saved windows, and reopen finds or
 * reopens the saved browser windows that a restore left unpaired. reopen keeps its in-flight
 * restore exchanges and their cancellation id in members. interrupt, called while reopen is
 * suspended, uses them to cancel the browsers' work, abandon the waits and wake the wait for
 * desktop windows through the change signal.
 */
#include "app/BrowserTabs.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/BrowserWindows.hpp"
#include "app/LiveDesktop.hpp"

namespace kadrel::desktop {
namespace {

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Two snapshots are the same browser window only when both profile id and token agree, so a token
// is compared only within its own profile.
bool sameWindow(const BrowserWindowSnapshot& a, const BrowserWindowSnapshot& b) {
  return a.profileID == b.profileID && a.token == b.token;
}

// Each request gets a fresh random id, which is what the hub's exchange matches the response
// against.
BrowserMessage request(const std::string& profile, std::string_view command,
                       std::optional<std::vector<BrowserWindowSnapshot>> windows = std::nullopt,
                       std::optional<std::string> cancellation = std::nullopt) {
  return BrowserMessage::request(std::string(BrowserMessageType::request), Uuid::random().text(), profile,
                                 std::string(command), std::move(windows), std::nullopt, std::nullopt, false,
                                 std::move(cancellation));
}

std::string quoted(const SavedWindow& window) { return "\"" + window.title + "\""; }

// `text` ending as a sentence does.
std::string sentence(std::string text) {
  // For example, "…: Tab crashed" becomes "…: Tab crashed.", while a reason that already ends in
  // '.' is left as it is.
  if (!text.ends_with('.')) text += '.';
  return text;
}

}  // namespace

asio::awaitable<BrowserTabs::Capture> BrowserTabs::capture() { co_return co_await capture(hub_.profiles()); }

asio::awaitable<BrowserTabs::Capture> BrowserTabs::capture(const std::vector<std::string>& profiles) {
  // Every profile is asked before any answer is awaited, so the waits overlap.
  std::vector<std::shared_ptr<BrowserHub::Exchange>> exchanges;
  for (const std::string& profile : profiles) {
    exchanges.push_back(hub_.send(profile, request(profile, BrowserCommand::capture), limits_.capture));
  }
  Capture capture;
  for (const std::shared_ptr<BrowserHub::Exchange>& exchange : exchanges) {
    std::optional<BrowserMessage> answer = co_await exchange->answer();
    // An answer without a windows list counts as silence, so attach keeps the saved state of that
    // profile's windows rather than clearing it.
    if (!answer || !answer->windows) {
      capture.silent.push_back(exchange->profile());
      continue;
    }
    capture.answered.push_back(exchange->profile());
    for (BrowserWindowSnapshot& window : *answer->windows) capture.windows.push_back(std::move(window));
  }
  co_return capture;
}

std::vector<std::string> BrowserTabs::attach(Scene& scene, const Capture& capture) {
  const std::map<Uuid, BrowserWindowSnapshot> paired = associate(scene.windows, capture.windows);
  for (SavedWindow& window : scene.windows) {
    if (const auto found = paired.find(window.id); found != paired.end()) {
      window.browser = found->second;
    } else if (window.browser && !contains(capture.answered, window.browser->profileID)) {
      // Its browser did not say what the window holds now; what was saved
      // stays rather than being lost.
    } else {
      // Reached when the window never had browser state, or when its profile answered but reported
      // nothing that pairs with it, so that stale snapshot is dropped.
      window.browser.reset();
    }
  }
  std::vector<std::string> notes;
  if (!capture.silent.empty()) {
    // One silent profile gets the singular wording; with three, the plural sentence starts with
    // "3".
    notes.push_back(capture.silent.size() == 1
                        ? "A browser did not report its tabs in time, so its windows were saved without new tabs; "
                          "record the scene again once the browser answers."
                        : std::to_string(capture.silent.size()) +
                              " browser profiles did not report their tabs in time, so their windows were saved "
                              "without new tabs; record the scene again once the browsers answer.");
  }
  return notes;
}

asio::awaitable<BrowserTabs::Reopening> BrowserTabs::reopen(const Scene& scene,
                                                            const std::map<Uuid, std::string>& pairs, Uuid operation) {
  Reopening result;
  std::vector<const SavedWindow*> missing;
  for (const SavedWindow& window : scene.windows) {
    // A window counts as missing only if it has saved browser state and the desktop pairing gave
    // it no partner.
    if (window.browser && !pairs.contains(window.id)) missing.push_back(&window);
  }
  if (missing.empty()) co_return result;
  const std::vector<std::string> profiles = hub_.profiles();
  // With nothing connected no profile can be asked, so every missing window is reported in a
  // single detail and none gets a failure entry.
  if (profiles.empty()) {
    result.details.push_back(std::to_string(missing.size()) +
                             " browser windows were not reopened, as no browser with the Kadrel extension is "
                             "connected; start the browser, then restore the scene again.");
    co_return result;
  }
  // The flag is cleared per reopening so that an earlier interrupt does not end this one;
  // interrupt sets it again while this coroutine waits.
  interrupted_ = false;

  std::vector<std::uint32_t> taken;
  {
    // Handles of windows the restore already paired are kept out of every later association, so no
    // open window is claimed twice.
    const std::vector<WindowInfo> open = windows_.windows();
    for (const auto& [id, key] : pairs) {
      if (const WindowInfo* window = findWindow(open, key)) taken.push_back(window->id);
    }
  }
  // A window still open under another title: the extension reports it with
  // the token it was saved with.
  const Capture live = co_await capture(profiles);
  // Only live snapshots whose profile and token equal a missing window's saved ones are kept, so
  // the association cannot hand an open window to a different saved window.
  std::vector<BrowserWindowSnapshot> known;
  for (const SavedWindow* window : missing) {
    for (const BrowserWindowSnapshot& snapshot : live.windows) {
      if (sameWindow(snapshot, *window->browser)) known.push_back(snapshot);
    }
  }
  const auto savedOf = [&](const BrowserWindowSnapshot& snapshot) -> const SavedWindow* {
    for (const SavedWindow* window : missing) {
      if (sameWindow(snapshot, *window->browser)) return window;
    }
    return nullptr;
  };
  // The window list is read again after the capture's wait, so windows that appeared meanwhile
  // count. Each paired handle is taken so that the later search for reopened windows skips it.
  for (const auto& [handle, snapshot] : associateOpen(windows_.windows(), taken, known)) {
    if (const SavedWindow* saved = savedOf(snapshot)) {
      result.pairs.emplace(saved->id, windowKey(handle));
      taken.push_back(handle);
    }
  }

  // The others are reopened by their own profile, or by the only one there is.
  std::map<std::string, std::vector<const SavedWindow*>> byProfile;
  for (const SavedWindow* window : missing) {
    if (result.pairs.contains(window->id)) continue;
    // With profiles A and B connected, a window saved from C gets a detail and is skipped; with
    // only A connected, A reopens it.
    if (contains(profiles, window->browser->profileID)) {
      byProfile[window->browser->profileID].push_back(window);
    } else if (profiles.size() == 1) {
      byProfile[profiles.front()].push_back(window);
    } else {
      result.details.push_back(quoted(*window) +
                               " was not reopened: the browser profile it was saved from is not connected, and "
                               "Kadrel does not guess which of the connected ones should open it.");
    }
  }
  // The operation's id goes with every restore request, so the cancel that interrupt posts names
  // the same operation.
  cancellation_ = operation.text();
  std::vector<std::pair<std::shared_ptr<BrowserHub::Exchange>, std::vector<const SavedWindow*>>> sent;
  for (const auto& [profile, windows] : byProfile) {
    std::vector<BrowserWindowSnapshot> snapshots;
    for (const SavedWindow* window : windows) snapshots.push_back(*window->browser);
    // Each exchange stays in reopening_ while its answer is awaited, so interrupt can cancel and
    // abandon it.
    reopening_.push_back(hub_.send(
        profile, request(profile, BrowserCommand::restore, std::move(snapshots), cancellation_), limits_.reopen));
    sent.emplace_back(reopening_.back(), windows);
  }

  struct Expected {
    const SavedWindow* saved;
    BrowserWindowSnapshot snapshot;  // as the browser reported it last
    bool found = false;
  };
  std::vector<Expected> expected;
  for (const auto& [exchange, windows] : sent) {
    // Answers are awaited one profile at a time, but every request went out before the first
    // await.
    const std::optional<BrowserMessage> answer = co_await exchange->answer();
    for (const SavedWindow* window : windows) {
      // No answer means a timeout, a closed connection, a stopped hub, or an abandon by interrupt;
      // interrupted_ tells the last case apart for the message.
      if (!answer) {
        result.failures.emplace(window->id,
                                interrupted_
                                    ? "The restore was interrupted before the browser reopened " + quoted(*window) + "."
                                    : "The browser did not reopen " + quoted(*window) + " in time.");
        continue;
      }
      const std::vector<BrowserWindowResult> results = answer->results.value_or(std::vector<BrowserWindowResult>{});
      const auto outcome = std::find_if(results.begin(), results.end(), [&](const BrowserWindowResult& r) {
        return r.token == window->browser->token;
      });
      if (outcome == results.end() || !outcome->ok) {
        // A window the answer gives no result for is explained by the message's own error, if
        // there is one; a failed result is explained by its own reason.
        const std::optional<std::string> reason = outcome == results.end() ? answer->error : outcome->reason;
        result.failures.emplace(
            window->id, sentence("The browser could not reopen " + quoted(*window) + (reason ? ": " + *reason : "")));
        continue;
      }
      if (outcome->reason) result.details.push_back(sentence(quoted(*window) + ": " + *outcome->reason));
      // The desktop search matches on the snapshot the browser reports for the reopened window
      // when it gives one, and otherwise on the saved snapshot.
      expected.push_back(Expected{window, outcome->snapshot.value_or(*window->browser)});
    }
  }
  // All answers are in, so from here on interrupt cancels nothing and only wakes the wait for
  // desktop windows.
  reopening_.clear();

  // The windows the browser opened, once they are on the desktop.
  std::function<bool()> found = [&] {
    // Runs on each wake of the change signal. Only the snapshots still unfound are associated
    // against the current windows, and each match is marked found, records its key, takes its
    // handle and counts as reopened.
    std::vector<BrowserWindowSnapshot> looking;
    for (const Expected& e : expected) {
      if (!e.found) looking.push_back(e.snapshot);
    }
    if (looking.empty()) return true;
    for (const auto& [handle, snapshot] : associateOpen(windows_.windows(), taken, looking)) {
      for (Expected& e : expected) {
        if (e.found || !sameWindow(e.snapshot, snapshot)) continue;
        e.found = true;
        result.pairs.emplace(e.saved->id, windowKey(handle));
        taken.push_back(handle);
        ++result.reopened;
      }
    }
    return std::all_of(expected.begin(), expected.end(), [](const Expected& e) { return e.found; });
  };
  // The appear limit starts once all answers are in, not at the first request.
  const auto until = std::chrono::steady_clock::now() + limits_.appear;
  while (!expected.empty() && !interrupted_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) break;
    // Each wait lasts at most 1.5 s, so with the default 8 s the snapshots are refreshed several
    // times while titles settle. A true result means every expected window was found.
    if (co_await changes_.until(found, std::min(left, std::chrono::milliseconds(1500)))) break;
    // A title still changing as its page loads: what the browser says now.
    std::vector<std::string> asked;
    for (const Expected& e : expected) {
      // Only profiles that still have windows unfound are asked, and each only once.
      if (!e.found && !contains(asked, e.snapshot.profileID)) asked.push_back(e.snapshot.profileID);
    }
    const Capture fresh = co_await capture(asked);
    for (Expected& e : expected) {
      for (const BrowserWindowSnapshot& snapshot : fresh.windows) {
        // The fresh snapshot carries the window's current title, so the next check matches against
        // what the window shows now.
        if (!e.found && sameWindow(snapshot, e.snapshot)) e.snapshot = snapshot;
      }
    }
  }
  for (const Expected& e : expected) {
    // Reached at the deadline or on an interrupt, which ends the loop at once; each window still
    // unfound becomes a failure.
    if (!e.found) {
      result.failures.emplace(e.saved->id, "The browser reopened " + quoted(*e.saved) +
                                               ", but its window did not appear on the desktop in time.");
    }
  }
  co_return result;
}

// Each in-flight restore gets a cancel carrying the same cancellation id, and its wait is
// abandoned so reopen's answer() returns nothing. notify then wakes a pending until, so the loop
// sees interrupted_ and stops.
void BrowserTabs::interrupt() {
  interrupted_ = true;
  for (const std::shared_ptr<BrowserHub::Exchange>& exchange : reopening_) {
    BrowserMessage cancel = request(exchange->profile(), BrowserCommand::cancel, std::nullopt, cancellation_);
    hub_.post(exchange->profile(), std::move(cancel));
    exchange->abandon();
  }
  reopening_.clear();
  changes_.notify();
}

}  // namespace kadrel::desktop
