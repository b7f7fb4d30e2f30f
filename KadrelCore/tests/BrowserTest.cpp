#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <simdjson.h>

#include "browser/BrowserMessageCheck.hpp"
#include "kadrel/Browser.hpp"
#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/Date.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel {
namespace {

const std::string kProfile = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
const std::string kMessageID = "0B6D5C1E-3A5F-4B9A-9C1D-2E3F4A5B6C7D";
const std::string kWindow = "A1B2C3D4-E5F6-4708-9A0B-1C2D3E4F5A6B";
const std::string kGroup = "11111111-2222-4333-8444-555555555555";

std::string newToken() { return Uuid::random().text(); }

std::string repeated(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// A pinned tab, then two tabs in one group: valid as it stands.
BrowserWindowSnapshot validWindow() {
  return BrowserWindowSnapshot{
      .profileID = kProfile,
      .token = kWindow,
      .title = "Inbox",
      .frame = Rect{0, 25, 1280, 775},
      .tabs = {BrowserTab{newToken(), "https://mail.example.com/", true, std::nullopt},
               BrowserTab{newToken(), "http://example.com/a?b=c#d", false, kGroup},
               BrowserTab{newToken(), "file:///Users/me/notes.txt", false, kGroup}},
      .groups = {BrowserGroup{kGroup, "Reading", "blue", false}},
      .selectedIndex = 1,
      .preferredFocus = false,
      .focusTimestamp = std::nullopt,
  };
}

BrowserMessage validResponse() {
  return BrowserMessage{.type = "response", .id = kMessageID, .profileID = kProfile, .windows = {{validWindow()}}};
}

BrowserMessage hello() { return BrowserMessage{.type = "hello", .profileID = kProfile}; }

// The host judges the JSON text without building the record; it must come to
// the same answer for every message JSON can hold.
void expectHostAgrees(const BrowserMessage& message, bool passes) {
  std::string json;
  try {
    json = toJson(message);
  } catch (const JsonError&) {
    return;  // not encodable (a non-finite frame): no frame can carry it
  }
  EXPECT_EQ(BrowserMessageCheck::passesFromBrowser(simdjson::padded_string(json)), passes) << json.substr(0, 300);
}

bool passesValidation(const BrowserMessage& message) {
  bool passes = true;
  try {
    message.validateFromBrowser();
  } catch (const BrowserProtocolError& error) {
    EXPECT_EQ(error.value(), BrowserProtocolError::invalidMessage);
    passes = false;
  }
  expectHostAgrees(message, passes);
  return passes;
}

// --- JSON form ---

TEST(BrowserJson, HelloReadsWithEveryOtherFieldAbsent) {
  const BrowserMessage message =
      fromJson<BrowserMessage>(R"({"version":1,"type":"hello","profileID":")" + kProfile + R"("})");
  EXPECT_EQ(message.version, 1);
  EXPECT_EQ(message.type, "hello");
  EXPECT_EQ(message.profileID, kProfile);
  EXPECT_EQ(toJson(message), R"({"version":1,"type":"hello","profileID":")" + kProfile + R"("})");
}

TEST(BrowserJson, MissingRequiredKeyOrWrongTypeFailsTheWholeDocument) {
  const std::string tab = R"({"token":"t","url":"u","pinned":false})";
  const std::string group = R"({"token":"g","title":"","color":"red","collapsed":true})";
  const std::string frame = R"({"x":0,"y":0,"width":1,"height":1})";
  const std::string window = R"({"profileID":"p","token":"w","title":"","frame":)" + frame + R"(,"tabs":[)" + tab +
                             R"(],"groups":[],"selectedIndex":0,"preferredFocus":false})";
  struct Case {
    std::function<void(std::string_view)> decode;
    std::string json;
    JsonError::Code code;
    std::string path;
  };
  const auto asTab = [](std::string_view j) { fromJson<BrowserTab>(j); };
  const auto asGroup = [](std::string_view j) { fromJson<BrowserGroup>(j); };
  const auto asWindow = [](std::string_view j) { fromJson<BrowserWindowSnapshot>(j); };
  const auto asResult = [](std::string_view j) { fromJson<BrowserWindowResult>(j); };
  const auto asMessage = [](std::string_view j) { fromJson<BrowserMessage>(j); };
  const Case cases[] = {
      {asTab, R"({"token":"t","url":"u"})", JsonError::missingKey, "pinned"},
      {asTab, R"({"token":"t","url":"u","pinned":0})", JsonError::wrongType, "pinned"},
      {asTab, R"({"token":"t","url":"u","pinned":false,"group":7})", JsonError::wrongType, "group"},
      {asGroup, R"({"token":"g","title":"","color":"red"})", JsonError::missingKey, "collapsed"},
      {asWindow,
       R"({"profileID":"p","token":"w","title":"","frame":)" + frame + R"(,"tabs":[],"groups":[],"selectedIndex":0})",
       JsonError::missingKey, "preferredFocus"},
      {asWindow,
       R"({"profileID":"p","token":"w","title":"","frame":{"x":0,"y":0,"width":1},"tabs":[],"groups":[],"selectedIndex":0,"preferredFocus":false})",
       JsonError::missingKey, "frame.height"},
      {asWindow,
       R"({"profileID":"p","token":"w","title":"","frame":)" + frame +
           R"(,"tabs":[],"groups":[],"selectedIndex":0.5,"preferredFocus":false})",
       JsonError::outOfRange, "selectedIndex"},
      {asWindow,
       R"({"profileID":"p","token":"w","title":"","frame":)" + frame + R"(,"tabs":[)" + tab + "," + group +
           R"(],"groups":[],"selectedIndex":0,"preferredFocus":false})",
       JsonError::missingKey, "tabs[1].url"},
      {asResult, R"({"token":"w"})", JsonError::missingKey, "ok"},
      {asResult, R"({"token":"w","ok":true,"snapshot":{"token":"w"}})", JsonError::missingKey, "snapshot.profileID"},
      {asMessage, R"({"type":"hello","profileID":"p"})", JsonError::missingKey, "version"},
      {asMessage, R"({"version":"1","type":"hello"})", JsonError::wrongType, "version"},
      {asMessage, R"({"version":1})", JsonError::missingKey, "type"},
      {asMessage, R"({"version":1,"type":"response","windows":[)" + window + R"(,{}]})", JsonError::missingKey,
       "windows[1].profileID"},
      {asMessage, R"({"version":1,"type":"response","results":[{"token":"w","ok":true,"reason":false}]})",
       JsonError::wrongType, "results[0].reason"},
      {asMessage, R"({"version":1,"type":"request","deadline":"soon"})", JsonError::wrongType, "deadline"},
  };
  for (const Case& c : cases) {
    try {
      c.decode(c.json);
      ADD_FAILURE() << "decoded: " << c.json;
    } catch (const JsonError& error) {
      EXPECT_EQ(error.value(), c.code) << c.json;
      EXPECT_EQ(error.path(), c.path) << c.json;
    }
  }
}

TEST(BrowserJson, NullOrMissingOptionalsAreAbsentAndUnknownKeysAreDropped) {
  const std::string text =
      R"({"extra":1,"version":1,"type":"response","id":null,"profileID":"p","results":[{"token":"w","ok":false,)"
      R"("snapshot":{"profileID":"p","token":"w","title":"T","frame":{"x":0,"y":0,"width":1,"height":1,"depth":3},)"
      R"("tabs":[{"token":"t","url":"u","pinned":false,"group":null,"muted":true}],)"
      R"("groups":[{"token":"g","title":"","color":"red","collapsed":true,"shared":[]}],)"
      R"("selectedIndex":0,"preferredFocus":true,"hidden":{}},"retry":2}],"animate":null})";
  const BrowserMessage message = fromJson<BrowserMessage>(text);
  EXPECT_FALSE(message.id);
  EXPECT_FALSE(message.animate);
  const BrowserWindowResult& result = message.results->at(0);
  EXPECT_FALSE(result.reason);
  EXPECT_FALSE(result.snapshot->focusTimestamp);
  EXPECT_FALSE(result.snapshot->tabs.at(0).group);
  EXPECT_EQ(toJson(message),
            R"({"version":1,"type":"response","profileID":"p","results":[{"token":"w","ok":false,)"
            R"("snapshot":{"profileID":"p","token":"w","title":"T","frame":{"x":0,"y":0,"width":1,"height":1},)"
            R"("tabs":[{"token":"t","url":"u","pinned":false}],)"
            R"("groups":[{"token":"g","title":"","color":"red","collapsed":true}],)"
            R"("selectedIndex":0,"preferredFocus":true}}]})");
}

TEST(BrowserJson, EveryFieldRoundTrips) {
  BrowserWindowSnapshot window = validWindow();
  window.focusTimestamp = 7.25;
  window.preferredFocus = true;
  const BrowserMessage message{1,
                               "response",
                               kMessageID,
                               kProfile,
                               "x",
                               {{window}},
                               {{BrowserWindowResult{kWindow, false, "gone", window}}},
                               "oops",
                               "f",
                               "b",
                               1.5e9,
                               false,
                               "c"};
  const std::string text = toJson(message);
  EXPECT_EQ(toJson(fromJson<BrowserMessage>(text)), text);
  EXPECT_EQ(fromJson<BrowserWindowSnapshot>(toJson(window)), window);
  EXPECT_EQ(fromJson<BrowserTab>(toJson(window.tabs[1].owned())), window.tabs[1]);
  EXPECT_EQ(fromJson<BrowserGroup>(toJson(window.groups[0])), window.groups[0]);
  EXPECT_EQ(toJson(fromJson<BrowserWindowResult>(toJson(*message.results->begin()))),
            toJson(*message.results->begin()));
}

// A window's tabs share one block of text: every change must leave each tab
// with its own texts, an absent group apart from an empty one, and a tab
// appended from the list itself intact when the block has to grow.
TEST(BrowserTabList, KeepsEveryTabsTextsThroughAppendsEditsAndGrowth) {
  const std::vector<BrowserTab> tabs{
      {"t-pinned", "https://mail.example.com/", true, std::nullopt},
      {"t-grouped", "http://example.com/a?b=c#d", false, "g"},
      {"t-empty-group", "about:blank", false, ""},
  };
  BrowserTabList list{tabs[0], tabs[1], tabs[2]};
  ASSERT_EQ(list.size(), 3u);
  for (std::size_t i = 0; i < tabs.size(); ++i) EXPECT_EQ(list[i], tabs[i]) << i;
  EXPECT_NE(list[1], list[2].owned().view()) << "an empty group is a group";
  EXPECT_FALSE(list[0].group);

  // Appending the list's own tabs, many times over, makes the block grow
  // while the tab being appended still points into it.
  std::vector<BrowserTab> expected = tabs;
  for (std::size_t round = 0; round < 40; ++round) {
    list.push_back(list[round % 3]);
    expected.push_back(tabs[round % 3]);
  }
  list.edit(1, [](BrowserTab& tab) { tab.url = "https://example.org/" + std::string(300, 'x'); });
  expected[1].url = "https://example.org/" + std::string(300, 'x');
  list.replace(2, BrowserTab{"t-new", "file:///notes.txt", false, std::nullopt});
  expected[2] = BrowserTab{"t-new", "file:///notes.txt", false, std::nullopt};
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(list[i], expected[i]) << i;
  EXPECT_EQ(list, BrowserTabList(std::span<const BrowserTab>(expected)));
  BrowserWindowSnapshot window;
  window.tabs = list;
  EXPECT_EQ(fromJson<BrowserWindowSnapshot>(toJson(window)).tabs, list);

  EXPECT_THROW(list.at(expected.size()), std::out_of_range);
  EXPECT_THROW(list.replace(expected.size(), tabs[0]), std::out_of_range);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_NE(list, BrowserTabList{tabs[0]});
}

TEST(BrowserJson, RequestCarriesVersionOneAndADeadlineTwentyEightSecondsAhead) {
  const double before = Date::now().secondsSince1970();
  const BrowserMessage request = BrowserMessage::request("request", kMessageID, kProfile, "focus", std::nullopt,
                                                         kWindow, std::nullopt, true, std::nullopt);
  const double after = Date::now().secondsSince1970();
  ASSERT_TRUE(request.deadline);
  EXPECT_GE(*request.deadline, before + 28.0);
  EXPECT_LE(*request.deadline, after + 28.0);

  const std::string json = toJson(request);
  EXPECT_EQ(json.rfind(R"({"version":1,"type":"request","id":")" + kMessageID + R"(","profileID":")" + kProfile +
                           R"(","command":"focus","focusToken":")" + kWindow + R"(","deadline":)",
                       0),
            0u)
      << json;
  EXPECT_EQ(json.find("results"), std::string::npos);
  EXPECT_EQ(json.find("error"), std::string::npos);
}

