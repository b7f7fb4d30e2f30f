// The desktop side of the browser bridge, driven against a real browser: it
// listens on the browser socket of a home folder, waits for the extension's
// "hello" through the host the browser starts, opens windows, tabs and tab
// groups with "restore", checks a "capture" against what it opened, focuses
// a window, saves the captured windows as a scene, then closes the
// connection and waits for the extension to come back through a new host.
//
//   chrome_bridge_demo --home <folder> --pages <folder> --base-url <url>
//                      [--time-limit <seconds>] [--hold]
//
// The program writes its test pages into --pages, which something else
// serves at --base-url (an http://127.0.0.1 address), and prints
// "start-url: <url>" once it listens: start the browser on that page, with
// the bridge installed into the same home. Each check prints "ok - <what>";
// the first that fails prints "not ok - <what>" and ends the program with
// status 1. With --hold the program keeps the last connection until the
// browser quits. Every wait is bounded by --time-limit (default 120 s).

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kadrel/Browser.hpp"
#include "kadrel/BrowserAssociation.hpp"
#include "kadrel/BrowserConnection.hpp"
#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/Date.hpp"
#include "kadrel/Display.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/Scene.hpp"
#include "kadrel/SceneStore.hpp"
#include "kadrel/Uuid.hpp"

namespace {

using namespace kadrel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long each kind of wait may take, at most; the run's time limit cuts
// them shorter. The browser needs a few seconds to start its worker; an
// answer must come before the request's own deadline.
constexpr auto helloWait = 60s;
constexpr auto answerWait = std::chrono::seconds(static_cast<int>(BrowserMessage::requestLifetime) + 2);
constexpr auto reconnectWait = 30s;

// A check that did not hold; the text says what was expected.
struct CheckFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void require(bool condition, const std::string& what) {
  if (!condition) throw CheckFailed(what);
}

void passed(std::string_view what) { std::cout << "ok - " << what << std::endl; }

// How long since `start`, for the report of a check: " (123 ms)".
std::string took(Clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return " (" + std::to_string(ms) + " ms)";
}

struct Options {
  std::filesystem::path home;
  std::filesystem::path pages;
  std::string baseURL;  // without a final "/"
  std::chrono::seconds timeLimit = 120s;
  bool hold = false;
};

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--home" && hasValue) {
      options.home = std::filesystem::absolute(argv[++i]);
    } else if (option == "--pages" && hasValue) {
      options.pages = argv[++i];
    } else if (option == "--base-url" && hasValue) {
      options.baseURL = argv[++i];
      while (options.baseURL.ends_with('/')) options.baseURL.pop_back();
    } else if (option == "--time-limit" && hasValue) {
      const long seconds = std::strtol(argv[++i], nullptr, 10);
      if (seconds <= 0) return std::nullopt;
      options.timeLimit = std::chrono::seconds(seconds);
    } else if (option == "--hold") {
      options.hold = true;
    } else {
      return std::nullopt;
    }
  }
  if (options.home.empty() || options.pages.empty() || !options.baseURL.starts_with("http://")) return std::nullopt;
  return options;
}

// ------------------------------------------------------------------ pages

struct Page {
  std::string_view file;
  std::string_view title;
};

constexpr Page startPage{"start.html", "Kadrel bridge – start"};
constexpr Page inboxPage{"inbox.html", "Inbox"};
constexpr Page notesPage{"notes.html", "Release notes"};
constexpr Page planPage{"plan.html", "Sprint plan"};
constexpr Page boardPage{"board.html", "Review board"};
constexpr Page searchPage{"search.html", "Search results"};
constexpr Page laterPage{"later.html", "Read later"};
constexpr Page allPages[] = {startPage, inboxPage, notesPage, planPage, boardPage, searchPage, laterPage};

void writePages(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (const Page& page : allPages) {
    std::ofstream out(folder / page.file, std::ios::binary | std::ios::trunc);
    out << "<!doctype html><meta charset=\"utf-8\"><title>" << page.title << "</title><h1>" << page.title << "</h1>\n";
    require(static_cast<bool>(out.flush()), "the test page " + std::string(page.file) + " can be written");
  }
}

// The start page's query keeps characters that browsers leave as typed but
// RFC 3986 refuses; the extension must report them percent-encoded.
constexpr std::string_view startQuery = "?from={kadrel|bridge}^1";
constexpr std::string_view startQueryEncoded = "?from=%7Bkadrel%7Cbridge%7D%5E1";

