/*
 * Tests the local command protocol's wire format: which bodies LocalCommandRequest::decode refuses
 * or accepts, the JSON that requests, responses and status records write and read back, how
 * RestoreOutcome derives its state from its counts, and how LocalSceneEntry summarises a Scene.
 * Refusals are compared by error code through decodeBody, which turns a thrown LocalCommandError
 * into a value so that table-driven cases can check it. The ids kRequest and kScene and their text
 * forms are built once at namespace scope and reused in every expected JSON string.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kadrel/LocalCommandError.hpp"
#include "kadrel/LocalCommandRequest.hpp"
#include "kadrel/LocalCommandResponse.hpp"
#include "kadrel/RestoreOutcome.hpp"
#include "kadrel/Scene.hpp"

namespace kadrel {
namespace {

// The dereference assumes each literal parses; both constants are shared by every test below.
const Uuid kRequest = *Uuid::parse("0B6D5C1E-3A5F-4B9A-9C1D-2E3F4A5B6C7D");
const Uuid kScene = *Uuid::parse("6F9619FF-8B86-4011-B42D-00C04FC964FF");
// Expected JSON is built from text() rather than from the literals, so the tests follow whatever
// letter case text() writes.
const std::string kRequestText = kRequest.text();
const std::string kSceneText = kScene.text();

// Pads with trailing spaces to exactly `size` bytes. The decoder accepts whitespace after the
// object, so only the length changes. A body already longer than `size` would be cut instead.
std::string padded(std::string body, std::size_t size) {
  body.resize(size, ' ');
  return body;
}

// What decode() made of a body: the request, or the error it threw.
struct Decoded {
  std::optional<LocalCommandRequest> request;
  std::optional<LocalCommandError::Code> error;
};

// Only LocalCommandError is caught, so any other exception escapes and fails the calling test
// instead of passing as a refusal.
Decoded decodeBody(const std::string& body) {
  try {
    return {LocalCommandRequest::decode(body), std::nullopt};
  } catch (const LocalCommandError& error) {
    return {std::nullopt, error.value()};
  }
}

// Some cases fix the order of checks. An unknown member or a malformed id is reported as
// invalidRequest even under version 2, while version 0 outranks the missing sceneID of a select.
// So member names, types and the id are checked before the version, and the version before each
// command's own rules.
TEST(LocalCommandRequest, DecodeRefusesEveryBodyThatBreaksTheProtocol) {
  const std::string id = R"("id":")" + kRequestText + R"(")";
  const std::string list = R"({"version":1,)" + id + R"(,"command":"list"})";
  struct Case {
    std::string name;
    std::string body;
    LocalCommandError::Code error;
  };
  const std::vector<Case> cases{
      {"empty body", "", LocalCommandError::invalidRequest},
      {"one byte too long", padded(list, LocalCommandRequest::maximumBytes + 1), LocalCommandError::invalidRequest},
      {"not JSON", "version=1", LocalCommandError::invalidRequest},
      {"truncated", list.substr(0, list.size() - 1), LocalCommandError::invalidRequest},
      {"array", "[" + list + "]", LocalCommandError::invalidRequest},
      {"bare string", R"("list")", LocalCommandError::invalidRequest},
      {"null", "null", LocalCommandError::invalidRequest},
      {"empty object", "{}", LocalCommandError::invalidRequest},
      {"unknown member", R"({"version":1,)" + id + R"(,"command":"list","verbose":true})",
       LocalCommandError::invalidRequest},
      {"unknown member beats version 2", R"({"version":2,)" + id + R"(,"command":"list","x":null})",
       LocalCommandError::invalidRequest},
      {"member name in another case", R"({"Version":1,)" + id + R"(,"command":"list"})",
       LocalCommandError::invalidRequest},
      {"version 2", R"({"version":2,)" + id + R"(,"command":"list"})", LocalCommandError::unsupportedVersion},
      {"version 0 of a select without scene", R"({"version":0,)" + id + R"(,"command":"select"})",
       LocalCommandError::unsupportedVersion},
      {"version 2 with a bad id", R"({"version":2,"id":"request-1","command":"list"})",
       LocalCommandError::invalidRequest},
      {"version as text", R"({"version":"1",)" + id + R"(,"command":"list"})", LocalCommandError::invalidRequest},
      {"fractional version", R"({"version":1.5,)" + id + R"(,"command":"list"})", LocalCommandError::invalidRequest},
      {"missing version", "{" + id + R"(,"command":"list"})", LocalCommandError::invalidRequest},
      {"missing id", R"({"version":1,"command":"list"})", LocalCommandError::invalidRequest},
      {"id without hyphens", R"({"version":1,"id":"0B6D5C1E3A5F4B9A9C1D2E3F4A5B6C7D","command":"list"})",
       LocalCommandError::invalidRequest},
      {"command in capitals", R"({"version":1,)" + id + R"(,"command":"LIST"})", LocalCommandError::invalidRequest},
      {"unknown command", R"({"version":1,)" + id + R"(,"command":"delete"})", LocalCommandError::invalidRequest},
      {"select without scene", R"({"version":1,)" + id + R"(,"command":"select"})", LocalCommandError::invalidRequest},
      {"restore with null scene", R"({"version":1,)" + id + R"(,"command":"restore","sceneID":null})",
       LocalCommandError::invalidRequest},
      {"select with a bad scene", R"({"version":1,)" + id + R"(,"command":"select","sceneID":"scene-1"})",
       LocalCommandError::invalidRequest},
      {"list with a scene", R"({"version":1,)" + id + R"(,"command":"list","sceneID":")" + kSceneText + R"("})",
       LocalCommandError::invalidRequest},
      {"status with a scene", R"({"version":1,)" + id + R"(,"command":"status","sceneID":")" + kSceneText + R"("})",
       LocalCommandError::invalidRequest},
  };
  // Only the error code is compared. A body that decodes leaves error empty, which fails against
  // every expected code, and the case name is printed with the failure.
  for (const Case& c : cases) {
    const Decoded decoded = decodeBody(c.body);
    EXPECT_EQ(decoded.error, c.error) << c.name;
  }
}

// The decoder accepts trailing spaces up to 65,536 bytes in all, members in any order, a
// lower-case id equal to the upper-case one, a version written 1.0, and a null sceneID on a
// command that takes none.
TEST(LocalCommandRequest, DecodeAcceptsWellFormedRequests) {
  const std::string id = R"("id":")" + kRequestText + R"(")";
  const std::string scene = R"("sceneID":")" + kSceneText + R"(")";
  struct Case {
    std::string name;
    std::string body;
    LocalCommandRequest expected;
  };
  const std::vector<Case> cases{
      {"list", R"({"version":1,)" + id + R"(,"command":"list"})", {kRequest, LocalCommand::list}},
      {"padded to the limit",
       padded(R"({"version":1,)" + id + R"(,"command":"status"})", 65'536),
       {kRequest, LocalCommand::status}},
      {"list with a null scene",
       R"({"version":1,)" + id + R"(,"command":"list","sceneID":null})",
       {kRequest, LocalCommand::list}},
      {"members in any order, lower-case ids",
       R"({"sceneID":")" + kSceneText +
           R"(","command":"restore","id":"0b6d5c1e-3a5f-4b9a-9c1d-2e3f4a5b6c7d","version":1.0})",
       {kRequest, LocalCommand::restore, kScene}},
      {"select",
       R"({"version":1,)" + id + R"(,"command":"select",)" + scene + "}",
       {kRequest, LocalCommand::select, kScene}},
  };
  for (const Case& c : cases) {
    const Decoded decoded = decodeBody(c.body);
    EXPECT_EQ(decoded.error, std::nullopt) << c.name;
    EXPECT_EQ(decoded.request, c.expected) << c.name;
  }
}

// Members are written in the order version, id, command, sceneID, and sceneID is left out when
// there is no scene. The output is therefore fixed text that can be compared byte for byte, and
// decode must read it back.
TEST(LocalCommandRequest, EncodesWhatDecodeReadsBack) {
  const LocalCommandRequest list(kRequest, LocalCommand::list);
  EXPECT_EQ(toJson(list), R"({"version":1,"id":")" + kRequestText + R"(","command":"list"})");
  const LocalCommandRequest restore(kRequest, LocalCommand::restore, kScene);
  EXPECT_EQ(toJson(restore),
            R"({"version":1,"id":")" + kRequestText + R"(","command":"restore","sceneID":")" + kSceneText + R"("})");
  EXPECT_EQ(LocalCommandRequest::decode(toJson(restore)), restore);
}

// Fixes three windows, no failures or skips, two minimized windows and complete clearing; only the
// restored count, the interruption flag, the wallpaper count and the details vary.
RestoreOutcome outcome(std::int64_t restored, bool interrupted, std::int64_t wallpaperRestored,
                       std::vector<std::string> details = {}) {
  return RestoreOutcome(kRequest, kScene, /*total=*/3, restored, /*failed=*/0, /*skipped=*/0,
                        /*associationComplete=*/true, /*focusRestored=*/true, interrupted, /*minimized=*/2,
                        /*clearingFailed=*/0, /*clearingComplete=*/true, wallpaperRestored, /*wallpaperFailed=*/0,
                        std::move(details));
}