TEST(BrowserCommands, OnlyTheFiveRequestCommandsAreForwardable) {
  for (std::string_view command : {"capture", "restore", "focus", "bind", "cancel"}) {
    EXPECT_TRUE(BrowserMessage::isRequestCommand(command)) << command;
  }
  for (std::string_view command : {"", "list", "Focus", "focus ", "captures"}) {
    EXPECT_FALSE(BrowserMessage::isRequestCommand(command)) << command;
  }
}

// --- Messages from the browser ---

struct MessageCase {
  const char* name;
  std::function<void(BrowserMessage&)> change;
  bool passes;
};

void expectCases(const BrowserMessage& base, const std::vector<MessageCase>& cases) {
  for (const MessageCase& c : cases) {
    BrowserMessage message = base;
    c.change(message);
    EXPECT_EQ(passesValidation(message), c.passes) << c.name;
  }
}

// One emoji with a skin-tone modifier: one user-perceived character, eight bytes.
const std::string kThumbsUp = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";

TEST(BrowserValidation, HelloCarriesAProfileAndNothingOfARequestOrResponse) {
  expectCases(hello(), {
                           {"as built", [](BrowserMessage&) {}, true},
                           {"with an error text", [](BrowserMessage& m) { m.error = "whatever"; }, true},
                           {"with request-only fields",
                            [](BrowserMessage& m) {
                              m.focusToken = "x";
                              m.deadline = -1;
                            },
                            true},
                           {"lower-case profile",
                            [](BrowserMessage& m) { m.profileID = "6f9619ff-8b86-4011-b42d-00c04fc964ff"; }, true},
                           {"profile not a UUID", [](BrowserMessage& m) { m.profileID = "profile-1"; }, false},
                           {"no profile", [](BrowserMessage& m) { m.profileID.reset(); }, false},
                           {"version 2", [](BrowserMessage& m) { m.version = 2; }, false},
                           {"with an id", [](BrowserMessage& m) { m.id = kMessageID; }, false},
                           {"with windows", [](BrowserMessage& m) { m.windows.emplace(); }, false},
                           {"with results", [](BrowserMessage& m) { m.results.emplace(); }, false},
                           {"with a command", [](BrowserMessage& m) { m.command = "capture"; }, false},
                           {"type in capitals", [](BrowserMessage& m) { m.type = "HELLO"; }, false},
                           {"a request",
                            [](BrowserMessage& m) {
                              m.type = "request";
                              m.command = "focus";
                            },
                            false},
                       });
}

