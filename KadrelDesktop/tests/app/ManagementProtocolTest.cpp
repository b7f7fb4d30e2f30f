/*
 * Checks the JSON wire format for management requests and responses. Each value must survive a
 * round trip through toJson and decode, and fixed values must encode to exact bytes. Decoding must
 * accept some lenient forms, and each refusal must throw a ManagementError whose sentence names
 * what to send instead. Bodies are written with a `$S` placeholder, which withScene fills with the
 * one scene UUID in kScene, so the same id appears in the expected JSON and in the Uuid the test
 * parses.
 */
#include "common/ManagementProtocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <kadrel/Json.hpp>

namespace kadrel::desktop {
namespace {

// Written in upper case, the form toJson is expected to produce; a lower-case copy is tested
// separately for decoding.
constexpr std::string_view kScene = "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";

// Replaces only the first `$S`, since every body here names at most one scene. A body without a
// placeholder comes back unchanged.
std::string withScene(std::string_view json) {
  std::string text(json);
  const std::size_t at = text.find("$S");
  if (at != std::string::npos) text.replace(at, 2, kScene);
  return text;
}

// Each request goes to JSON and back and must compare equal. The cases include a quote and newline
// in a name, non-ASCII text, an optional display list, both auto-restore values and wallpaper
// options with a colour array.
TEST(ManagementProtocol, RequestsRoundTripThroughTheirJson) {
  const Uuid scene = *Uuid::parse(kScene);
  const std::vector<ManagementRequest> requests{
      ManagementRequest::create("Work \"mail\"\n"),
      ManagementRequest::create("Two", std::vector<std::string>{"DP-1", "HDMI-2"}),
      ManagementRequest::rename(scene, "Späť"),
      ManagementRequest::remove(scene),
      ManagementRequest::record(scene),
      ManagementRequest::wallpaper(scene, "/home/u/pic.png", "DP-1"),
      ManagementRequest::undo(),
      ManagementRequest::notices(),
      ManagementRequest::reload(),
      ManagementRequest::windows(),
      ManagementRequest::displays(),
      ManagementRequest::autoRestore(scene, true),
      ManagementRequest::autoRestore(scene, false),
      ManagementRequest::restore(scene, false),
      ManagementRequest::wallpaper(scene, "/p.jpg", "DP-1", WallpaperOptions{2, true, std::vector{0.0, 0.5, 1.0, 1.0}}),
  };
  for (const ManagementRequest& request : requests) {
    const std::string json = toJson(request);
    // Streaming `json` into the failure message shows the encoding that did not survive.
    EXPECT_EQ(ManagementRequest::decode(json), request) << json;
  }
  // The remove request is written with the action name "delete", and its keys come in the order
  // version, action, scene.
  EXPECT_EQ(toJson(ManagementRequest::remove(scene)), withScene(R"({"version":1,"action":"delete","scene":"$S"})"));
}

// The bytes on the wire, which older and newer command lines read alike.
TEST(ManagementProtocol, WritesTheSameBytesAsEveryVersionBefore) {
  const Uuid scene = *Uuid::parse(kScene);
  // In the expected text below, these arguments appear as id, name, displayIDs, windowCount 3,
  // active true and paused false.
  const LocalSceneEntry entry(scene, "Work", {"DP-1"}, 3, true, false);
  // Each pair is an actual encoding and the exact text it must equal, so key order and number form
  // are fixed. Slashes and non-ASCII letters are written unescaped, 0.0 is written as 0, and
  // window fields holding std::nullopt are left out rather than written as null.
  const std::pair<std::string, std::string_view> cases[] = {
      {toJson(ManagementRequest::create("Späť \"q\" \\ /", std::vector<std::string>{"DP-1", "HDMI-2"})),
       R"({"version":1,"action":"new","name":"Späť \"q\" \\ /","displayIDs":["DP-1","HDMI-2"]})"},
      {toJson(ManagementRequest::wallpaper(scene, "/p.jpg", "DP-1", WallpaperOptions{2, true, std::vector{0.0, 0.5}})),
       R"({"version":1,"action":"wallpaper","scene":"$S","file":"/p.jpg","displayID":"DP-1",)"
       R"("options":{"scaling":2,"allowClipping":true,"fillColor":[0,0.5]}})"},
      {toJson(ManagementRequest::undo()), R"({"version":1,"action":"undo"})"},
      {toJson(ManagementRequest::reload()), R"({"version":1,"action":"reload"})"},
      {toJson(ManagementRequest::autoRestore(scene, false)),
       R"({"version":1,"action":"auto","scene":"$S","on":false})"},
      {toJson(ManagementRequest::restore(scene, false)),
       R"({"version":1,"action":"restore","scene":"$S","launch":false})"},
      {toJson(ManagementResponse::success(entry)),
       R"({"version":1,"ok":true,"scene":{"id":"$S","name":"Work","displayIDs":["DP-1"],"windowCount":3,)"
       R"("active":true,"paused":false}})"},
      {toJson(ManagementResponse::failure("Choose another \"name\".")),
       R"({"version":1,"ok":false,"error":"Choose another \"name\"."})"},
      {toJson(ManagementResponse::withWindows(
           {{4194307, "XTerm", "xterm", "~", std::nullopt, {1, 2, 3, 4}, true, std::nullopt}})),
       R"({"version":1,"ok":true,"windows":[{"id":4194307,"application":"XTerm","bundleID":"xterm","title":"~",)"
       R"("frame":{"x":1,"y":2,"width":3,"height":4},"minimized":true}]})"},
      {toJson(ManagementResponse::withDisplays({{"DP-1", "Left", {0, 0, 8, 6}, {0, 1, 8, 5}, true}})),
       R"({"version":1,"ok":true,"displays":[{"id":"DP-1","name":"Left","bounds":{"x":0,"y":0,"width":8,"height":6},)"
       R"("usable":{"x":0,"y":1,"width":8,"height":5},"primary":true}]})"},
  };
  // The expected text gets its scene id here, after the encodings were made from the parsed Uuid.
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, withScene(expected));
}