// Completed needs every window restored and nothing failed, skipped, interrupted or incomplete,
// and any such shortfall gives partial. Failed needs nothing restored. For example, outcome(0,
// false, 1) restores no window but one wallpaper, so it is partial rather than failed.
TEST(RestoreOutcome, DerivesItsState) {
  EXPECT_EQ(outcome(3, false, 0).state, RestoreState::completed);  // minimized windows do not count
  EXPECT_EQ(outcome(3, true, 0).state, RestoreState::partial);
  EXPECT_EQ(outcome(2, false, 0).state, RestoreState::partial);
  EXPECT_EQ(outcome(0, false, 0).state, RestoreState::failed);
  EXPECT_EQ(outcome(0, false, 1).state, RestoreState::partial);

  // state is computed only by the constructor, so changing a field of o leaves its state stale.
  // The lambda therefore rebuilds a new outcome from the changed fields of a completed baseline.
  // The * dereferences rely on that baseline setting every optional count.
  const auto with = [](auto change) {
    RestoreOutcome o(kRequest, kScene, 3, 3, 0, 0, true, true, false, 0, 0, true, 1, 0, {});
    change(o);
    return RestoreOutcome(o.operationID, o.sceneID, o.total, o.restored, o.failed, o.skipped, o.associationComplete,
                          o.focusRestored, o.interrupted, *o.minimized, *o.clearingFailed, *o.clearingComplete,
                          *o.wallpaperRestored, *o.wallpaperFailed, o.details)
        .state;
  };
  EXPECT_EQ(with([](RestoreOutcome&) {}), RestoreState::completed);
  EXPECT_EQ(with([](RestoreOutcome& o) { o.failed = 1; }), RestoreState::partial);
  EXPECT_EQ(with([](RestoreOutcome& o) { o.skipped = 1; }), RestoreState::partial);
  EXPECT_EQ(with([](RestoreOutcome& o) { o.associationComplete = false; }), RestoreState::partial);
  EXPECT_EQ(with([](RestoreOutcome& o) { o.focusRestored = false; }), RestoreState::partial);
  EXPECT_EQ(with([](RestoreOutcome& o) { o.clearingComplete = false; }), RestoreState::partial);
  EXPECT_EQ(with([](RestoreOutcome& o) { o.clearingFailed = 1; }), RestoreState::partial);
  EXPECT_EQ(with([](RestoreOutcome& o) { o.wallpaperFailed = 1; }), RestoreState::partial);
  // A negative restored count with no wallpaper restored also derives failed.
  EXPECT_EQ(with([](RestoreOutcome& o) {
              o.restored = -1;
              o.wallpaperRestored = 0;
            }),
            RestoreState::failed);
}

