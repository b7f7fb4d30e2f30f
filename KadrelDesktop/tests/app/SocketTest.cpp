/*
 * Runs the whole Application on a FakeWindowSystem, with its io_context loop on its own thread,
 * and talks to it through its real command and management sockets using LocalSocket frames. SetUp
 * builds the application with every path under a temporary folder, calls start, then runs it on
 * the thread. stopApplication posts stop onto that loop and joins, and TearDown does the same
 * unless a test already has. Further tests cover socket modes and removal, the peer check,
 * InstanceLock's single holder, and how the paths functions derive folders from the session name,
 * environment and existing folders.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <asio/post.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <kadrel/BrowserProtocolError.hpp>
#include <kadrel/LocalCommandRequest.hpp>
#include <kadrel/LocalSocket.hpp>
#include <kadrel/testing/ScopedVariable.hpp>
#include <kadrel/testing/Stranger.hpp>
#include <kadrel/testing/TemporaryDirectory.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "FakeWindowSystem.hpp"
#include "app/Application.hpp"
#include "app/InstanceLock.hpp"
#include "common/DesktopPaths.hpp"

namespace kadrel::desktop::testing {
namespace {

// Handed to every LocalSocket::read, so a missing answer fails the test instead of hanging it.
constexpr double kTimeout = 10;

// The whole application on a fake window system, its loop on a thread of
// its own, talked to over its real sockets.
class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One display and one window, so a created scene counts one window and the windows and
    // displays listings have one entry each.
    windows.setDisplays({Display{"A", "Monitor", Rect{0, 0, 1000, 800}, Rect{0, 0, 1000, 800}}});
    windows.open("org.a", "one", Rect{10, 10, 200, 200});
    application = std::make_unique<Application>(
        context, windows,
        ApplicationPaths{DesktopFolders{folder / "Scenes", folder.path(), folder / "browser.sock"},
                         folder / "run" / "commands.sock", folder / "run" / "manage.sock", folder / "config.toml"});
    // The permission test stats the sockets right after SetUp, relying on start having created
    // them before the loop thread runs.
    application->start();
    loop = std::thread([this] { status = application->run(); });
  }

  void TearDown() override {
    if (loop.joinable()) stopApplication();
  }

  void stopApplication() {
    // Posted, the stop runs on the loop's own thread rather than the test's; join then waits until
    // run has returned and set status.
    asio::post(context, [this] { application->stop(); });
    loop.join();
  }

  // Sends the body as one frame, then reads back at most NativeFrame::maximum bytes of one answer
  // frame as text.
  std::string exchange(LocalSocket::Descriptor fd, std::string_view body) {
    LocalSocket::write(fd, asBytes(body));
    const std::vector<std::uint8_t> answer = LocalSocket::read(fd, NativeFrame::maximum, kTimeout);
    return std::string(answer.begin(), answer.end());
  }

  // Members are destroyed in reverse order, so the thread and the application go before the window
  // system, io_context and folder they were given.
  kadrel::testing::TemporaryDirectory folder;
  asio::io_context context;
  FakeWindowSystem windows;
  std::unique_ptr<Application> application;
  std::thread loop;
  int status = -1;
};

TEST_F(SocketTest, CommandSocketAnswersBadRequestsWithTheProtocolErrorAndKeepsServing) {
  const LocalSocket::Descriptor fd = LocalSocket::connectToApp((folder / "run" / "commands.sock").string());
  // An unparsable body gets invalidRequest, and the same connection then serves a list request;
  // its answer carries the request's id and no scenes, since none were created.
  const auto bad = fromJson<LocalCommandResponse>(exchange(fd, "{"));
  EXPECT_EQ(bad.error, LocalCommandError(LocalCommandError::invalidRequest));
  EXPECT_FALSE(bad.ok);
  const LocalCommandRequest list(Uuid::random(), LocalCommand::list);
  const auto good = fromJson<LocalCommandResponse>(exchange(fd, toJson(list)));
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(good.id, list.id);
  EXPECT_EQ(good.scenes, std::vector<LocalSceneEntry>{});
  ::close(fd);

  // A frame over the request limit is refused without being read, and the
  // connection ends, its stream being out of step.
  const LocalSocket::Descriptor big = LocalSocket::connectToApp((folder / "run" / "commands.sock").string());
  // A bare four-byte header with no body after it; after the refusal, a further read throws.
  const std::uint8_t header[] = {0x00, 0x00, 0x02, 0x00};
  ASSERT_EQ(::write(big, header, sizeof header), 4);
  const std::vector<std::uint8_t> refusal = LocalSocket::read(big, NativeFrame::maximum, kTimeout);
  EXPECT_EQ(fromJson<LocalCommandResponse>(std::string(refusal.begin(), refusal.end())).error,
            LocalCommandError(LocalCommandError::invalidRequest));
  EXPECT_THROW(LocalSocket::read(big, NativeFrame::maximum, kTimeout), BrowserProtocolError);
  ::close(big);
}

TEST_F(SocketTest, ManagementSocketCarriesOutRequestsAndExplainsRefusals) {
  const LocalSocket::Descriptor fd = LocalSocket::connectToApp((folder / "run" / "manage.sock").string());
  // The scene created through the management socket counts the single window opened in SetUp.
  const ManagementResponse created =
      ManagementResponse::decode(exchange(fd, toJson(ManagementRequest::create("Work"))));
  ASSERT_TRUE(created.ok) << created.error.value_or("");
  EXPECT_EQ(created.scene->windowCount, 1);
  // An unknown action is refused with a message listing the actions the socket accepts.
  const ManagementResponse refused = ManagementResponse::decode(exchange(fd, R"({"version":1,"action":"fly"})"));
  EXPECT_EQ(refused.error,
            "Give \"action\" as one of new, rename, delete, record, wallpaper, undo, notices, browsers, reload, windows, "
            "displays, auto or restore.");

  // The application's settings file, read again on request.
  std::ofstream(folder / "config.toml") << "restore-wait = 7\n";
  // The notice is a full sentence naming the settings file the application was given in
  // ApplicationPaths.
  const ManagementResponse reloaded = ManagementResponse::decode(exchange(fd, toJson(ManagementRequest::reload())));
  ASSERT_TRUE(reloaded.ok) << reloaded.error.value_or("");
  EXPECT_EQ(reloaded.notices,
            std::vector<std::string>{"Read the settings from " + (folder / "config.toml").string() + "."});

  // What the application sees, as `kadrel windows` and `kadrel displays` show it.
  const ManagementResponse windowsSeen = ManagementResponse::decode(exchange(fd, toJson(ManagementRequest::windows())));
  ASSERT_TRUE(windowsSeen.windows) << toJson(windowsSeen);
  ASSERT_EQ(windowsSeen.windows->size(), 1u);
  const SeenWindow& one = windowsSeen.windows->front();
  EXPECT_EQ(one.bundleID, "org.a");
  EXPECT_EQ(one.title, "one");
  EXPECT_EQ(one.displayID, "A");
  EXPECT_EQ(one.frame, (Rect{10, 10, 200, 200}));
  EXPECT_FALSE(one.minimized);
  const ManagementResponse displaysSeen =
      ManagementResponse::decode(exchange(fd, toJson(ManagementRequest::displays())));
  EXPECT_EQ(displaysSeen.displays,
            (std::vector<SeenDisplay>{{"A", "Monitor", Rect{0, 0, 1000, 800}, Rect{0, 0, 1000, 800}, true}}));
  ::close(fd);
}

// The run folder is owner-only (0700) and the command socket owner read-write (0600); after a stop
// that returns 0, both socket files are removed.
TEST_F(SocketTest, SocketsArePrivateAndGoAwayWhenTheApplicationStops) {
  struct stat info {};
  ASSERT_EQ(::stat((folder / "run").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "run" / "commands.sock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  stopApplication();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "run" / "commands.sock"));
  EXPECT_FALSE(std::filesystem::exists(folder / "run" / "manage.sock"));
}

TEST_F(SocketTest, AnotherUsersProcessGetsNoAnswerEvenWhenItCanReachTheSocket) {
  // Skipped unless running as root. The same request is tried first with the default modes and
  // again after every permission bit is opened.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::filesystem::path socket = folder / "run" / "commands.sock";
  const std::string knock = toJson(LocalCommandRequest(Uuid::random(), LocalCommand::list));
  EXPECT_FALSE(kadrel::testing::nobodyGetsAnAnswer(socket, knock, kTimeout));
  // Loosened by hand, the folder and the socket let the stranger connect;
  // the peer check still hangs up on it.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  std::filesystem::permissions(folder / "run", std::filesystem::perms::all);
  std::filesystem::permissions(socket, std::filesystem::perms::all);
  EXPECT_FALSE(kadrel::testing::nobodyGetsAnAnswer(socket, knock, kTimeout));
  // And the application still answers its own user.
  const LocalSocket::Descriptor fd = LocalSocket::connectToApp(socket.string());
  EXPECT_TRUE(
      fromJson<LocalCommandResponse>(exchange(fd, toJson(LocalCommandRequest(Uuid::random(), LocalCommand::status))))
          .ok);
  ::close(fd);
}

// The instance's lock (its sockets) and the store's (its scenes), each held
// by one process until it lets go.
TEST(InstanceLock, OnlyOneHolderPerFolderUntilItLetsGo) {
  // For the instance folder and the scene store alike, a second acquire fails while the first lock
  // lives and succeeds once reset releases it.
  const kadrel::testing::TemporaryDirectory folder;
  using Acquire = std::optional<InstanceLock> (*)(const std::filesystem::path&);
  // The function-pointer type lets one loop run both acquire functions against their own paths.
  const std::pair<Acquire, std::filesystem::path> cases[] = {{&InstanceLock::acquire, folder / "Desktop" / "0"},
                                                             {&InstanceLock::acquireStore, folder / "Scenes"}};
  for (const auto& [acquire, path] : cases) {
    std::optional<InstanceLock> first = acquire(path);
    ASSERT_TRUE(first) << path;
    EXPECT_FALSE(acquire(path)) << path;
    first.reset();
    EXPECT_TRUE(acquire(path)) << path;
  }
}

TEST(DesktopPaths, AnInstanceFolderIsOneFolderInsideDesktopWhateverTheSessionName) {
  const kadrel::testing::TemporaryHome home;
  // The session name becomes one folder name: "0" is kept, and ':', '.' and '/' turn into '_'. So
  // "host:1" gives "host_1", "../up" gives "___up", and an empty name gives "default".
  EXPECT_EQ(paths::instanceFolder("0"), home.applicationSupport() / "Kadrel" / "Desktop" / "0");
  EXPECT_EQ(paths::instanceFolder("host:1").filename(), "host_1");
  EXPECT_EQ(paths::instanceFolder("../up").filename(), "___up");
  EXPECT_EQ(paths::instanceFolder("").filename(), "default");
}

// The sockets go to the session's runtime folder where there is one, or to
// the folder the environment names; relative values are ignored, as the XDG
// rules ask. The settings follow $XDG_CONFIG_HOME the same way.
TEST(DesktopPaths, TheEnvironmentChoosesTheSocketAndSettingsFolders) {
  using kadrel::testing::ScopedVariable;
  // With both variables unset, the folder is Kadrel/Desktop/host_1. An absolute $XDG_RUNTIME_DIR
  // gives kadrel/host_1 under it. An absolute $KADREL_SOCKET_DIR wins and is used as the folder
  // itself, without the session name. Relative values fall back as if unset.
  const kadrel::testing::TemporaryHome home;
  const std::filesystem::path kadrel = home.applicationSupport() / "Kadrel";
  const struct {
    std::optional<std::string> runtime;  // $XDG_RUNTIME_DIR
    std::optional<std::string> chosen;   // $KADREL_SOCKET_DIR
    std::filesystem::path instance;
    std::filesystem::path trusted;
  } cases[] = {
      {std::nullopt, std::nullopt, kadrel / "Desktop" / "host_1", kadrel.parent_path()},
      {"/run/user/7", std::nullopt, "/run/user/7/kadrel/host_1", "/run/user/7"},
      {"run/user/7", std::nullopt, kadrel / "Desktop" / "host_1", kadrel.parent_path()},
      {"/run/user/7", "/srv/sockets", "/srv/sockets", kadrel.parent_path()},
      {std::nullopt, "relative/sockets", kadrel / "Desktop" / "host_1", kadrel.parent_path()},
  };
  for (const auto& c : cases) {
    const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime);
    const ScopedVariable chosen("KADREL_SOCKET_DIR", c.chosen);
    // Labels failures with the two variables, "-" standing for unset.
    SCOPED_TRACE(c.runtime.value_or("-") + " " + c.chosen.value_or("-"));
    EXPECT_EQ(paths::instanceFolder("host:1"), c.instance);
    EXPECT_EQ(paths::commandSocket("host:1"), c.instance / "commands.sock");
    EXPECT_EQ(paths::managementSocket("host:1"), c.instance / "manage.sock");
    // The trusted parent is the runtime directory only in the runtime case; otherwise it is the
    // parent of the Kadrel folder, even for a folder named by $KADREL_SOCKET_DIR.
    EXPECT_EQ(paths::trustedParent(c.instance), c.trusted);
  }

  // Without $XDG_CONFIG_HOME the settings sit under .config in the home; with it set to an
  // absolute folder they move under that folder.
  EXPECT_EQ(paths::settingsFile(), home.path() / ".config" / "kadrel" / "config.toml");
  const ScopedVariable config("XDG_CONFIG_HOME", "/etc/user-config");
  EXPECT_EQ(paths::settingsFile(), "/etc/user-config/kadrel/config.toml");
}

// The folder of earlier versions stays in use while it is the only one, so
// that the application and the command line find the scenes it holds.
TEST(DesktopPaths, TheEarlierKadrelFolderIsUsedWhileItIsTheOnlyOne) {
#if defined(__APPLE__)
  GTEST_SKIP() << "macOS keeps the Kadrel folder where earlier versions had it";
#endif
  const kadrel::testing::TemporaryHome home;
  const std::filesystem::path current = home.applicationSupport() / "Kadrel";
  // Both folders start absent; kadrelFolder picks the legacy one only while it exists and the
  // current one does not, and scenesFolder follows that choice.
  const std::filesystem::path earlier = home.path() / "Library" / "Application Support" / "Kadrel";
  EXPECT_EQ(paths::legacyKadrelFolder(), earlier);
  EXPECT_EQ(paths::kadrelFolder(), current);
  std::filesystem::create_directories(earlier);
  EXPECT_EQ(paths::kadrelFolder(), earlier);
  EXPECT_EQ(paths::scenesFolder(), earlier / "Scenes");
  std::filesystem::create_directories(current);
  EXPECT_EQ(paths::kadrelFolder(), current);
}

}  // namespace
}  // namespace kadrel::desktop::testing
