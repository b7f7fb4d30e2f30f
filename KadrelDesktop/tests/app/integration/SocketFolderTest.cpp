// Where a running kadrel-desktop opens its sockets: the session's runtime
// folder, the folder $KADREL_SOCKET_DIR names, or the one --socket-folder
// names, and the command line's clients find it there.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <kadrel/BrowserProtocolError.hpp>
#include <kadrel/LocalSocket.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/testing/HostProcess.hpp>
#include <kadrel/testing/ScopedVariable.hpp>
#include <kadrel/testing/TemporaryDirectory.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "DesktopProcess.hpp"
#include "common/DesktopPaths.hpp"
#include "x11/X11Session.hpp"

namespace kadrel::desktop::testing {
namespace {

namespace fs = std::filesystem;
using kadrel::testing::ScopedVariable;

// Keeps the permission bits, setuid, setgid and sticky included; a path stat cannot read gives 0,
// which fails each mode check below.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SocketFolder : public ::testing::Test {
 protected:
  kadrel::testing::TemporaryHome home;
  kadrel::testing::TemporaryDirectory folder;
  XServer server;
  // Named from the display, it is the last folder of the instance path the first test builds.
  std::string session = x11::sessionName(server.display());
};

TEST_F(SocketFolder, TheRuntimeFolderHoldsThePrivateSocketsAndNothingStaysAfterTheEnd) {
  // Made beforehand because the application creates its kadrel folder inside it.
  fs::create_directory(folder / "run");
  const ScopedVariable runtime("XDG_RUNTIME_DIR", (folder / "run").string());
  DesktopProcess app(server.display());
  const fs::path instance = folder / "run" / "kadrel" / session;
  // An answered status shows the sockets are open before their modes are read.
  EXPECT_TRUE(app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status)).ok);
  // Both folders must be 0700 and both sockets 0600, readable only by their owner.
  EXPECT_EQ(modeOf(folder / "run" / "kadrel"), 0700u);
  EXPECT_EQ(modeOf(instance), 0700u);
  EXPECT_EQ(modeOf(instance / "commands.sock"), 0600u);
  EXPECT_EQ(modeOf(instance / "manage.sock"), 0600u);
  EXPECT_FALSE(fs::exists(home.applicationSupport() / "Kadrel" / "Desktop"));
  EXPECT_EQ(app.end(SIGTERM), 0);
  // After a clean end on SIGTERM, the command socket is gone.
  EXPECT_FALSE(fs::exists(instance / "commands.sock"));
}

TEST_F(SocketFolder, TheVariableNamesTheFolderWhateverTheRuntimeFolder) {
  fs::create_directory(folder / "run");
  const ScopedVariable runtime("XDG_RUNTIME_DIR", (folder / "run").string());
  // The chosen folder does not exist yet; the application creates it and uses it even though
  // XDG_RUNTIME_DIR is set.
  const ScopedVariable chosen("KADREL_SOCKET_DIR", (folder / "chosen").string());
  const DesktopProcess app(server.display());
  EXPECT_TRUE(app.manage(ManagementRequest::notices()).ok);
  EXPECT_TRUE(fs::exists(folder / "chosen" / "manage.sock"));
  EXPECT_FALSE(fs::exists(folder / "run" / "kadrel"));
}

TEST_F(SocketFolder, TheOptionNamesTheFolderAsTheCommandLinesOptionDoes) {
  const fs::path chosen = folder / "option";
  // Started directly rather than through DesktopProcess, so the test polls for the two sockets
  // itself.
  kadrel::testing::HostProcess app(KADREL_DESKTOP_EXECUTABLE,
                                   {"--display", server.display(), "--socket-folder", chosen.string()}, home.path());
  bool answered = false;
  // Up to 1000 tries 20 ms apart, about twenty seconds; connectToApp throws BrowserProtocolError
  // until a socket accepts.
  for (int attempt = 0; attempt < 1000 && !answered; ++attempt) {
    try {
      ::close(LocalSocket::connectToApp(paths::managementSocketIn(chosen).string()));
      ::close(LocalSocket::connectToApp(paths::commandSocketIn(chosen).string()));
      answered = true;
    } catch (const BrowserProtocolError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_TRUE(answered) << "no sockets in " << chosen;
  // The default instance folder for this session must not be made when the option names another.
  EXPECT_FALSE(fs::exists(paths::instanceFolder(session)));
  ::kill(app.pid(), SIGTERM);
  // Waits up to twenty seconds for the SIGTERM exit, expecting code 0, and shows the process's
  // standard error on failure.
  EXPECT_EQ(app.waitForExit(std::chrono::seconds(20)), std::optional<int>(0)) << app.standardError();
}

}  // namespace
}  // namespace kadrel::desktop::testing