// Decoding is looser than encoding: keys may come in any order, the version may be written as 1.0,
// a null displayIDs is taken as absent, and a lower-case UUID parses to the same id.
TEST(ManagementProtocol, RequestDecodingAcceptsNullsLowerCaseUuidsAndIntegralVersion) {
  const ManagementRequest request =
      ManagementRequest::decode(R"({"action":"new","version":1.0,"name":"A","displayIDs":null})");
  EXPECT_EQ(request, ManagementRequest::create("A"));
  const ManagementRequest lower =
      ManagementRequest::decode(R"({"version":1,"action":"record","scene":"0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9"})");
  EXPECT_EQ(lower.scene, Uuid::parse(kScene));
  std::string longest;
  // Each emoji is 4 bytes of UTF-8, so 256 of them make 1024 bytes. That is exactly the name
  // limit, one byte short of the 1025-byte name refused below.
  for (int i = 0; i < 256; ++i) longest += "\U0001F600";
  EXPECT_EQ(ManagementRequest::decode(toJson(ManagementRequest::create(longest))).name, longest);
}

// Every body must be refused with a ManagementError whose text contains the given fragment. Any
// other exception escapes and fails the test.
TEST(ManagementProtocol, RequestDecodingRefusesWithASentenceNamingTheFix) {
  struct Case {
    std::string body;
    std::string_view mentions;  // a piece of the sentence the client shows
  };
  // The cases cover these refusals. The body size limits sit at 0 and 65537 bytes. A duplicate key
  // is refused like an unknown one. "version" given as a string or as 1.5 is refused differently
  // from 2. Action names are case-sensitive, and each action refuses keys it does not take. The
  // 60000-byte rename stays under the body limit, so only the name length can refuse it.
  const std::vector<Case> cases{
      {"", "1 to 65536 bytes"},
      {std::string(65'537, ' '), "1 to 65536 bytes"},
      {"{", "one JSON object"},
      {"[]", "one JSON object"},
      {R"("new")", "one JSON object"},
      {R"({"version":1,"action":"new","name":"A","colour":"red"})", "Use only the keys"},
      {R"({"version":1,"action":"new","name":"A","name":"B"})", "Use only the keys"},
      {R"({"action":"new","name":"A"})", "\"version\" as the integer 1"},
      {R"({"version":"1","action":"new","name":"A"})", "\"version\" as the integer 1"},
      {R"({"version":1.5,"action":"new","name":"A"})", "\"version\" as the integer 1"},
      {R"({"version":2,"action":"new","name":"A"})", "version 1 is supported"},
      {R"({"version":1,"name":"A"})", "\"action\" as one of"},
      {R"({"version":1,"action":"NEW","name":"A"})", "\"action\" as one of"},
      {R"({"version":1,"action":"new","name":"A","scene":"$S"})", "does not take"},
      {R"({"version":1,"action":"delete","scene":"$S","name":"A"})", "does not take"},
      {R"({"version":1,"action":"undo","scene":"$S"})", "does not take"},
      {R"({"version":1,"action":"auto","scene":"$S"})", "\"on\" as true or false"},
      {R"({"version":1,"action":"auto","scene":"$S","on":1})", "\"on\" as true or false"},
      {R"({"version":1,"action":"auto","on":true})", "scene UUID"},
      {R"({"version":1,"action":"record","scene":"$S","on":true})", "does not take"},
      {R"({"version":1,"action":"restore","scene":"$S"})", "\"launch\" as true or false"},
      {R"({"version":1,"action":"restore","scene":"$S","launch":"no"})", "\"launch\" as true or false"},
      {R"({"version":1,"action":"record","scene":"$S","launch":false})", "does not take"},
      {R"({"version":1,"action":"new"})", "\"name\" as a non-empty text"},
      {R"({"version":1,"action":"new","name":""})", "\"name\" as a non-empty text"},
      {R"({"version":1,"action":"new","name":7})", "\"name\" as a non-empty text"},
      {R"({"version":1,"action":"new","name":")" + std::string(1'025, 'n') + "\"}", "at most 1024 bytes"},
      {R"({"version":1,"action":"rename","scene":"$S","name":")" + std::string(60'000, 'n') + "\"}",
       "at most 1024 bytes"},
      {R"({"version":1,"action":"new","name":"A","displayIDs":"DP-1"})", "\"displayIDs\""},
      {R"({"version":1,"action":"new","name":"A","displayIDs":[]})", "\"displayIDs\""},
      {R"({"version":1,"action":"new","name":"A","displayIDs":["DP-1",""]})", "\"displayIDs\""},
      {R"({"version":1,"action":"rename","name":"A"})", "\"scene\" as a scene UUID"},
      {R"({"version":1,"action":"record","scene":"{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}"})", "\"scene\""},
      {R"({"version":1,"action":"delete","scene":null})", "\"scene\""},
      {R"({"version":1,"action":"wallpaper","scene":"$S","file":"pic.png","displayID":"D"})", "absolute path"},
      {R"({"version":1,"action":"wallpaper","scene":"$S","displayID":"D"})", "absolute path"},
      {R"({"version":1,"action":"wallpaper","scene":"$S","file":"/p.png"})", "\"displayID\""},
      {R"({"version":1,"action":"wallpaper","scene":"$S","file":"/p.png","displayID":"D","options":[]})",
       "\"options\""},
      {R"({"version":1,"action":"wallpaper","scene":"$S","file":"/p.png","displayID":"D","options":{"scaling":4}})",
       "\"options\""},
      {R"({"version":1,"action":"wallpaper","scene":"$S","file":"/p.png","displayID":"D","options":{"tile":1}})",
       "\"options\""},
      {R"({"version":1,"action":"wallpaper","scene":"$S","file":"/p.png","displayID":"D",)"
       R"("options":{"fillColor":[0,0,0]}})",
       "\"options\""},
  };
  // The placeholder is filled per case, because several bodies are built at run time by
  // concatenation.
  for (const Case& c : cases) {
    const std::string body = withScene(c.body);
    try {
      ManagementRequest::decode(body);
      // Only the first 200 bytes are shown, so the 65537-byte body does not flood the failure
      // output.
      ADD_FAILURE() << "accepted " << body.substr(0, 200);
    } catch (const ManagementError& error) {
      EXPECT_NE(std::string_view(error.what()).find(c.mentions), std::string_view::npos)
          << body.substr(0, 200) << " -> " << error.what();
    }
  }
}

