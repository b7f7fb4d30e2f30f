#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kadrel/Matcher.hpp"

namespace kadrel {
namespace {

constexpr const char* kChrome = "com.google.Chrome";
constexpr const char* kNotes = "com.apple.Notes";
const std::optional<std::string> kNone;

Uuid idNumber(std::uint8_t n) {
  Uuid id;
  id.bytes[15] = n;
  return id;
}

SavedWindow saved(std::uint8_t n, const char* bundleID, std::optional<std::string> identifier, const char* title) {
  return SavedWindow(idNumber(n), bundleID, "App", std::move(identifier), title, "main", Rect{0, 0, 100, 100});
}

struct Case {
  const char* what;
  std::vector<SavedWindow> saved;
  std::vector<LiveWindow> live;
  std::map<Uuid, std::string> expected;
  bool dependsOnOrder = false;  // only with repeated saved ids
};

TEST(Matcher, PairsOnlyWhereThePairingIsUnambiguous) {
  const Case cases[] = {
      {"same bundle and title, no identifiers",
       {saved(1, kChrome, kNone, "Inbox")},
       {{"w1", kChrome, kNone, "Inbox"}},
       {{idNumber(1), "w1"}}},
      {"two live twins leave the saved window unpaired",
       {saved(1, kChrome, kNone, "Inbox")},
       {{"w1", kChrome, kNone, "Inbox"}, {"w2", kChrome, kNone, "Inbox"}},
       {}},
      {"identifiers tell same-titled windows apart",
       {saved(1, kChrome, "a", "Inbox"), saved(2, kChrome, "b", "Inbox")},
       {{"w1", kChrome, "b", "Inbox"}, {"w2", kChrome, "a", "Inbox"}},
       {{idNumber(1), "w2"}, {idNumber(2), "w1"}}},
      {"a live window without identifier pairs loosely",
       {saved(1, kNotes, "a", "List")},
       {{"w1", kNotes, kNone, "List"}},
       {{idNumber(1), "w1"}}},
      {"different identifiers never pair", {saved(1, kNotes, "a", "List")}, {{"w1", kNotes, "b", "List"}}, {}},
      {"two empty identifiers are equal",
       {saved(1, kNotes, "", "List")},
       {{"w1", kNotes, "", "List"}},
       {{idNumber(1), "w1"}}},
      {"an empty saved identifier differs from a present one",
       {saved(1, kNotes, "", "List")},
       {{"w1", kNotes, "x", "List"}},
       {}},
      {"a strict pair leaves a unique loose candidate",
       {saved(1, kNotes, "a", "List"), saved(2, kNotes, kNone, "List")},
       {{"w1", kNotes, kNone, "List"}, {"w2", kNotes, "a", "List"}},
       {{idNumber(1), "w2"}, {idNumber(2), "w1"}}},
      {"two saved windows wanting one live window both stay unpaired",
       {saved(1, kNotes, kNone, "List"), saved(2, kNotes, kNone, "List")},
       {{"w1", kNotes, kNone, "List"}},
       {}},
      {"competition in the strict pass is settled by nothing later",
       {saved(1, kNotes, "a", "List"), saved(2, kNotes, "a", "List")},
       {{"w1", kNotes, "a", "List"}},
       {}},
      {"other application", {saved(1, kNotes, kNone, "List")}, {{"w1", kChrome, kNone, "List"}}, {}},
      {"titles differing in case", {saved(1, kNotes, kNone, "List")}, {{"w1", kNotes, kNone, "list"}}, {}},
      {"an empty title never pairs", {saved(1, kNotes, "a", "")}, {{"w1", kNotes, "a", ""}}, {}},
      {"canonically equivalent titles are equal",
       {saved(1, kNotes, "e\xCC\x81t\xC3\xA9", "Caf\xC3\xA9")},
       {{"w1", kNotes, "\xC3\xA9te\xCC\x81", "Cafe\xCC\x81"}},
       {{idNumber(1), "w1"}}},
      {"nothing saved", {}, {{"w1", kNotes, kNone, "List"}}, {}},
      {"nothing open", {saved(1, kNotes, kNone, "List")}, {}, {}},
      {"a repeated saved id takes the later window's candidates",
       {saved(1, kNotes, kNone, "First"), saved(1, kNotes, kNone, "Second")},
       {{"w1", kNotes, kNone, "First"}, {"w2", kNotes, kNone, "Second"}},
       {{idNumber(1), "w2"}},
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matcher::match(c.saved, c.live), c.expected) << c.what;
    if (c.dependsOnOrder) continue;
    // Uniqueness on both sides makes the pairing independent of input order.
    std::vector<SavedWindow> saved(c.saved.rbegin(), c.saved.rend());
    std::vector<LiveWindow> live(c.live.rbegin(), c.live.rend());
    EXPECT_EQ(Matcher::match(saved, live), c.expected) << c.what << " (reversed)";
  }
}

TEST(Matcher, CanonicallyEquivalentLiveKeysAreOneKey) {
  // Two open windows whose keys are the same text cannot both be "the" window.
  const std::vector<SavedWindow> savedWindows{saved(1, kNotes, kNone, "A"), saved(2, kChrome, kNone, "B")};
  const std::vector<LiveWindow> live{{"\xC3\xA9", kNotes, kNone, "A"}, {"e\xCC\x81", kChrome, kNone, "B"}};
  EXPECT_EQ(Matcher::match(savedWindows, live), (std::map<Uuid, std::string>{}));
}

}  // namespace
}  // namespace kadrel