// state is written out and read back as stored, not derived again. Reading ignores unknown members
// and turns absent or null optional counts into nullopt, but a record missing required members
// throws JsonError.
TEST(RestoreOutcome, JsonKeepsTheStoredStateAndReadsOlderRecords) {
  const RestoreOutcome full = outcome(2, false, 1, {"Mail could not be moved."});
  EXPECT_EQ(toJson(full),
            R"({"operationID":")" + kRequestText + R"(","sceneID":")" + kSceneText +
                R"(","state":"partial","total":3,"restored":2,"failed":0,"skipped":0,"associationComplete":true,)"
                R"("focusRestored":true,"interrupted":false,"minimized":2,"clearingFailed":0,"clearingComplete":true,)"
                R"("wallpaperRestored":1,"wallpaperFailed":0,"details":["Mail could not be moved."]})");
  EXPECT_EQ(fromJson<RestoreOutcome>(toJson(full)), full);

  // Written before the five optional members existed, with a state the
  // constructor would not derive from these counts.
  const RestoreOutcome older = fromJson<RestoreOutcome>(
      R"({"operationID":")" + kRequestText + R"(","sceneID":")" + kSceneText +
      R"(","state":"completed","total":1,"restored":0,"failed":0,"skipped":0,"associationComplete":true,)"
      R"("focusRestored":true,"interrupted":false,"minimized":null,"details":[],"extra":1})");
  // From these counts the constructor would derive failed, since no window was restored and no
  // wallpaper is recorded; the stored completed wins.
  EXPECT_EQ(older.state, RestoreState::completed);
  EXPECT_EQ(older.minimized, std::nullopt);
  EXPECT_EQ(older.clearingFailed, std::nullopt);
  EXPECT_EQ(older.clearingComplete, std::nullopt);
  EXPECT_EQ(older.wallpaperRestored, std::nullopt);
  EXPECT_EQ(older.wallpaperFailed, std::nullopt);

  EXPECT_THROW(fromJson<RestoreOutcome>(R"({"operationID":")" + kRequestText + R"("})"), JsonError);
}