// Every response kind must round-trip, including empty notice and window lists, a window with a
// negative fractional x and all optional fields set, and a restore outcome.
TEST(ManagementProtocol, ResponsesRoundTripAndRefuseWhatIsNotAnAnswer) {
  const LocalSceneEntry entry(*Uuid::parse(kScene), "Work", {"DP-1"}, 3, true, false);
  for (const ManagementResponse& response :
       {ManagementResponse::success(entry), ManagementResponse::failure("Choose another \"name\"."),
        ManagementResponse::withNotices({}), ManagementResponse::withNotices({"Read from the backup."}),
        ManagementResponse::withWindows({}),
        ManagementResponse::withWindows({{7, "XLogo", "XLogo", "logo", "DP-1", {-10.5, 0, 300, 200}, false, 2}}),
        ManagementResponse::withDisplays({{"DP-1", "Left", {0, 0, 8, 6}, {0, 1, 8, 5}, true}}),
        ManagementResponse::withOutcome(RestoreOutcome(*Uuid::parse(kScene), *Uuid::parse(kScene), 2, 1, 1, 0, false,
                                                       true, false, 0, 0, false, 0, 0, {"Started XLogo."}))}) {
    EXPECT_EQ(ManagementResponse::decode(toJson(response)), response);
  }
  // A response must carry exactly one complete answer. Refused are: success with none, failure
  // without an error, extra keys, version 2, a non-boolean ok, a bad scene id, an empty notice,
  // notices on a failure, two answers at once, partial records and a non-JSON body.
  for (const std::string_view body : {
           R"({"version":1,"ok":true})",
           R"({"version":1,"ok":false})",
           R"({"version":1,"ok":false,"error":"x","scene":null,"extra":1})",
           R"({"version":2,"ok":false,"error":"x"})",
           R"({"version":1,"ok":"yes","error":"x"})",
           R"({"version":1,"ok":true,"scene":{"id":"nope"}})",
           R"({"version":1,"ok":true,"notices":[""]})",
           R"({"version":1,"ok":false,"error":"x","notices":[]})",
           // One answer per success, and each record whole.
           R"({"version":1,"ok":true,"notices":[],"windows":[]})",
           R"({"version":1,"ok":true,"windows":[{"id":1}]})",
           R"({"version":1,"ok":true,"displays":[{"id":"D","name":"N","bounds":{},"usable":{},"primary":true}]})",
           R"({"version":1,"ok":true,"windows":{}})",
           R"({"version":1,"ok":true,"outcome":{"total":1}})",
           "not json",
       }) {
    EXPECT_THROW(ManagementResponse::decode(body), ManagementError) << body;
  }
}

// Each of 0xFF and 0xFE is not valid UTF-8 and comes back as U+FFFD (EF BF BD). The control byte
// 0x01 is valid and comes back unchanged.
TEST(ManagementProtocol, TextsThatAreNotUtf8StillGiveJsonAStrictReaderAccepts) {
  const ManagementResponse response = ManagementResponse::failure("Cannot read /tmp/\xff\xfe.png\x01.");
  const ManagementResponse read = ManagementResponse::decode(toJson(response));
  EXPECT_EQ(read.error, "Cannot read /tmp/\xEF\xBF\xBD\xEF\xBF\xBD.png\x01.");
}

}  // namespace
}  // namespace kadrel::desktop
