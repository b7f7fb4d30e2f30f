#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kadrel/Json.hpp"

namespace kadrel {

// The display the scene dashboard lives on: either the one its window is on
// (`follow`), or one the user picked. It also names the display that new
// scenes are placed on.
struct DashboardMonitorPreference {
  bool follow;
  std::optional<std::string> selectedID;  // a display id

  DashboardMonitorPreference(bool follow, std::optional<std::string> selectedID)
      : follow(follow), selectedID(std::move(selectedID)) {}
  // Nothing selected yet; explicit so that a bool never turns into a preference.
  explicit DashboardMonitorPreference(bool follow) : follow(follow) {}

  // The dashboard window is now on display `to` (absent when unknown); a
  // following preference takes it over, a fixed one ignores it.
  void windowMoved(const std::optional<std::string>& to);

  // The user picked display `id`: it stays selected until following resumes.
  void choose(std::string id);

  // Turning following on selects `actualID`, the display the dashboard window
  // is on now (absent when unknown); turning it off keeps the selection.
  void setFollow(bool follow, const std::optional<std::string>& actualID);

  // The selected display when it is among `available`, else nothing.
  std::optional<std::string> newSceneDisplay(const std::vector<std::string>& available) const;

  friend bool operator==(const DashboardMonitorPreference&, const DashboardMonitorPreference&) = default;
};

// {"follow":..,"selectedID":..}; "follow" required, "selectedID" left out when absent.
std::string toJson(const DashboardMonitorPreference& preference);
extern template DashboardMonitorPreference fromJson<DashboardMonitorPreference>(std::string_view json);

}  // namespace kadrel
