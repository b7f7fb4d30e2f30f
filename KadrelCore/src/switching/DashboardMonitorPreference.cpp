/*
 * Tracks which display new scenes open on. While following, the selection moves with the window;
 * an explicit choice stops following. newSceneDisplay returns the selection only while an
 * available display is equal to it under text::equal.
 */
#include "kadrel/DashboardMonitorPreference.hpp"

#include <algorithm>
#include <utility>

#include "text/Text.hpp"

namespace kadrel {

void DashboardMonitorPreference::windowMoved(const std::optional<std::string>& to) {
  if (follow) selectedID = to;
}

void DashboardMonitorPreference::choose(std::string id) {
  follow = false;
  selectedID = std::move(id);
}

void DashboardMonitorPreference::setFollow(bool follow, const std::optional<std::string>& actualID) {
  this->follow = follow;
  // Turning following off keeps the last selection as it is.
  if (follow) selectedID = actualID;
}

std::optional<std::string> DashboardMonitorPreference::newSceneDisplay(
    const std::vector<std::string>& available) const {
  if (!selectedID) return std::nullopt;
  const bool connected = std::any_of(available.begin(), available.end(),
                                     [&](const std::string& id) { return text::equal(id, *selectedID); });
  if (!connected) return std::nullopt;
  return selectedID;
}

}  // namespace kadrel