TEST(BrowserValidation, ResponseRules) {
  const BrowserWindowResult result{kWindow, true, std::nullopt, validWindow()};
  expectCases(
      validResponse(),
      {
          {"as built", [](BrowserMessage&) {}, true},
          {"no windows", [](BrowserMessage& m) { m.windows.reset(); }, true},
          {"a result", [&](BrowserMessage& m) { m.results = {{result}}; }, true},
          {"no id", [](BrowserMessage& m) { m.id.reset(); }, false},
          {"id not a UUID", [](BrowserMessage& m) { m.id = "42"; }, false},
          {"with a command", [](BrowserMessage& m) { m.command = "capture"; }, false},
          {"version 0", [](BrowserMessage& m) { m.version = 0; }, false},
          {"100 windows", [](BrowserMessage& m) { m.windows->resize(100, validWindow()); }, true},
          {"101 windows", [](BrowserMessage& m) { m.windows->resize(101, validWindow()); }, false},
          {"100 results", [&](BrowserMessage& m) { m.results = std::vector(100, result); }, true},
          {"101 results", [&](BrowserMessage& m) { m.results = std::vector(101, result); }, false},
          {"error of 1,024 characters", [](BrowserMessage& m) { m.error = repeated(kThumbsUp, 1024); }, true},
          {"error of 1,025 characters", [](BrowserMessage& m) { m.error = repeated(kThumbsUp, 1025); }, false},
          {"window of a profile in other letter case",
           [](BrowserMessage& m) { m.windows->at(0).profileID = "6f9619ff-8b86-4011-b42d-00c04fc964ff"; }, false},
          {"invalid window", [](BrowserMessage& m) { m.windows->at(0).tabs.clear(); }, false},
          {"result token not a UUID",
           [&](BrowserMessage& m) {
             m.results = {{result}};
             m.results->at(0).token = "w";
           },
           false},
          {"reason of 1,024 characters",
           [&](BrowserMessage& m) {
             m.results = {{result}};
             m.results->at(0).reason = repeated("e\xCC\x81", 1024);
           },
           true},
          {"reason of 1,025 characters",
           [&](BrowserMessage& m) {
             m.results = {{result}};
             m.results->at(0).reason = repeated("e\xCC\x81", 1025);
           },
           false},
          {"result snapshot invalid",
           [&](BrowserMessage& m) {
             m.results = {{result}};
             m.results->at(0).snapshot->selectedIndex = 9;
           },
           false},
          {"result snapshot of another profile",
           [&](BrowserMessage& m) {
             m.results = {{result}};
             m.results->at(0).snapshot->profileID = kMessageID;
           },
           false},
      });
}