// ---------------------------------------------------------------- waiting

// Accepts the next host connection, or fails after `limit`.
LocalSocket::Descriptor acceptWithin(LocalSocket::Descriptor listener, Clock::time_point until,
                                     const std::string& what) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    require(left.count() > 0, what + " (no host connected in time)");
    pollfd ready{listener, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
    if (polled <= 0) continue;
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0) return fd;
    if (errno != EINTR && errno != ECONNABORTED) throw std::system_error(errno, std::generic_category(), "accept");
  }
}

// The process id of the host at the other end, where the system tells it.
std::optional<long> peerProcess(LocalSocket::Descriptor fd) {
#if defined(SO_PEERCRED)
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) return credentials.pid;
#endif
  (void)fd;
  return std::nullopt;
}

// Reads the next frame; nothing when the host closed the connection. Gives
// up at `until`: a guard thread shuts the connection down then, which ends
// the blocked read.
std::optional<std::vector<std::uint8_t>> readUntil(BrowserConnection& connection, Clock::time_point until,
                                                   const std::string& what) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool expired = false;
  std::thread guard([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_until(lock, until, [&] { return finished; })) {
      expired = true;
      connection.shutdown();
    }
  });
  const auto stopGuard = [&] {
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    done.notify_one();
    guard.join();
  };
  try {
    auto payload = connection.read();
    stopGuard();
    return payload;
  } catch (const BrowserProtocolError&) {
    stopGuard();
    require(!expired, what + " (nothing arrived in time)");
    return std::nullopt;
  }
}

// The next message from the browser, decoded and validated: the host has
// checked it already, but the application trusts nothing it reads.
BrowserMessage receive(BrowserConnection& connection, Clock::time_point until, const std::string& what) {
  const std::optional<std::vector<std::uint8_t>> payload = readUntil(connection, until, what);
  require(payload.has_value(), what + " (the host closed the connection)");
  const std::string_view json(reinterpret_cast<const char*>(payload->data()), payload->size());
  BrowserMessage message;
  try {
    message = fromJson<BrowserMessage>(json);
  } catch (const JsonError& error) {
    throw CheckFailed(what + " (the message does not decode: " + error.what() + ")");
  }
  try {
    message.validateFromBrowser();
  } catch (const BrowserProtocolError&) {
    throw CheckFailed(what + " (the message fails validation: " + std::string(json) + ")");
  }
  return message;
}

// ------------------------------------------------------------- the bridge

class Deadline {
 public:
  explicit Deadline(std::chrono::seconds limit) : end_(Clock::now() + limit) {}
  Clock::time_point within(Clock::duration wait) const { return std::min(end_, Clock::now() + wait); }
  Clock::duration left() const { return end_ - Clock::now(); }

 private:
  Clock::time_point end_;
};

// One host connection: the hello that opened it and the requests sent on it.
class Bridge {
 public:
  Bridge(LocalSocket::Descriptor fd, const Deadline& deadline)
      : connection_(std::make_shared<BrowserConnection>(fd)), host_(peerProcess(fd)), deadline_(deadline) {
    hello_ = receive(*connection_, deadline_.within(helloWait), "the extension says hello");
    require(hello_.type == BrowserMessageType::hello, "the first message is a hello, not a " + hello_.type);
  }

  const std::string& profileID() const { return *hello_.profileID; }
  std::optional<long> host() const { return host_; }
  BrowserConnection& connection() { return *connection_; }

  // Sends a request and returns its response, which must carry no error.
  BrowserMessage ask(std::string_view command, std::optional<std::vector<BrowserWindowSnapshot>> windows = {},
                     std::optional<std::string> focusToken = {}) {
    const BrowserMessage request = BrowserMessage::request(
        std::string(BrowserMessageType::request), Uuid::random().text(), profileID(), std::string(command),
        std::move(windows), std::move(focusToken), std::nullopt, std::nullopt, std::nullopt);
    connection_->write(asBytes(toJson(request)));
    const std::string what = "the extension answers \"" + std::string(command) + "\"";
    const BrowserMessage answer = receive(*connection_, deadline_.within(answerWait), what);
    require(answer.type == BrowserMessageType::response && answer.id == request.id,
            what + " (a " + answer.type + " for another request came)");
    require(!answer.error.has_value(), what + " without an error (it reported: " + answer.error.value_or("") + ")");
    return answer;
  }

