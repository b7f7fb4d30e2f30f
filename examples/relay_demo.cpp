// Relays a scripted exchange through the real host: a desktop-side listener
// in a temporary home, the host started as the browser starts it, and a
// scripted browser on the host's standard input and output. Prints every
// frame that crosses, then how the host ended.
//
//   relay_demo <path to KadrelChromeHost>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "ScriptedHost.hpp"
#include "kadrel/Browser.hpp"
#include "kadrel/BuildSettings.hpp"
#include "kadrel/LocalSocket.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/Uuid.hpp"

namespace {

using namespace kadrel;

// Converts a received payload to a string by copying its bytes one for one, so the frame can be
// printed and parsed as JSON text.
std::string text(const std::vector<std::uint8_t>& payload) { return {payload.begin(), payload.end()}; }

void show(const char* direction, const std::string& payload) {
  std::cout << direction << " (" << payload.size() << " bytes)\n  " << payload << "\n";
}

// Reads one frame with NativeFrame::maximum as the size cap; it is used both on the accepted
// application socket and on the host's output stream toward the browser.
std::vector<std::uint8_t> receive(int fd) { return LocalSocket::read(fd, NativeFrame::maximum, 10.0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: relay_demo <path to KadrelChromeHost>\n";
    return 2;
  }
  try {
    // Declared first in the try block, so it is destroyed last, after the host and everything else
    // that uses its path.
    examples::TemporaryHome home;
    // The listener must exist before the host starts, because the host connects to it as soon as
    // it runs.
    const int listener = LocalSocket::listenForBrowser();
    std::cout << "desktop application listening on " << LocalSocket::path() << "\n";

    const std::string origin = "chrome-extension://" + std::string(BuildSettings::extensionIdentifier) + "/";
    examples::ScriptedHost host(argv[1], {origin}, home.path());
    // Blocks until the freshly started host connects; this accepted descriptor is the
    // application's end of every later exchange.
    const int app = ::accept(listener, nullptr, nullptr);
    std::cout << "host started by \"" << origin << "\" and connected\n\n";

    // The same profile identifier goes into the hello and into the later response and its window,
    // so all three name one profile.
    const std::string profile = Uuid::random().text();
    const std::string hello = R"({"version":1,"type":"hello","profileID":")" + profile + R"("})";
    show("browser -> host", hello);
    LocalSocket::write(host.toHost(), asBytes(hello));
    show("host -> application", text(receive(app)));

    const BrowserMessage capture =
        BrowserMessage::request("request", Uuid::random().text(), std::nullopt, "capture", std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt);
    const std::string request = toJson(capture);
    show("application -> host", request);
    LocalSocket::write(app, asBytes(request));
    show("host -> browser", text(receive(host.fromHost())));

    const std::string group = Uuid::random().text();
    // The response reuses the capture request's id so it answers that request. The group token
    // appears on the first tab and in groups; the second tab has none, and selectedIndex 1 picks
    // that second tab.
    const std::string response =
        R"({"version":1,"type":"response","id":")" + *capture.id + R"(","profileID":")" + profile +
        R"(","windows":[{"profileID":")" + profile + R"(","token":")" + Uuid::random().text() +
        R"(","title":"Kadrel – Release notes","frame":{"x":0,"y":25,"width":1280,"height":775},"tabs":[{"token":")" +
        Uuid::random().text() + R"(","url":"https://example.com/notes","pinned":false,"group":")" + group +
        R"("},{"token":")" + Uuid::random().text() + R"(","url":"file:///Users/demo/plan.html","pinned":false}],)" +
        R"("groups":[{"token":")" + group +
        R"(","title":"Reading","color":"blue","collapsed":false}],"selectedIndex":1,"preferredFocus":true}]})";
    show("browser -> host", response);
    LocalSocket::write(host.toHost(), asBytes(response));
    const std::string arrived = text(receive(app));
    show("host -> application", arrived);

    const BrowserMessage answer = fromJson<BrowserMessage>(arrived);
    // Parsing alone is not enough; validateFromBrowser applies the application's own checks to
    // what the host relayed.
    answer.validateFromBrowser();
    std::cout << "\napplication: the answer to " << *answer.id << " is valid and reports " << answer.windows->size()
              << " window(s):\n";
    for (const BrowserWindowSnapshot& window : *answer.windows) {
      std::cout << "  \"" << window.title << "\" with " << window.tabs.size() << " tab(s), " << window.groups.size()
                << " group(s)\n";
      for (const BrowserTabView tab : window.tabs) std::cout << "    " << tab.url << "\n";
    }

    ::close(app);
    // An empty result means the host was still running when the wait ended; closing the
    // application socket first is what lets it finish.
    const auto status = host.waitForExit(std::chrono::seconds(10));
    std::cout << "\napplication closed the connection; host exited with status "
              << (status ? std::to_string(*status) : std::string("(still running)")) << "\n";
    ::close(listener);
    // An empty optional never equals 0, so a host still running counts as failure, just like a
    // nonzero status.
    return status == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "relay_demo: " << error.what() << "\n";
    return 1;
  }
}
