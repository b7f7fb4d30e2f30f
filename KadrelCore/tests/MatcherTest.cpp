/*
 * Tests Matcher::match, which pairs saved windows with open ones and returns a map from saved id
 * to the live window's key. Hand-written cases pin each rule and are rerun with both inputs
 * reversed. A plain reference, stating the rules pair by pair, is then compared with match on
 * thousands of generated inputs. These inputs are drawn from small pools so that equal and
 * canonically equivalent values meet often.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kadrel/Matcher.hpp"
#include "text/Text.hpp"

namespace kadrel {
namespace {

constexpr const char* kChrome = "com.google.Chrome";
constexpr const char* kNotes = "com.apple.Notes";
const std::optional<std::string> kNone;

// Equal n gives equal ids and different n gives different ones, which lets cases repeat an id on
// purpose.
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

// A pair needs the same bundle and an equal, non-empty title, compared case-sensitively but with
// canonical equivalence. A strict pass first pairs on equal non-empty identifiers, then a loose
// pass lets either side lack one. In both passes a saved window pairs only when it has exactly one
// candidate that no other saved window also claims.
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
    // Cases with a repeated saved id are not reversed, because which copy's candidates survive
    // depends on which copy comes later.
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

// The rules written pair by pair, as plainly as they read, to hold the
// matcher's grouping to.
bool isCandidate(const SavedWindow& s, const LiveWindow& l, bool strict) {
  if (!text::equal(l.bundleID, s.bundleID)) return false;
  const bool sameTitle = !s.title.empty() && text::equal(s.title, l.title);
  // An empty saved identifier can never pair in the strict pass and is left to the loose one.
  if (strict) {
    return s.identifier && !s.identifier->empty() && l.identifier && text::equal(*s.identifier, *l.identifier) &&
           sameTitle;
  }
  // Identifiers are compared only when both sides have one, so two empty identifiers match while
  // an empty one against "x" does not.
  return sameTitle && (!s.identifier || !l.identifier || text::equal(*s.identifier, *l.identifier));
}

// Runs a strict pass, then a loose one. In each, every saved window not yet paired lists the
// unused live keys it could take. It pairs when that list has one key and no other table entry
// lists the same key. Keys taken in the strict pass are marked used and so drop out of the loose
// pass.
std::map<Uuid, std::string> referenceMatch(const std::vector<SavedWindow>& saved, const std::vector<LiveWindow>& live) {
  std::map<Uuid, std::string> result;
  std::vector<std::string> used;
  // Keys are compared with text::equal, so canonically equivalent keys count as one, both for used
  // and for holding.
  const auto contains = [](const std::vector<std::string>& keys, const std::string& key) {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return text::equal(k, key); });
  };
  for (const bool strict : {true, false}) {
    std::map<Uuid, std::vector<std::string>> table;
    for (const SavedWindow& s : saved) {
      if (result.contains(s.id)) continue;
      std::vector<std::string> keys;
      for (const LiveWindow& l : live) {
        if (!contains(used, l.key) && isCandidate(s, l, strict)) keys.push_back(l.key);
      }
      // Keyed by id, so a repeated id keeps the later window's list; once that id pairs, its other
      // copies are skipped.
      table[s.id] = keys;
    }
    for (const SavedWindow& s : saved) {
      if (result.contains(s.id)) continue;
      const std::vector<std::string>& keys = table.at(s.id);
      if (keys.size() != 1) continue;
      const auto holding = std::count_if(table.begin(), table.end(),
                                         [&](const auto& entry) { return contains(entry.second, keys.front()); });
      // Two saved windows whose only candidate is the same key both stay unpaired. The loose pass
      // does not settle this, since both still list that key.
      if (holding != 1) continue;
      result.emplace(s.id, keys.front());
      used.push_back(keys.front());
    }
  }
  return result;
}

TEST(Matcher, AgreesWithThePairByPairRulesOnGeneratedWindows) {
  // Small pools, so that titles, identifiers, keys and ids meet often, in
  // both spellings of "é".
  const std::vector<std::string> bundles{kNotes, kChrome, "caf\xC3\xA9.app", "cafe\xCC\x81.app"};
  const std::vector<std::string> titles{"", "Inbox", "inbox", "Caf\xC3\xA9", "Cafe\xCC\x81", "Caf"};
  // The pool holds the absent identifier twice, so it comes up in two picks of seven.
  const std::vector<std::optional<std::string>> identifiers{kNone, kNone, "", "a", "b", "\xC3\xA9", "e\xCC\x81"};
  const std::vector<std::string> keys{"k1", "k2", "k3", "k4", "k5", "k6", "\xC3\xA9", "e\xCC\x81"};
  // The fixed seed makes every run see the same 3000 rounds, so a failing round can be found again
  // by its number.
  std::mt19937 random(20261214);
  const auto pick = [&](const auto& pool) { return pool[random() % pool.size()]; };
  int roundsWithPairs = 0;  // the comparison means little if nothing ever pairs
  for (int round = 0; round < 3000; ++round) {
    // Each side gets 0 to 8 windows, with ids from only ten values, so repeated ids and empty
    // inputs both occur.
    std::vector<SavedWindow> savedWindows(random() % 9);
    for (SavedWindow& s : savedWindows) {
      // One pick per statement: the order of a call's arguments differs
      // between compilers, and every compiler must see the same windows.
      const Uuid id = idNumber(static_cast<std::uint8_t>(random() % 10));
      const std::string bundle = pick(bundles);
      const std::optional<std::string> identifier = pick(identifiers);
      const std::string title = pick(titles);
      s = SavedWindow(id, bundle, "App", identifier, title, "main", Rect{0, 0, 100, 100});
    }
    std::vector<LiveWindow> live(random() % 9);
    // Several picks in one braced initializer keep a fixed order, because the elements of a braced
    // list are evaluated left to right.
    for (LiveWindow& l : live) l = LiveWindow{pick(keys), pick(bundles), pick(identifiers), pick(titles)};
    const std::map<Uuid, std::string> expected = referenceMatch(savedWindows, live);
    // ASSERT stops at the first round that disagrees.
    ASSERT_EQ(Matcher::match(savedWindows, live), expected) << "round " << round;
    roundsWithPairs += expected.empty() ? 0 : 1;
  }
  EXPECT_GT(roundsWithPairs, 300);
}

}  // namespace
}  // namespace kadrel