 private:
  std::shared_ptr<BrowserConnection> connection_;
  std::optional<long> host_;
  const Deadline& deadline_;
  BrowserMessage hello_;
};

// ------------------------------------------------------------ the windows

std::string token() { return Uuid::random().text(); }

BrowserTab tab(const std::string& base, const Page& page, std::string_view query = {}, bool pinned = false,
               std::optional<std::string> group = std::nullopt) {
  return {token(), base + "/" + std::string(page.file) + std::string(query), pinned, std::move(group)};
}

// The windows the demo opens: a pinned tab, a group, an address whose query
// was percent-encoded, a collapsed group beside the selected tab.
std::vector<BrowserWindowSnapshot> plannedWindows(const std::string& profileID, const std::string& base) {
  const BrowserGroup reading{token(), "Reading", std::string(BrowserGroupColor::blue), false};
  const BrowserGroup later{token(), "Later", std::string(BrowserGroupColor::orange), true};
  BrowserWindowSnapshot work{
      profileID,
      token(),
      std::string(boardPage.title),
      Rect{40, 40, 900, 640},
      {tab(base, inboxPage, {}, true), tab(base, notesPage, "#changes", false, reading.token),
       tab(base, planPage, "?week=%7B12%7C13%7D%5Edraft", false, reading.token), tab(base, boardPage)},
      {reading},
      3,
      false};
  BrowserWindowSnapshot research{
      profileID,
      token(),
      std::string(searchPage.title),
      Rect{980, 100, 800, 600},
      {tab(base, searchPage, "?q=kadrel+bridge"), tab(base, laterPage, {}, false, later.token)},
      {later},
      0,
      true};
  return {work, research};
}

const BrowserWindowSnapshot* find(const std::vector<BrowserWindowSnapshot>& windows, const std::string& token) {
  const auto found = std::ranges::find(windows, token, &BrowserWindowSnapshot::token);
  return found == windows.end() ? nullptr : &*found;
}

std::string frameText(const Rect& frame) {
  std::ostringstream out;
  out << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
  return out.str();
}

std::string describe(const BrowserTabView view) {
  const BrowserTab tab = view.owned();
  return tab.url + (tab.pinned ? " (pinned)" : "") + (tab.group ? " (in group " + *tab.group + ")" : "");
}

// What differs between the window the demo opened and the one captured; an
// empty text when they agree in everything the browser keeps.
std::string difference(const BrowserWindowSnapshot& planned, const BrowserWindowSnapshot& captured) {
  std::ostringstream out;
  if (captured.tabs.size() != planned.tabs.size()) {
    out << "has " << captured.tabs.size() << " tabs, not " << planned.tabs.size();
    return out.str();
  }
  for (std::size_t i = 0; i < planned.tabs.size(); ++i) {
    if (captured.tabs[i] != planned.tabs[i]) {
      out << "tab " << i << " is " << describe(captured.tabs[i]) << ", not " << describe(planned.tabs[i]);
      return out.str();
    }
  }
  if (captured.groups != planned.groups) return "its groups differ";
  if (captured.selectedIndex != planned.selectedIndex) {
    out << "selects tab " << captured.selectedIndex << ", not " << planned.selectedIndex;
    return out.str();
  }
  if (captured.frame != planned.frame) {
    return "lies at " + frameText(captured.frame) + ", not " + frameText(planned.frame);
  }
  if (captured.title != planned.title) return "is titled \"" + captured.title + "\", not \"" + planned.title + "\"";
  return {};
}

void print(const std::vector<BrowserWindowSnapshot>& windows) {
  for (const BrowserWindowSnapshot& window : windows) {
    std::cout << "  window " << window.token << " \"" << window.title << "\" at " << frameText(window.frame)
              << (window.focusTimestamp ? "" : ", never focused") << "\n";
    for (std::size_t i = 0; i < window.tabs.size(); ++i) {
      const BrowserTabView tab = window.tabs[i];
      std::cout << "    " << (static_cast<std::int64_t>(i) == window.selectedIndex ? "* " : "  ") << tab.url;
      if (tab.pinned) std::cout << "  [pinned]";
      if (tab.group) {
        const auto group = std::ranges::find(window.groups, *tab.group, &BrowserGroup::token);
        std::cout << "  [group \"" << group->title << "\", " << group->color << (group->collapsed ? ", collapsed" : "")
                  << "]";
      }
      std::cout << "\n";
    }
  }
}

