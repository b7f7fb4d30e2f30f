// The desktop side of a browser capture: listens on the browser socket,
// accepts the host that Google Chrome starts, waits for the extension's
// "hello", asks it to "capture" its windows, checks the answer as the
// application must, and pairs the reported windows with the desktop's Google
// Chrome windows. Prints the pairs.
//
//   browser_capture [--timeout SECONDS] [--scene FILE] [--scripted-browser HOST]
//
// --timeout           give up after this many seconds (default 30)
// --scene FILE        a scene (JSON) whose windows stand for the desktop's
//                     windows as the accessibility interface reports them;
//                     without it, each reported window is taken to be a Google
//                     Chrome window titled "<title> - Google Chrome" at the
//                     frame the browser reported
// --scripted-browser  for machines without Google Chrome: runs in a temporary
//                     home, starts the host at HOST the way the browser does
//                     and plays a browser with two windows on its standard
//                     input and output
//
// examples/browser_capture_scene.json holds the scripted browser's windows as
// the desktop would see them (the titles the browser shows, frames a few
// points off), beside a Safari window and a look-alike that must not pair.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ScriptedHost.hpp"
#include "kadrel/Browser.hpp"
#include "kadrel/BrowserAssociation.hpp"
#include "kadrel/BrowserConnection.hpp"
#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/BuildSettings.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/Scene.hpp"
#include "kadrel/Uuid.hpp"