// --- One browser window ---

struct WindowCase {
  const char* name;
  std::function<void(BrowserWindowSnapshot&)> change;
  bool valid;
};

BrowserTab tab(bool pinned, std::optional<std::string> group = std::nullopt) {
  return BrowserTab{newToken(), "https://example.com/", pinned, std::move(group)};
}

TEST(BrowserWindowSnapshot, ValidKeepsTheBrowsersOwnLayout) {
  const std::string other = "22222222-3333-4444-8555-666666666666";
  const std::vector<WindowCase> cases = {
      {"as built", [](auto&) {}, true},
      {"pinned, pinned, unpinned",
       [](auto& w) {
         w.tabs = {tab(true), tab(true), tab(false)};
         w.groups.clear();
       },
       true},
      {"pinned, unpinned, pinned",
       [](auto& w) {
         w.tabs = {tab(true), tab(false), tab(true)};
         w.groups.clear();
       },
       false},
      {"group broken by an ungrouped tab",
       [](auto& w) {
         w.tabs = {tab(false), tab(false, kGroup), tab(false), tab(false, kGroup)};
       },
       false},
      {"group broken by another group",
       [&](auto& w) {
         w.tabs = {tab(false, kGroup), tab(false, other), tab(false, kGroup)};
         w.groups.push_back(BrowserGroup{other, "", "red", true});
       },
       false},
      {"two adjacent groups",
       [&](auto& w) {
         w.tabs = {tab(false, kGroup), tab(false, other)};
         w.groups.push_back(BrowserGroup{other, "", "red", true});
       },
       true},
      {"group with no tabs",
       [](auto& w) {
         w.groups.push_back(BrowserGroup{newToken(), "", "red", false});
       },
       false},
      {"grouped tab that is pinned", [](auto& w) { w.tabs.edit(0, [](BrowserTab& t) { t.group = kGroup; }); }, false},
      {"tab of an unknown group", [](auto& w) { w.tabs.replace(0, tab(false, newToken())); }, false},
      {"profile not a UUID", [](auto& w) { w.profileID = "Default"; }, false},
      {"token not a UUID", [](auto& w) { w.token = "12"; }, false},
      {"lower-case tokens", [](auto& w) { w.token = "a1b2c3d4-e5f6-4708-9a0b-1c2d3e4f5a6b"; }, true},
      {"empty frame", [](auto& w) { w.frame.width = 0; }, false},
      {"no tabs",
       [](auto& w) {
         w.tabs.clear();
         w.groups.clear();
         w.selectedIndex = 0;
       },
       false},
      {"500 tabs",
       [](auto& w) {
         while (w.tabs.size() < 500) w.tabs.push_back(tab(false));
       },
       true},
      {"501 tabs",
       [](auto& w) {
         while (w.tabs.size() < 501) w.tabs.push_back(tab(false));
       },
       false},
      {"500 groups",
       [](auto& w) {
         w.tabs.clear();
         w.groups.clear();
         for (int i = 0; i < 500; ++i) {
           w.groups.push_back(BrowserGroup{newToken(), "", "grey", false});
           w.tabs.push_back(tab(false, w.groups.back().token));
         }
       },
       true},
      {"selected is the last tab", [](auto& w) { w.selectedIndex = 2; }, true},
      {"selected is past the last tab", [](auto& w) { w.selectedIndex = 3; }, false},
      {"selected is negative", [](auto& w) { w.selectedIndex = -1; }, false},
      {"two tabs with one token", [](auto& w) { w.tabs.edit(2, [&](BrowserTab& t) { t.token = w.tabs[1].token; }); }, false},
      {"two groups with one token", [](auto& w) { w.groups.push_back(w.groups[0]); }, false},
      {"group token not a UUID",
       [](auto& w) {
         w.groups[0].token = "g";
         for (std::size_t i = 0; i < w.tabs.size(); ++i)
           w.tabs.edit(i, [](BrowserTab& t) {
             if (t.group) t.group = "g";
           });
       },
       false},
      {"colour in capitals", [](auto& w) { w.groups[0].color = "Blue"; }, false},
      {"unknown colour", [](auto& w) { w.groups[0].color = "black"; }, false},
      {"group title of 512 characters", [](auto& w) { w.groups[0].title = repeated(kThumbsUp, 512); }, true},
      {"group title of 513 characters", [](auto& w) { w.groups[0].title = repeated(kThumbsUp, 513); }, false},
      {"tab token not a UUID", [](auto& w) { w.tabs.edit(1, [](BrowserTab& t) { t.token = "t"; }); }, false},
      {"tab address not allowed", [](auto& w) { w.tabs.edit(2, [](BrowserTab& t) { t.url = "chrome://settings/"; }); }, false},
      {"unexamined fields",
       [](auto& w) {
         w.title = repeated(kThumbsUp, 5000);
         w.groups[0].collapsed = true;
         w.preferredFocus = true;
         w.focusTimestamp = -1e300;
       },
       true},
  };
  for (const WindowCase& c : cases) {
    BrowserWindowSnapshot window = validWindow();
    c.change(window);
    EXPECT_EQ(window.valid(), c.valid) << c.name;
    expectHostAgrees(BrowserMessage{.type = "response", .id = kMessageID, .profileID = kProfile, .windows = {{window}}},
                     c.valid);
  }
}