// -------------------------------------------------------------- the scene

constexpr std::string_view chromeBundleID = "com.google.Chrome";
const Display screen{"headless-1", "Headless screen", Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}};

// One of the browser's windows as the desktop sees it through the window
// server: application, title and frame. Without a window server in between
// (the browser runs headless), the title is the selected page's title with
// the suffix the browser adds, and the frame is the one the window was
// opened with; the start window's frame is the captured one.
SavedWindow desktopWindow(const BrowserWindowSnapshot& window) {
  const std::string title = window.title + " - Google Chrome";
  return SavedWindow(Uuid::random(), std::string(chromeBundleID), "Google Chrome", std::nullopt, title, screen.id,
                     window.frame);
}

// The scene of the browser windows: each desktop window keeps the snapshot
// the association pairs it with by title and frame. `tokens` (one per desktop
// window) are the browser windows the pairing must find.
Scene sceneOf(std::vector<SavedWindow> windows, const std::vector<std::string>& tokens,
              const std::vector<BrowserWindowSnapshot>& snapshots) {
  const std::map<Uuid, BrowserWindowSnapshot> pairs = BrowserAssociation::match(windows, snapshots);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto pair = pairs.find(windows[i].id);
    require(pair != pairs.end(), "the desktop window \"" + windows[i].title + "\" is paired with a browser window");
    require(pair->second.token == tokens[i],
            "the desktop window \"" + windows[i].title + "\" is paired with the browser window it shows");
    windows[i].browser = pair->second;
  }
  return Scene{Uuid::random(),     "Browser bridge demo", Date::now(), {screen},
               std::move(windows), std::nullopt,          std::nullopt};
}

void print(const Scene& scene) {
  std::cout << "scene \"" << scene.name << "\" " << scene.id.text() << " on display " << screen.id << ":\n";
  for (const SavedWindow& window : scene.windows) {
    std::cout << "  " << window.appName << " window \"" << window.title << "\" at " << frameText(window.frame);
    if (window.browser) {
      std::cout << ": " << window.browser->tabs.size() << " tabs, " << window.browser->groups.size() << " groups"
                << (window.browser->preferredFocus ? ", focused last" : "");
    }
    std::cout << "\n";
  }
}

// ------------------------------------------------------------------- run