namespace {

using namespace kadrel;
using Clock = std::chrono::steady_clock;

struct Options {
  double timeout = 30;
  std::optional<std::string> scene;
  std::optional<std::string> scriptedBrowser;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (flag == "--timeout") {
      char* end = nullptr;
      options.timeout = std::strtod(value.c_str(), &end);
      if (*end != '\0' || !(options.timeout > 0)) return std::nullopt;
    } else if (flag == "--scene") {
      options.scene = value;
    } else if (flag == "--scripted-browser") {
      options.scriptedBrowser = value;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

std::string text(const std::vector<std::uint8_t>& payload) { return {payload.begin(), payload.end()}; }

// Shuts the connection down when the time is up, which ends a blocked read.
class Deadline {
 public:
  Deadline(Clock::time_point end, std::shared_ptr<BrowserConnection> connection)
      : thread_([this, end, connection] {
          std::unique_lock lock(mutex_);
          if (!changed_.wait_until(lock, end, [this] { return done_; })) connection->shutdown();
        }) {}
  ~Deadline() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

// The next message from the browser that passes validation and satisfies
// `wanted`; others are reported and skipped.
template <class Wanted>
BrowserMessage receive(BrowserConnection& connection, Wanted wanted) {
  for (;;) {
    const std::string payload = text(connection.read());
    try {
      BrowserMessage message = fromJson<BrowserMessage>(payload);
      message.validateFromBrowser();
      if (wanted(message)) return message;
      std::cout << "skipped a \"" << message.type << "\" message\n";
    } catch (const std::exception& error) {
      std::cout << "refused a message (" << error.what() << ")\n";
    }
  }
}

// A browser with two windows, answering one capture request through the
// host's standard input and output.
void playBrowser(examples::ScriptedHost& host) {
  const std::string profile = Uuid::random().text();
  const std::string hello = R"({"version":1,"type":"hello","profileID":")" + profile + R"("})";
  LocalSocket::write(host.toHost(), asBytes(hello));
  const BrowserMessage request =
      fromJson<BrowserMessage>(text(LocalSocket::read(host.fromHost(), NativeFrame::maximum, 10.0)));

  const std::string group = Uuid::random().text();
  const auto tab = [](std::string url, bool pinned, std::optional<std::string> group = std::nullopt) {
    return BrowserTab{Uuid::random().text(), std::move(url), pinned, std::move(group)};
  };
  BrowserMessage response{.type = "response", .id = request.id, .profileID = profile};
  response.windows = std::vector<BrowserWindowSnapshot>{
      {profile,
       Uuid::random().text(),
       "Release notes",
       Rect{0, 25, 1280, 775},
       {tab("https://mail.example.com/", true), tab("https://example.com/notes", false)},
       {},
       1,
       false,
       12.5},
      {profile,
       Uuid::random().text(),
       "Quarterly plan",
       Rect{1280, 25, 1000, 800},
       {tab("file:///Users/demo/plan.html", false, group)},
       {BrowserGroup{group, "Reading", "blue", false}},
       0,
       false,
       40.0},
  };
  LocalSocket::write(host.toHost(), asBytes(toJson(response)));
}

std::vector<SavedWindow> windowsOf(const BrowserMessage& response, const std::optional<std::string>& sceneFile) {
  if (sceneFile) {
    std::ifstream file(*sceneFile);
    std::stringstream contents;
    contents << file.rdbuf();
    if (!file) throw std::runtime_error("cannot read " + *sceneFile);
    return fromJson<Scene>(contents.str()).windows;
  }
  std::vector<SavedWindow> windows;
  for (const BrowserWindowSnapshot& snapshot : *response.windows) {
    windows.emplace_back(Uuid::random(), std::string(BrowserAssociation::browserBundleID), "Google Chrome",
                         std::nullopt, snapshot.title + " - Google Chrome", "main", snapshot.frame);
  }
  return windows;
}

int run(const Options& options) {
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeout));

  std::optional<examples::TemporaryHome> home;
  if (options.scriptedBrowser) home.emplace();
  const int listener = LocalSocket::listenForBrowser();
  std::cout << "listening on " << LocalSocket::path() << "\n";

  std::optional<examples::ScriptedHost> host;
  std::thread browser;
  if (options.scriptedBrowser) {
    const std::string origin = "chrome-extension://" + std::string(BuildSettings::extensionIdentifier) + "/";
    host.emplace(*options.scriptedBrowser, std::vector{origin}, home->path());
    browser = std::thread([&host] {
      try {
        playBrowser(*host);
      } catch (const std::exception& error) {
        std::cerr << "scripted browser: " << error.what() << "\n";
      }
    });
  }

  int status = 1;
  pollfd waiting{listener, POLLIN, 0};
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  if (::poll(&waiting, 1, static_cast<int>(std::max<long long>(remaining, 0))) == 1) {
    const int accepted = ::accept(listener, nullptr, nullptr);
    if (accepted < 0) throw std::system_error(errno, std::generic_category(), "accept");
    const auto connection = std::make_shared<BrowserConnection>(accepted);
    std::cout << "host connected\n";
    try {
      const Deadline deadline(end, connection);
      const BrowserMessage hello =
          receive(*connection, [](const BrowserMessage& m) { return m.type == BrowserMessageType::hello; });
      std::cout << "hello from profile " << hello.profileID.value_or("(none)") << "\n";

      const BrowserMessage capture = BrowserMessage::request(
          std::string(BrowserMessageType::request), Uuid::random().text(), std::nullopt,
          std::string(BrowserCommand::capture), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
      connection->write(asBytes(toJson(capture)));
      const BrowserMessage answer = receive(*connection, [&](const BrowserMessage& m) {
        return m.type == BrowserMessageType::response && m.id == capture.id;
      });
      if (answer.error || !answer.windows) {
        std::cout << "the browser could not capture: " << answer.error.value_or("no windows reported") << "\n";
      } else {
        std::cout << "the browser reported " << answer.windows->size() << " window(s)\n";
        const std::vector<SavedWindow> windows = windowsOf(answer, options.scene);
        const auto pairs = BrowserAssociation::match(windows, *answer.windows);
        for (const SavedWindow& window : windows) {
          const auto pair = pairs.find(window.id);
          std::cout << "  \"" << window.title << "\" (" << window.bundleID << ")";
          if (pair == pairs.end()) {
            std::cout << ": not paired\n";
            continue;
          }
          std::cout << ": " << pair->second.tabs.size() << " tab(s), window " << pair->second.token
                    << (pair->second.preferredFocus ? ", focused last" : "") << "\n";
        }
        status = 0;
      }
    } catch (const BrowserProtocolError& error) {
      std::cout << "the connection ended: " << error.what() << (Clock::now() >= end ? " (time limit reached)" : "")
                << "\n";
    }
    connection->finish();
  } else {
    std::cout << "no host connected within the time limit\n";
  }

  if (browser.joinable()) browser.join();
  if (host) {
    const auto exit = host->waitForExit(std::chrono::seconds(10));
    std::cout << "host exited with status " << (exit ? std::to_string(*exit) : std::string("(still running)")) << "\n";
  }
  ::close(listener);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::cerr << "usage: browser_capture [--timeout SECONDS] [--scene FILE] [--scripted-browser HOST]\n";
    return 2;
  }
  try {
    return run(*options);
  } catch (const std::exception& error) {
    std::cerr << "browser_capture: " << error.what() << "\n";
    return 1;
  }
}