TEST(BrowserWindowSnapshot, AllowedURLTakesOrdinaryPagesOnly) {
  const std::string longPath = "https://example.com/" + std::string(32'768 - 20, 'a');
  const struct {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://example.com/path?q=1#top", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"Http://example.com", true},
      {"file:///Users/me/Documents/report%20final.pdf", true},
      {"FILE:///tmp/x", true},
      {"https://user:secret@example.com:8443/a?b?c#d/e?f", true},
      {"http://[::1]:8080/", true},
      {"http://example.com:/", true},
      {"chrome://newtab/", true},
      {"about:blank", true},
      {longPath, true},
      {longPath + "b", false},
      {"chrome://newtab", false},
      {"CHROME://newtab/", false},
      {"ABOUT:BLANK", false},
      {"about:blank#x", false},
      {"chrome://settings/", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"example.com/page", false},
      {"//example.com/", false},
      {"", false},
      {"https://example.com/a b", false},
      {"https://example.com/{x}", false},
      {"https://exämple.com/", false},
      {std::string("https://example.com/\0x", 22), false},
      {"http://[::1", false},
      {"https://example.com/%2", false},
      {"https://example.com/%zz", false},
      {"https://example.com/#a#b", false},
      {"https://example.com:80:81/", false},
      {"ht tp://example.com/", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(BrowserWindowSnapshot::allowedURL(url), allowed) << url.substr(0, 60);
  }
}

}  // namespace
}  // namespace kadrel
