// The host's checks on raw frames must answer exactly as reading the record
// and asking it would. The rules are covered case by case in BrowserTest (which
// also runs every rule case through the host's check); here the JSON form:
// what reads as a message at all, and which requests the host forwards.
#include <gtest/gtest.h>

#include <simdjson.h>

#include <string>
#include <vector>

#include "BrowserVerdict.hpp"
#include "browser/BrowserMessageCheck.hpp"
#include "kadrel/Browser.hpp"

namespace kadrel {
namespace {

const std::string kProfile = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
const std::string kID = "0B6D5C1E-3A5F-4B9A-9C1D-2E3F4A5B6C7D";
const std::string kToken = "A1B2C3D4-E5F6-4708-9A0B-1C2D3E4F5A6B";

bool recordIsForwardable(const std::string& json) {
  try {
    const BrowserMessage message = fromJson<BrowserMessage>(json);
    return message.version == 1 && message.type == "request" &&
           BrowserMessage::isRequestCommand(message.command.value_or(""));
  } catch (const JsonError&) {
    return false;
  }
}

std::string window(const std::string& tabs, const std::string& extra = "", const std::string& selected = "0") {
  return R"({"profileID":")" + kProfile + R"(","token":")" + kToken +
         R"(","title":"T","frame":{"x":0,"y":0,"width":10,"height":10},"tabs":[)" + tabs +
         R"(],"groups":[],"selectedIndex":)" + selected + R"(,"preferredFocus":false)" + extra + "}";
}

std::string tab(const std::string& extra = "") {
  return R"({"token":")" + kToken + R"(","url":"https://example.com/","pinned":false)" + extra + "}";
}

std::string response(const std::string& members) {
  return R"({"version":1,"type":"response","id":")" + kID + R"(","profileID":")" + kProfile + R"(")" + members + "}";
}

TEST(BrowserMessageCheck, ReadsMessagesFromTheBrowserAsTheRecordsDo) {
  const struct {
    const char* name;
    std::string json;
    bool passes;
  } cases[] = {
      {"response with a window", response(R"(,"windows":[)" + window(tab()) + "]"), true},
      {"hello", R"({"version":1,"type":"hello","profileID":")" + kProfile + R"("})", true},
      {"version as 1.0", R"({"version":1.0,"type":"hello","profileID":")" + kProfile + R"("})", true},
      {"version as 1.5", R"({"version":1.5,"type":"hello","profileID":")" + kProfile + R"("})", false},
      {"version as text", R"({"version":"1","type":"hello","profileID":")" + kProfile + R"("})", false},
      {"version beyond 64 bits", R"({"version":1e30,"type":"hello","profileID":")" + kProfile + R"("})", false},
      {"version unsigned 64 bits",
       R"({"version":18446744073709551615,"type":"hello","profileID":")" + kProfile + R"("})", false},
      {"first of repeated keys wins", R"({"version":1,"version":2,"type":"hello","profileID":")" + kProfile + R"("})",
       true},
      {"first of repeated keys loses", R"({"version":2,"version":1,"type":"hello","profileID":")" + kProfile + R"("})",
       false},
      {"optionals null", response(R"(,"windows":null,"results":null,"error":null,"command":null,"deadline":null)"),
       true},
      {"hello with null windows and an id of null",
       R"({"version":1,"type":"hello","id":null,"windows":null,"profileID":")" + kProfile + R"("})", true},
      {"unknown keys anywhere",
       response(R"(,"x":[1,{}],"windows":[)" + window(tab(R"(,"y":null)"), R"(,"z":{})") + "]"), true},
      {"unexamined field of the wrong type", response(R"(,"deadline":"soon")"), false},
      {"animate not a bool", response(R"(,"animate":1)"), false},
      {"focusToken not a text", R"({"version":1,"type":"hello","focusToken":5,"profileID":")" + kProfile + R"("})",
       false},
      {"error not a text", response(R"(,"error":["x"])"), false},
      {"windows not a list", response(R"(,"windows":{})"), false},
      {"tab without pinned", response(R"(,"windows":[)" + window(R"({"token":")" + kToken + R"(","url":"a:b"})") + "]"),
       false},
      {"tab group not a text", response(R"(,"windows":[)" + window(tab(R"(,"group":1)")) + "]"), false},
      {"tab group null", response(R"(,"windows":[)" + window(tab(R"(,"group":null)")) + "]"), true},
      {"focusTimestamp not a number", response(R"(,"windows":[)" + window(tab(), R"(,"focusTimestamp":"now")") + "]"),
       false},
      {"frame missing a side",
       response(R"(,"windows":[{"profileID":")" + kProfile + R"(","token":")" + kToken +
                R"(","title":"","frame":{"x":0,"y":0,"width":1},"tabs":[)" + tab() +
                R"(],"groups":[],"selectedIndex":0,"preferredFocus":false}])"),
       false},
      {"selectedIndex as 0.0", response(R"(,"windows":[)" + window(tab(), "", "0.0") + "]"), true},
      {"selectedIndex as 0.5", response(R"(,"windows":[)" + window(tab(), "", "0.5") + "]"), false},
      {"result without ok", response(R"(,"results":[{"token":")" + kToken + R"("}])"), false},
      {"result with a valid snapshot",
       response(R"(,"results":[{"token":")" + kToken + R"(","ok":false,"snapshot":)" + window(tab()) + "}]"), true},
      {"result whose snapshot does not read",
       response(R"(,"results":[{"token":")" + kToken + R"(","ok":false,"snapshot":{}}])"), false},
      {"a list", "[1,2,3]", false},
      {"not JSON", R"({"version":1,)", false},
      {"bad UTF-8", R"({"version":1,"type":"hello","profileID":")" + kProfile + "\",\"x\":\"\xC3\x28\"}", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing::recordsAccept(c.json), c.passes);
    EXPECT_EQ(BrowserMessageCheck::passesFromBrowser(simdjson::padded_string(c.json)), c.passes);
  }
}

TEST(BrowserMessageCheck, ForwardsRequestsAsTheRecordsDo) {
  const std::string head = R"({"version":1,"type":"request","command":"focus")";
  const struct {
    const char* name;
    std::string json;
    bool forwardable;
  } cases[] = {
      {"every command", head + "}", true},
      {"other fields unjudged",
       head + R"(,"id":"x","windows":[)" + window(R"({"token":"t","url":" ","pinned":true})") +
           R"(],"results":[{"token":"r","ok":true}],"deadline":1e300,"animate":true})",
       true},
      {"version 1.0", R"({"version":1.0,"type":"request","command":"bind"})", true},
      {"version 2", R"({"version":2,"type":"request","command":"focus"})", false},
      {"a response", R"({"version":1,"type":"response","command":"focus"})", false},
      {"no command", R"({"version":1,"type":"request"})", false},
      {"null command", R"({"version":1,"type":"request","command":null})", false},
      {"unknown command", R"({"version":1,"type":"request","command":"list"})", false},
      {"command in capitals", R"({"version":1,"type":"request","command":"FOCUS"})", false},
      {"a window that does not read", head + R"(,"windows":[{}]})", false},
      {"a result that does not read", head + R"(,"results":[{"token":"r","ok":true,"snapshot":[]}]})", false},
      {"deadline not a number", head + R"(,"deadline":"soon"})", false},
      {"not JSON", "request", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recordIsForwardable(c.json), c.forwardable);
    EXPECT_EQ(BrowserMessageCheck::isForwardableRequest(simdjson::padded_string(c.json)), c.forwardable);
  }
}

}  // namespace
}  // namespace kadrel
