/*
 * Tests of the kadrel command line's scene and management commands against a fake kadrel-desktop.
 * Name and id resolution is tested in process through cli::resolveScene. The DesktopCommand
 * fixture serves two FakeListener sockets, one for local commands and one for management requests.
 * Each answer is built from the fixture's fields at the moment a request arrives, so a test sets
 * fields, runs kadrel as a child process, and then checks its output, exit status and the requests
 * the fakes received. Tests without the fixture cover an application that answers badly or not at
 * all.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeListener.hpp"
#include "RunKadrel.hpp"
#include "cli/Commands.hpp"
#include "cli/SceneReference.hpp"
#include "common/ManagementProtocol.hpp"
#include "kadrel/LocalCommandRequest.hpp"
#include "kadrel/LocalCommandResponse.hpp"
#include "kadrel/NativeFrame.hpp"
#include "kadrel/Version.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

namespace kadrel::cli_test {
namespace {

namespace fs = std::filesystem;
using desktop::ManagementRequest;
using desktop::ManagementResponse;
using ::testing::HasSubstr;
using ::testing::Not;

// kMailA and kMailB differ only in their first group, so the two scenes named "Mail" can only be
// told apart by id.
const Uuid kWork = *Uuid::parse("11111111-2222-4333-8444-555555555555");
const Uuid kMailA = *Uuid::parse("AAAAAAAA-2222-4333-8444-555555555555");
const Uuid kMailB = *Uuid::parse("BBBBBBBB-2222-4333-8444-555555555555");

TEST(SceneReference, NamesASceneByItsIdOrItsOneName) {
  // The fourth scene is named after kMailA's id, and the fifth after an id no scene has, to test
  // how a reference that spells an id is read.
  const std::vector<cli::SceneName> scenes{{kWork, "Work"},
                                           {kMailA, "Mail"},
                                           {kMailB, "Mail"},
                                           {Uuid::random(), kMailA.text()},
                                           {Uuid::random(), "CCCCCCCC-2222-4333-8444-555555555555"}};
  struct Case {
    std::string reference;
    std::optional<std::size_t> found;
    const char* failure;
  };
  // Ids match regardless of letter case, while names match exactly: "bbbbbbbb-…" finds index 2,
  // but "work" finds nothing.
  const Case cases[] = {
      {"Work", 0, ""},
      {"11111111-2222-4333-8444-555555555555", 0, ""},
      {"bbbbbbbb-2222-4333-8444-555555555555", 2, ""},
      // An id wins over a scene named like it.
      {kMailA.text(), 1, ""},
      {"Mail", std::nullopt,
       "2 scenes are named \"Mail\" (AAAAAAAA-2222-4333-8444-555555555555, BBBBBBBB-2222-4333-8444-555555555555): "
       "name the scene by its id."},
      {"work", std::nullopt, "No scene is named or has the id \"work\": run `kadrel list` to see the scenes."},
      {"", std::nullopt, "No scene is named or has the id \"\": run `kadrel list` to see the scenes."},
      // A reference that spells an id is never read as a name.
      {"cccccccc-2222-4333-8444-555555555555", std::nullopt,
       "No scene has the id CCCCCCCC-2222-4333-8444-555555555555: run `kadrel list` to see the scenes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    // resolveScene either returns an index or throws CommandFailure. A case that expects an index
    // but gets a throw fails EXPECT_FALSE; a case that expects a failure but gets an index fails
    // the comparison with nullopt.
    try {
      const std::size_t found = cli::resolveScene(scenes, c.reference);
      EXPECT_EQ(std::optional(found), c.found);
    } catch (const cli::CommandFailure& failure) {
      EXPECT_FALSE(c.found);
      EXPECT_EQ(std::string(failure.what()), c.failure);
    }
  }
}

// kadrel-desktop as the command line sees it: three scenes, two of them
// named alike; select and restore answer as the test sets them to.
class DesktopCommand : public ::testing::Test {
 public:
  // The lambdas capture this and read the fields only when a request arrives. sockets is declared
  // before both listeners, so its folder exists before they are built.
  DesktopCommand()
      : commands(sockets / "commands.sock", [this](const std::string& body) { return answerCommand(body); }),
        management(sockets / "manage.sock", [this](const std::string& body) { return answerManagement(body); }) {}

  std::string answerCommand(const std::string& body) {
    const LocalCommandRequest request = LocalCommandRequest::decode(body);
    switch (request.command) {
      case LocalCommand::list: {
        // As the application's transport answers a list too large for one frame.
        const std::string list = toJson(LocalCommandResponse(request.id, true, std::nullopt, entries, {}, {}));
        // A list that fits NativeFrame::maximum is sent as is; a larger one is replaced by a
        // responseTooLarge error, which the large-list test relies on.
        if (list.size() <= NativeFrame::maximum) return list;
        return toJson(LocalCommandResponse(request.id, false, LocalCommandError(LocalCommandError::responseTooLarge),
                                           {}, {}, {}));
      }
      // ok is the inverse of refusal, so setting refusal turns select into a refused answer that
      // carries that error.
      case LocalCommand::select: return toJson(LocalCommandResponse(request.id, !refusal, refusal, {}, {}, {}));
      case LocalCommand::restore: {
        // Two windows in all: `restored` of them placed, none failed, and the rest skipped. With
        // restored set to 1 the outcome is partial, "1 of 2 windows placed, 0 failed, 1 skipped",
        // followed by the one detail line.
        const RestoreOutcome outcome(request.id, *request.sceneID, 2, restored, 0, 2 - restored, true, true, false, 0,
                                     0, true, 0, 0, {"Mail could not be found."});
        // As the router answers: ok only when the restore completed, and
        // never an error beside an outcome.
        return toJson(
            LocalCommandResponse(request.id, outcome.state == RestoreState::completed, std::nullopt, {}, {}, outcome));
      }
      case LocalCommand::status: {
        // Each busy answer uses up one count. With busyStatuses at 3, three answers are busy and
        // the fourth is not, which is why at least four status requests are expected.
        const bool busy = busyStatuses > 0;
        if (busy) --busyStatuses;
        const LocalCommandStatus status(kWork, {{"D1", kWork}}, busy, false, true, true, "idle", lastRestore);
        return toJson(LocalCommandResponse(request.id, true, std::nullopt, {}, status, {}));
      }
    }
    // Reached only for a command the switch does not handle; it answers with an empty body.
    return {};
  }

  std::string answerManagement(const std::string& body) {
    const ManagementRequest request = ManagementRequest::decode(body);
    // Notices, windows and displays are answered before managementFailure is checked, so a set
    // failure affects only the other actions, reload among them.
    if (request.action == desktop::ManagementAction::notices) {
      return desktop::toJson(ManagementResponse::withNotices(notices));
    }
    if (request.action == desktop::ManagementAction::windows) {
      return desktop::toJson(ManagementResponse::withWindows(seenWindows));
    }
    if (request.action == desktop::ManagementAction::displays) {
      return desktop::toJson(ManagementResponse::withDisplays(seenDisplays));
    }
    if (managementFailure) return desktop::toJson(ManagementResponse::failure(*managementFailure));
    if (request.action == desktop::ManagementAction::reload) {
      return desktop::toJson(ManagementResponse::withNotices(notices));
    }
    // Answers with the entry whose id the request names, or with the first entry when none
    // matches, such as for create or undo. A requested name then overrides the entry's name:
    // create "Focus" returns Work's entry renamed "Focus".
    LocalSceneEntry entry = entries.front();
    for (const LocalSceneEntry& scene : entries) {
      if (scene.id == request.scene) entry = scene;
    }
    if (request.name) entry.name = *request.name;
    return desktop::toJson(ManagementResponse::success(entry));
  }

  Result kadrel(std::vector<std::string> arguments) {
    // The socket option goes after the subcommand's own arguments, which the command line accepts
    // in either position.
    arguments.insert(arguments.end(), {"--socket-folder", sockets.path().string()});
    return runKadrel(arguments);
  }

  // What the fake received on the command socket, decoded, besides the
  // lists and statuses that dress and follow the commands.
  std::vector<LocalCommandRequest> commandsBesidesList() const {
    std::vector<LocalCommandRequest> found;
    for (const std::string& body : commands.requests()) {
      const LocalCommandRequest request = LocalCommandRequest::decode(body);
      // Requests the command line sends on its own, to resolve a name or to wait for a switch, are
      // dropped so tests see only the commands the user asked for.
      if (request.command != LocalCommand::list && request.command != LocalCommand::status) found.push_back(request);
    }
    return found;
  }

  // Counts status requests only, to show how many times the command line asked while a switch was
  // still running.
  std::size_t statusesAsked() const {
    const std::vector<std::string> bodies = commands.requests();
    return static_cast<std::size_t>(std::count_if(bodies.begin(), bodies.end(), [](const std::string& body) {
      return LocalCommandRequest::decode(body).command == LocalCommand::status;
    }));
  }

  // In list output the first entry shows as active and the third as paused; the two Mail entries
  // share a name so that name references are ambiguous.
  std::vector<LocalSceneEntry> entries{{kWork, "Work", {"D1"}, 2, true, false},
                                       {kMailA, "Mail", {"D1", "D2"}, 1, false, false},
                                       {kMailB, "Mail", {"D2"}, 0, false, true}};
  std::optional<LocalCommandError> refusal;
  std::int64_t restored = 2;
  std::optional<std::string> managementFailure;
  std::vector<std::string> notices;
  // The second window has an escape sequence in its title, no display, a negative position and
  // workspace -1, which print as \x1B, "-" and "all"; the third has no workspace, which prints as
  // "-".
  std::vector<desktop::SeenWindow> seenWindows{
      {0x400003, "XTerm", "XTerm", "~/src", "D1", {10, 20, 300, 200}, false, 1},
      {0x600003, "XLogo", "XLogo", "logo\x1B[2J", std::nullopt, {-500, 0, 100, 80}, true, -1},
      {0x800003, "XEyes", "XEyes", "eyes", "D2", {2000, 0, 100, 80}, false, std::nullopt}};
  std::vector<desktop::SeenDisplay> seenDisplays{{"D1", "Left", {0, 0, 1920, 1080}, {0, 0, 1920, 1050}, true},
                                                 {"D2", "Right", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, false}};
  int busyStatuses = 0;  // statuses answered busy, as while a switch runs
  // The outcome that status carries once a switch has ended; select reports it as its own result.
  std::optional<RestoreOutcome> lastRestore;
  testing::TemporaryDirectory sockets;
  FakeListener commands;
  FakeListener management;
};

// List output shows name, id, window count, displays and state; with --json the output is the
// fake's last answer exactly, plus a newline.
TEST_F(DesktopCommand, ListPrintsTheScenesAndJsonPrintsTheResponseUnchanged) {
  const Result list = kadrel({"list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("Work  11111111-2222-4333-8444-555555555555  2 windows  on D1  active\n"));
  EXPECT_THAT(list.out, HasSubstr("Mail  BBBBBBBB-2222-4333-8444-555555555555  0 windows  on D2  paused\n"));

  const Result json = kadrel({"list", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, commands.answers().back() + "\n");
}

TEST_F(DesktopCommand, WindowsAndDisplaysShowWhatTheApplicationSeesInColumns) {
  const Result windows = kadrel({"windows"});
  EXPECT_EQ(windows.status, 0) << windows.err;
  // Each column is padded to its widest value plus two spaces, and titles are quoted with control
  // characters escaped.
  EXPECT_EQ(windows.out,
            "ID        APPLICATION  TITLE          DISPLAY  FRAME             MINIMISED  WORKSPACE\n"
            "0x400003  XTerm        \"~/src\"        D1       (10, 20) 300\u00d7200  no         2\n"
            "0x600003  XLogo        \"logo\\x1B[2J\"  -        (-500, 0) 100\u00d780  yes        all\n"
            "0x800003  XEyes        \"eyes\"         D2       (2000, 0) 100\u00d780  no         -\n");

  const Result displays = kadrel({"displays"});
  EXPECT_EQ(displays.status, 0) << displays.err;
  EXPECT_THAT(displays.out, HasSubstr("ID  NAME   BOUNDS"));
  EXPECT_THAT(displays.out, HasSubstr("D1  Left   (0, 0) 1920\u00d71080     (0, 0) 1920\u00d71050     yes\n"));
  EXPECT_THAT(displays.out, HasSubstr("D2  Right  (1920, 0) 1280\u00d71024  (1920, 0) 1280\u00d71024  no\n"));
  // Exactly one management request for each command, in order.
  EXPECT_EQ(management.requests(),
            (std::vector<std::string>{toJson(ManagementRequest::windows()), toJson(ManagementRequest::displays())}));
}

// The options of the running application's commands come before or after
// the subcommand alike.
TEST_F(DesktopCommand, OptionsComeBeforeOrAfterTheSubcommand) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--json", "windows"}, std::vector<std::string>{"windows", "--json"}}) {
    // The socket option is put first here, so only the position of --json changes between the two
    // runs.
    const Result json = runKadrel([&] {
      std::vector<std::string> all{"--socket-folder", sockets.path().string()};
      all.insert(all.end(), arguments.begin(), arguments.end());
      return all;
    }());
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, management.answers().back() + "\n");
  }
  // Global options may also come before the subcommand when a command goes to the command socket
  // rather than the management socket.
  const Result list = runKadrel({"--json", "--socket-folder", sockets.path().string(), "list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, commands.answers().back() + "\n");
}

TEST(KadrelVersion, PrintsTheProjectsVersion) {
  const Result version = runKadrel({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kadrel " + std::string(Version::string) + "\n");
}

TEST_F(DesktopCommand, SelectsAndRestoresTheSceneNamed) {
  const Result byName = kadrel({"select", "Work"});
  EXPECT_EQ(byName.status, 0) << byName.err;
  EXPECT_THAT(byName.out, HasSubstr("Selected \"Work\" (11111111-2222-4333-8444-555555555555)."));
  // A lowercase id resolves to kMailB, whose restore the fake reports as completed with 2 of 2
  // placed.
  const Result byId = kadrel({"restore", "bbbbbbbb-2222-4333-8444-555555555555"});
  EXPECT_EQ(byId.status, 0) << byId.err;
  EXPECT_THAT(byId.out, HasSubstr("completed, 2 of 2 windows placed"));

  const std::vector<LocalCommandRequest> sent = commandsBesidesList();
  // Only the select and the restore reach the command socket as commands; resolving names adds
  // only list requests.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].command, LocalCommand::select);
  EXPECT_EQ(sent[0].sceneID, kWork);
  EXPECT_EQ(sent[1].command, LocalCommand::restore);
  EXPECT_EQ(sent[1].sceneID, kMailB);
}

// A select is answered while its switch runs: the command line waits for the
// switch to end, so that what follows finds it done, and reports it as a
// restore is reported.
TEST_F(DesktopCommand, SelectWaitsForTheSwitchAndReportsItsOutcome) {
  busyStatuses = 3;
  // The outcome of the switch that status reports once it is no longer busy: 1 of 2 windows
  // placed, so the select ends with exit 1.
  lastRestore = RestoreOutcome(Uuid::random(), kWork, 2, 1, 0, 1, true, true, false, 0, 0, true, 0, 0,
                               {"Mail could not be found."});
  const Result select = kadrel({"select", "Work"});
  EXPECT_EQ(select.status, 1);
  EXPECT_GE(statusesAsked(), 4u) << "asked until it was no longer busy";
  EXPECT_EQ(busyStatuses, 0);
  // The status carries the outcome's summary, without its details.
  EXPECT_EQ(select.out,
            "Selected \"Work\" (11111111-2222-4333-8444-555555555555): partial, 1 of 2 windows placed, 0 failed, 1 "
            "skipped.\n");
  // Stderr names the switch and points to `kadrel status`, while stdout holds the summary.
  EXPECT_EQ(select.err,
            "kadrel: The switch to \"Work\" (11111111-2222-4333-8444-555555555555) was partial: see the details "
            "above or run `kadrel status`, then try again.\n");
}

TEST_F(DesktopCommand, AnAmbiguousNameSendsNothingAndListsTheIds) {
  const Result select = kadrel({"select", "Mail"});
  EXPECT_EQ(select.status, 1);
  EXPECT_EQ(select.err,
            "kadrel: 2 scenes are named \"Mail\" (AAAAAAAA-2222-4333-8444-555555555555, "
            "BBBBBBBB-2222-4333-8444-555555555555): name the scene by its id.\n");
  // The ambiguity is found from the list alone, so no select is sent.
  EXPECT_TRUE(commandsBesidesList().empty());
}

TEST_F(DesktopCommand, ARefusalOrAnIncompleteRestoreEndsWithStatusOne) {
  refusal = LocalCommandError(LocalCommandError::editing);
  const Result select = kadrel({"select", "Work"});
  EXPECT_EQ(select.status, 1);
  // A refused select prints the error's own message after the "kadrel: " prefix.
  EXPECT_EQ(select.err, "kadrel: " + std::string(refusal->message()) + "\n");

  restored = 1;
  const Result restore = kadrel({"restore", "Work"});
  EXPECT_EQ(restore.status, 1);
  // A restore, unlike a select, prints the outcome's details, each on an indented line after the
  // summary.
  EXPECT_THAT(restore.out,
              HasSubstr("partial, 1 of 2 windows placed, 0 failed, 1 skipped.\n  Mail could not be found."));
  EXPECT_EQ(restore.err,
            "kadrel: The restore of \"Work\" (11111111-2222-4333-8444-555555555555) was partial: see the details "
            "above or run `kadrel status`, then try again.\n");
}

TEST_F(DesktopCommand, StatusNamesTheScenes) {
  const Result status = kadrel({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("Selected scene:  \"Work\" (11111111-2222-4333-8444-555555555555)"));
  EXPECT_THAT(status.out, HasSubstr("Auto-save:       on (idle)"));
  EXPECT_THAT(status.out, Not(HasSubstr("Notice:")));

  // What the application has to say of its own state follows, escaped.
  notices = {"At start the scenes were read from the backup.\x1B[2J"};
  const Result noticed = kadrel({"status"});
  EXPECT_EQ(noticed.status, 0) << noticed.err;
  EXPECT_THAT(noticed.out, HasSubstr("Notice:          At start the scenes were read from the backup.\\x1B[2J\n"));
}

TEST_F(DesktopCommand, ScenesNamedByIdStayReachableWhenTheListIsTooLargeToSend) {
  // Twenty names of 60,000 bytes each make the list about 1.2 million bytes. The fake then answers
  // it with responseTooLarge, so anything that resolves a name fails with that same error.
  for (int i = 0; i < 20; ++i) entries.push_back({Uuid::random(), std::string(60'000, 'n'), {"D1"}, 1, false, false});
  const std::string tooLarge =
      "kadrel: " + std::string(LocalCommandError(LocalCommandError::responseTooLarge).message()) + "\n";
  const Result list = kadrel({"list"});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.err, tooLarge);
  const Result byName = kadrel({"select", "Work"});
  EXPECT_EQ(byName.status, 1);
  EXPECT_EQ(byName.err, tooLarge);

  const std::string work = "11111111-2222-4333-8444-555555555555";
  const testing::TemporaryDirectory pictures;
  { std::ofstream(pictures / "sky.png") << "not checked here"; }
  struct Case {
    std::vector<std::string> arguments;
    const char* printed;
  };
  // References by id work without the list: select, restore and status print the bare id, while
  // record, wallpaper and delete print the name taken from the management answer's entry.
  const Case cases[] = {
      {{"select", work}, "Selected scene 11111111-2222-4333-8444-555555555555."},
      {{"restore", work}, "Restored scene 11111111-2222-4333-8444-555555555555: completed"},
      {{"status"}, "Selected scene:  11111111-2222-4333-8444-555555555555"},
      {{"rename", work, "Play"}, "Renamed scene 11111111-2222-4333-8444-555555555555 to \"Play\"."},
      {{"record", work}, "Recorded \"Work\""},
      {{"wallpaper", work, (pictures / "sky.png").string(), "--display", "D1"}, "Set the wallpaper of \"Work\""},
      {{"delete", "bbbbbbbb-2222-4333-8444-555555555555"}, "Deleted \"Mail\" (BBBBBBBB-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const Result run = kadrel(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.printed));
  }
}

TEST_F(DesktopCommand, ANameTooLongIsRefusedBeforeAnythingIsSent) {
  const std::string refusal =
      "kadrel: A scene name holds at most 1024 bytes (256 characters in any script): choose a shorter name, then "
      "try again.\n";
  // 1,025 bytes is one more than the limit and 60,000 is far beyond it; both are refused with exit
  // 1 before either socket gets a request.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"new", std::string(1'025, 'n')},
        std::vector<std::string>{"rename", "Work", std::string(60'000, 'n')}}) {
    SCOPED_TRACE(arguments.front());
    const Result run = kadrel(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, refusal);
  }
  EXPECT_TRUE(commands.requests().empty());
  EXPECT_TRUE(management.requests().empty());

  // Exactly 1,024 bytes is accepted.
  const Result longest = kadrel({"new", std::string(1'024, 'n')});
  EXPECT_EQ(longest.status, 0) << longest.err;
}

TEST_F(DesktopCommand, PrintsTheApplicationsTextsEscaped) {
  entries.front().name = "Work\x1b[2J";
  entries.front().displayIDs = {"D1\x1b]0;owned\x07"};
  // Both the name and the display id carry terminal control sequences, which must be printed
  // escaped wherever they appear.
  const std::pair<const char*, const char*> cases[] = {
      {"list", "Work\\x1B[2J  11111111-2222-4333-8444-555555555555  2 windows  on D1\\x1B]0;owned\\x07  active"},
      {"status", "Selected scene:  \"Work\\x1B[2J\" (11111111-2222-4333-8444-555555555555)"},
  };
  for (const auto& [command, shown] : cases) {
    SCOPED_TRACE(command);
    const Result run = kadrel({command});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(holdsControls(run.out)) << run.out;
    EXPECT_THAT(run.out, HasSubstr(shown));
  }

  managementFailure = "Cannot record \x1b[2J\u009b now.";
  const Result refused = kadrel({"undo"});
  EXPECT_EQ(refused.err, "kadrel: Cannot record \\x1B[2J\\u009B now.\n");
}

TEST_F(DesktopCommand, ManagementCommandsSendTheRequestForTheSceneNamed) {
  const testing::TemporaryDirectory pictures;
  { std::ofstream(pictures / "sky.png") << "not checked here"; }
  struct Case {
    std::vector<std::string> arguments;
    ManagementRequest expected;
    const char* printed;
  };
  // Each case sends exactly one management request, equal to the one built here. "auto" takes on
  // or off, and a scene with a single display gets that display for its wallpaper.
  const Case cases[] = {
      {{"new", "Focus", "--display", "D1", "--display", "D2"},
       ManagementRequest::create("Focus", std::vector<std::string>{"D1", "D2"}),
       "Created \"Focus\""},
      {{"new", "Focus"}, ManagementRequest::create("Focus"), "Created \"Focus\""},
      {{"rename", "Work", "Play"}, ManagementRequest::rename(kWork, "Play"), "Renamed \"Work\""},
      {{"delete", kMailA.text()}, ManagementRequest::remove(kMailA), "Deleted \"Mail\""},
      {{"record", "Work"}, ManagementRequest::record(kWork), "Recorded \"Work\""},
      {{"undo"}, ManagementRequest::undo(), "Took back the switch to"},
      {{"auto", "Work", "on"}, ManagementRequest::autoRestore(kWork, true), "Marked \"Work\""},
      {{"auto", kMailA.text(), "off"}, ManagementRequest::autoRestore(kMailA, false), "Unmarked \"Mail\""},
      // A scene on one display needs no --display for its wallpaper.
      {{"wallpaper", "Work", (pictures / "sky.png").string()},
       ManagementRequest::wallpaper(kWork, (pictures / "sky.png").string(), "D1"),
       "Set the wallpaper of \"Work\" (11111111-2222-4333-8444-555555555555) on D1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const std::size_t before = management.requests().size();
    const Result run = kadrel(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.printed));
    ASSERT_EQ(management.requests().size(), before + 1);
    EXPECT_EQ(ManagementRequest::decode(management.requests().back()), c.expected);
  }

  const std::size_t sent = management.requests().size();
  // An unknown on or off word is a usage error, exit 2, and nothing is sent.
  EXPECT_EQ(kadrel({"auto", "Work", "maybe"}).status, 2);
  EXPECT_EQ(management.requests().size(), sent);

  // kMailA's scene spans D1 and D2, so its wallpaper needs --display; the error lists both
  // displays.
  const Result noDisplay = kadrel({"wallpaper", kMailA.text(), (pictures / "sky.png").string()});
  EXPECT_EQ(noDisplay.status, 1);
  EXPECT_THAT(noDisplay.err, HasSubstr("has 2 displays (D1, D2): name one with --display."));

  managementFailure = "A scene needs a name: give one, then try again.";
  // With --json a refusal still prints the raw answer on stdout, while the message goes to stderr
  // and the exit status is 1.
  const Result refused = kadrel({"rename", "Work", "Play", "--json"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, management.answers().back() + "\n");
  EXPECT_EQ(refused.err, "kadrel: " + *managementFailure + "\n");
}

// The application's answer to a reload is its own: the file it read, or the
// file's line and problem when it kept the settings.
TEST_F(DesktopCommand, ReloadSaysWhatTheApplicationDidWithTheSettingsFile) {
  // A reload that succeeds prints the application's notice as it came, with no prefix.
  notices = {"Read the settings from /home/u/.config/kadrel/config.toml."};
  const Result read = kadrel({"reload"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, notices.front() + "\n");
  EXPECT_EQ(ManagementRequest::decode(management.requests().back()), ManagementRequest::reload());

  // A rejected reload is a failure answer: exit 1, and the application's text follows the "kadrel:
  // " prefix.
  managementFailure = "/home/u/.config/kadrel/config.toml:3: unknown key \"x\"; kept the settings in use.";
  const Result kept = kadrel({"reload"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "kadrel: " + *managementFailure + "\n");
}

// $KADREL_SOCKET_DIR finds the instance without a display or an option.
TEST_F(DesktopCommand, TheSocketFolderVariableFindsTheRunningInstance) {
  // DISPLAY is empty, so the folder can only come from KADREL_SOCKET_DIR.
  const Result run = runKadrel({"list"}, {{"KADREL_SOCKET_DIR", sockets.path().string()}, {"DISPLAY", ""}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Work"));
}

TEST(DesktopCommandWithBrokenApplication, NamesAnAnswerItCannotUse) {
  const testing::TemporaryDirectory sockets;
  struct Case {
    FakeListener::Responder respond;
    const char* err;
  };
  // A responder that throws stands for a connection that ends without an answer, and "[]" for an
  // answer that cannot be decoded; each maps to its own message.
  const Case cases[] = {
      {[](const std::string&) -> std::string { throw std::runtime_error("hang up"); },
       "kadrel: Kadrel did not answer (it hung up or took longer than 15 seconds): check that kadrel-desktop still "
       "runs, then try again.\n"},
      {[](const std::string&) { return std::string("[]"); },
       "kadrel: Kadrel sent an answer this command line cannot read: use a kadrel and a kadrel-desktop of the same "
       "version.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // Each listener lives only for its loop iteration, so the next case binds a fresh one at the
    // same socket path.
    const FakeListener listener(sockets / "commands.sock", c.respond);
    const Result run = runKadrel({"list", "--socket-folder", sockets.path().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(DesktopCommandWithoutApplication, SaysKadrelIsNotRunning) {
  const testing::TemporaryHome home;
  const testing::TemporaryDirectory empty;
  const std::string notRunning = "kadrel: Kadrel is not running: start kadrel-desktop first.\n";
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::string err;
  };
  // An empty socket folder, and displays :97 and :98 with no instance, all give the not-running
  // message; --x-display is used even though DISPLAY is empty. With neither a display nor the
  // option, the error names the missing display instead.
  const Case cases[] = {
      {{"list", "--socket-folder", empty.path().string()}, {}, notRunning},
      {{"status"}, {{"DISPLAY", ":97"}}, notRunning},
      {{"select", "Work", "--x-display", ":98"}, {{"DISPLAY", ""}}, notRunning},
      {{"new", "Focus"}, {{"DISPLAY", ":97"}}, notRunning},
      {{"list"},
       {{"DISPLAY", ""}},
       "kadrel: No X display is known: set DISPLAY or pass --x-display, then try again.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const Result run = runKadrel(c.arguments, c.environment);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // Every failure here leaves stdout empty.
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace kadrel::cli_test