// An ok response writes only version, id and ok. An error adds its code's name under error and
// that code's fixed text under message. A missing id is left out rather than written as null.
TEST(LocalCommandResponse, CarriesTheErrorTextExactlyWithTheError) {
  EXPECT_EQ(toJson(LocalCommandResponse(kRequest, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt)),
            R"({"version":1,"id":")" + kRequestText + R"(","ok":true})");
  EXPECT_EQ(toJson(LocalCommandResponse(kRequest, false, LocalCommandError(LocalCommandError::busy), std::nullopt,
                                        std::nullopt, std::nullopt)),
            R"({"version":1,"id":")" + kRequestText +
                R"(","ok":false,"error":"busy","message":"Kadrel is already performing an operation. Read status )"
                R"(and retry after it finishes."})");
  // A refused request has no id to echo.
  EXPECT_EQ(toJson(LocalCommandResponse(std::nullopt, false, LocalCommandError(LocalCommandError::unsupportedVersion),
                                        std::nullopt, std::nullopt, std::nullopt)),
            R"({"version":1,"ok":false,"error":"unsupportedVersion",)"
            R"("message":"Only local command protocol version 1 is supported."})");
}

// The status constructor drops the details of the outcome it is given but keeps its state, so the
// JSON carries an empty details array and none of the detail text.
TEST(LocalCommandResponse, StatusKeepsOnlyTheSummaryOfTheLastRestore) {
  const LocalCommandStatus status(kScene, {{"main", kScene}}, false, false, true, true, "idle",
                                  outcome(3, false, 0, {"All windows placed."}));
  ASSERT_TRUE(status.lastRestore);
  EXPECT_TRUE(status.lastRestore->details.empty());
  EXPECT_EQ(status.lastRestore->state, RestoreState::completed);
  EXPECT_NE(toJson(status).find(R"("details":[])"), std::string::npos);
  EXPECT_EQ(toJson(status).find("All windows placed."), std::string::npos);
}

TEST(LocalCommandResponse, ReadsBackEverythingItWrites) {
  const LocalCommandStatus status(std::nullopt, {{"display-1", kScene}, {"display-2", kRequest}}, true, false, false,
                                  true, "waiting", std::nullopt);
  const LocalCommandResponse list(kRequest, true, std::nullopt,
                                  std::vector<LocalSceneEntry>{{kScene, "Writing", {"1", "2"}, 4, true, false}}, status,
                                  std::nullopt);
  const LocalCommandResponse restore(kRequest, false, std::nullopt, std::nullopt, status,
                                     outcome(1, false, 0, {"Two windows were not found."}));
  const LocalCommandResponse error(kRequest, false, LocalCommandError(LocalCommandError::sceneNotFound), std::nullopt,
                                   status, std::nullopt);
  for (const LocalCommandResponse& response : {list, restore, error}) {
    EXPECT_EQ(fromJson<LocalCommandResponse>(toJson(response)), response) << toJson(response);
  }
  // With its first optional value and its last restore both empty, a status writes neither member.
  // activeScenes is written as an object keyed by display.
  EXPECT_EQ(toJson(status), R"({"activeScenes":{"display-1":")" + kSceneText + R"(","display-2":")" + kRequestText +
                                R"("},"busy":true,"editing":false,"accessibilityGranted":false,)"
                                R"("autoSaveEnabled":true,"autoSaveState":"waiting"})");
  // Error codes are read case-sensitively, so "Busy" is refused. A scene entry missing members
  // after displayIDs also throws.
  EXPECT_THROW(fromJson<LocalCommandResponse>(R"({"version":1,"ok":false,"error":"Busy"})"), JsonError);
  EXPECT_THROW(fromJson<LocalSceneEntry>(R"({"id":")" + kSceneText + R"(","name":"A","displayIDs":[]})"), JsonError);
}

// The entry takes the scene's id and name, the display ids in the scene's own order (display-2
// before display-1, not sorted), the number of saved windows, and the two flags as passed. An
// emptied scene gives no displays and a count of zero.
TEST(LocalSceneEntry, SummarisesAScene) {
  const Rect screen{0, 0, 1440, 900};
  Scene scene{kScene,
              "Writing",
              Date{700'000'000},
              {{"display-2", "Studio", screen, screen}, {"display-1", "Built-in", screen, screen}},
              {SavedWindow(kRequest, "com.apple.TextEdit", "TextEdit", std::nullopt, "Draft", "display-2", screen),
               SavedWindow(Uuid::random(), "com.apple.Safari", "Safari", std::nullopt, "News", "display-1", screen)},
              std::nullopt,
              std::nullopt};
  EXPECT_EQ(LocalSceneEntry(scene, true, false),
            LocalSceneEntry(kScene, "Writing", {"display-2", "display-1"}, 2, true, false));
  scene.displays.clear();
  scene.windows.clear();
  EXPECT_EQ(LocalSceneEntry(scene, false, true), LocalSceneEntry(kScene, "Writing", {}, 0, false, true));
}

}  // namespace
}  // namespace kadrel
