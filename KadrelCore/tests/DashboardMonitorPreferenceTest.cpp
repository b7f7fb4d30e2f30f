/*
 * These tests pin how a dashboard monitor preference, made of a follow flag and an optional
 * selected display id, changes and is resolved. While following, window moves overwrite the
 * selection. choose fixes a display and stops following. setFollow takes the window's display only
 * when it turns following on. newSceneDisplay returns the selection only when it is among the
 * available ids. The JSON form requires "follow", omits an absent selection and ignores unknown
 * keys.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kadrel/DashboardMonitorPreference.hpp"

namespace kadrel {
namespace {

TEST(DashboardMonitorPreference, WindowMovesChangeOnlyAFollowingSelection) {
  DashboardMonitorPreference preference{true, "A"};
  preference.windowMoved("B");
  EXPECT_EQ(preference, (DashboardMonitorPreference{true, "B"}));
  // Following copies even an absent window display, so the selection becomes nullopt rather than
  // staying on "B".
  preference.windowMoved(std::nullopt);
  EXPECT_EQ(preference, (DashboardMonitorPreference{true, std::nullopt}));

  // choose both sets the selection and turns following off, which is why the two moves after it
  // leave "C" in place.
  preference.choose("C");
  EXPECT_EQ(preference, (DashboardMonitorPreference{false, "C"}));
  preference.windowMoved("B");
  preference.windowMoved(std::nullopt);
  EXPECT_EQ(preference, (DashboardMonitorPreference{false, "C"}));
}

TEST(DashboardMonitorPreference, SetFollowTakesTheWindowDisplayOnlyWhenTurnedOn) {
  DashboardMonitorPreference preference{false, "A"};
  // Turning following off, or leaving it off, keeps the stored selection and ignores the window's
  // display.
  preference.setFollow(false, "B");
  EXPECT_EQ(preference, (DashboardMonitorPreference{false, "A"}));
  preference.setFollow(true, "B");
  EXPECT_EQ(preference, (DashboardMonitorPreference{true, "B"}));
  preference.setFollow(false, std::nullopt);
  EXPECT_EQ(preference, (DashboardMonitorPreference{false, "B"}));
  // Turning following on copies the window display even when it is absent, which erases "B".
  preference.setFollow(true, std::nullopt);
  EXPECT_EQ(preference, (DashboardMonitorPreference{true, std::nullopt}));
}

TEST(DashboardMonitorPreference, NewSceneDisplayIsTheSelectionWhenConnected) {
  using Ids = std::vector<std::string>;
  struct Case {
    DashboardMonitorPreference preference;
    Ids available;
    std::optional<std::string> expected;
  };
  // The follow flag does not change the answer, as the first two cases show. The precomposed
  // "Café" matches a decomposed "Cafe" plus a combining accent, and the preference's own spelling
  // is returned. An absent selection or an empty list gives nullopt.
  for (const Case& c : std::vector<Case>{
           {{false, "B"}, {"A", "B"}, "B"},
           {{true, "B"}, {"A", "B"}, "B"},
           {{false, "Caf\u00e9"}, {"Cafe\u0301"}, "Caf\u00e9"},
           {{false, "C"}, {"A", "B"}, std::nullopt},
           {{true, std::nullopt}, {"A", "B"}, std::nullopt},
           {{false, "A"}, {}, std::nullopt},
       }) {
    // Streaming the preference's JSON names the failing case in the message.
    EXPECT_EQ(c.preference.newSceneDisplay(c.available), c.expected) << toJson(c.preference);
  }
}

TEST(DashboardMonitorPreference, JsonNeedsFollowAndLeavesOutAnAbsentSelection) {
  // A preference built with only the flag has no selection, so no "selectedID" key is written at
  // all, not even null.
  EXPECT_EQ(toJson(DashboardMonitorPreference{true}), R"({"follow":true})");
  EXPECT_EQ(toJson(DashboardMonitorPreference{false, "A"}), R"({"follow":false,"selectedID":"A"})");
  // Key order does not matter when reading, and the unknown "other" key is skipped.
  EXPECT_EQ(fromJson<DashboardMonitorPreference>(R"({"selectedID":"A","follow":false,"other":1})"),
            (DashboardMonitorPreference{false, "A"}));
  // An explicit null reads the same as a missing "selectedID".
  EXPECT_EQ(fromJson<DashboardMonitorPreference>(R"({"follow":true,"selectedID":null})"),
            (DashboardMonitorPreference{true}));

  struct Case {
    const char* json;
    JsonError::Code error;
  };
  // A missing "follow" gives missingKey. A number for either field, or an array instead of an
  // object, gives wrongType.
  for (const Case& c : std::vector<Case>{
           {R"({"selectedID":"A"})", JsonError::missingKey},
           {R"({"follow":1})", JsonError::wrongType},
           {R"({"follow":true,"selectedID":7})", JsonError::wrongType},
           {R"([true])", JsonError::wrongType},
       }) {
    try {
      fromJson<DashboardMonitorPreference>(c.json);
      // Reaching this line means the text was read when it should have thrown; the catch below
      // checks which case the error carries.
      ADD_FAILURE() << c.json << " was read";
    } catch (const JsonError& error) {
      EXPECT_EQ(error.value(), c.error) << c.json;
    }
  }
}

}  // namespace
}  // namespace kadrel