int run(const Options& options) {
  const Deadline deadline(options.timeLimit);
  ::setenv("HOME", options.home.c_str(), 1);
  writePages(options.pages);

  const LocalSocket::Descriptor listener = LocalSocket::listenForBrowser();
  std::cout << "listening: " << LocalSocket::path() << "\n"
            << "start-url: " << options.baseURL << "/" << startPage.file << startQuery << std::endl;

  auto since = Clock::now();
  Bridge bridge(acceptWithin(listener, deadline.within(helloWait), "a host connects"), deadline);
  passed("the browser started the host, which connected and relayed the extension's hello (profile " +
         bridge.profileID() + ")" + took(since));

  // Open the windows.
  const std::vector<BrowserWindowSnapshot> planned = plannedWindows(bridge.profileID(), options.baseURL);
  since = Clock::now();
  const BrowserMessage restored = bridge.ask(BrowserCommand::restore, planned);
  require(restored.results && restored.results->size() == planned.size(), "restore reports one result per window");
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const BrowserWindowResult& result = (*restored.results)[i];
    require(result.ok && result.token == planned[i].token,
            "restore opens window " + planned[i].token + " (" + result.reason.value_or("no reason given") + ")");
    require(result.snapshot.has_value(), "restore reports the state of window " + planned[i].token);
  }
  passed("restore opened " + std::to_string(planned.size()) + " windows with a pinned tab and two tab groups" +
         took(since));

  // Capture everything and compare with what was opened.
  since = Clock::now();
  const BrowserMessage captured = bridge.ask(BrowserCommand::capture);
  const std::string captureTime = took(since);
  const std::vector<BrowserWindowSnapshot>& windows = captured.windows.value_or(std::vector<BrowserWindowSnapshot>{});
  std::cout << "captured " << windows.size() << " windows of profile " << bridge.profileID() << ":\n";
  print(windows);
  require(windows.size() == planned.size() + 1, "capture reports the start window and the opened ones");
  for (const BrowserWindowSnapshot& window : planned) {
    const BrowserWindowSnapshot* match = find(windows, window.token);
    require(match != nullptr, "capture reports window " + window.token + " under the token it was opened with");
    const std::string differs = difference(window, *match);
    require(differs.empty(), "captured window " + window.token + " matches what was opened, but it " + differs);
  }
  const auto start = std::ranges::find_if(windows, [&](const auto& w) { return find(planned, w.token) == nullptr; });
  const std::string startURL = options.baseURL + "/" + std::string(startPage.file) + std::string(startQueryEncoded);
  require(start != windows.end(), "capture reports the start window");
  require(start->tabs.size() == 1 && start->tabs[0].url == startURL,
          "the start window's tab is reported as " + startURL + " (it is " + std::string(start->tabs[0].url) + ")");
  passed("capture passes validation and matches the opened windows: tokens, frames, titles, tabs, groups, selection" +
         captureTime);
  passed("the start page's address is reported percent-encoded: " + startURL);

  // Focus the window that restore did not focus.
  const BrowserWindowSnapshot& target = planned.front();
  since = Clock::now();
  const BrowserMessage focused = bridge.ask(BrowserCommand::focus, std::nullopt, target.token);
  require(focused.results && focused.results->size() == 1, "focus reports one result");
  const BrowserWindowResult& outcome = focused.results->front();
  require(outcome.ok && outcome.token == target.token,
          "focus succeeds for window " + target.token + " (" + outcome.reason.value_or("no reason given") + ")");
  require(outcome.snapshot && outcome.snapshot->token == target.token && outcome.snapshot->focusTimestamp,
          "focus reports the focused window's state with its focus time");
  passed("focus brought window " + target.token + " forward" + took(since));

  // Save the browser windows as a scene, as the desktop application does.
  std::vector<SavedWindow> desktop;
  std::vector<std::string> tokens;
  for (const BrowserWindowSnapshot* window : {&planned[0], &planned[1], &*start}) {
    desktop.push_back(desktopWindow(*window));
    tokens.push_back(window->token);
  }
  const BrowserMessage current = bridge.ask(BrowserCommand::capture);
  const Scene scene =
      sceneOf(std::move(desktop), tokens, current.windows.value_or(std::vector<BrowserWindowSnapshot>{}));
  // HOME is the demo home by now, so this is its Kadrel folder.
  const SceneStore store(LocalSocket::directory() / "Scenes");
  store.save({scene});
  const SceneStore::LoadResult loaded = store.load();
  require(!loaded.recovered && loaded.scenes == std::vector<Scene>{scene}, "the saved scene reads back unchanged");
  print(scene);
  std::cout << "scene file: " << (store.directory() / SceneStore::primaryFilename).string() << std::endl;
  passed("the browser windows were saved as a scene, which reads back unchanged");

  // Close the connection: the host ends, the extension connects again.
  const std::optional<long> firstHost = bridge.host();
  since = Clock::now();
  bridge.connection().finish();
  Bridge again(acceptWithin(listener, deadline.within(reconnectWait), "a new host connects after the first ended"),
               deadline);
  require(again.profileID() == bridge.profileID(), "the new host's hello carries the same profile id");
  require(!firstHost || !again.host() || *firstHost != *again.host(), "the new connection comes from a new host");
  passed("after the application closed the connection, the extension connected again through a new host" + took(since));
  if (firstHost && again.host()) std::cout << "hosts: " << *firstHost << " " << *again.host() << std::endl;

  if (options.hold) {
    std::cout << "holding the connection until the browser quits" << std::endl;
    require(!readUntil(again.connection(), deadline.within(deadline.left()), "the browser quits"),
            "the host stays silent until the browser quits");
    passed("the host ended when the browser quit");
  }
  again.connection().finish();
  ::close(listener);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) {
    std::cerr << "usage: chrome_bridge_demo --home <folder> --pages <folder> --base-url <http://127.0.0.1:port>"
                 " [--time-limit <seconds>] [--hold]\n";
    return 2;
  }
  try {
    return run(*options);
  } catch (const CheckFailed& failure) {
    std::cout << "not ok - " << failure.what() << std::endl;
  } catch (const std::exception& error) {
    std::cout << "not ok - the run ended with an error: " << error.what() << std::endl;
  }
  return 1;
}
