/*
 * Copies a snapshot's tab views and builds group views from its groups into lists reused across
 * calls, then returns a window whose spans refer to those lists.
 */
#include "browser/BrowserWindowViews.hpp"

#include <optional>
#include <string_view>

namespace kadrel {

const BrowserRules::Window& BrowserWindowViews::view(const BrowserWindowSnapshot& snapshot) {
  tabs_.assign(snapshot.tabs.begin(), snapshot.tabs.end());
  groups_.clear();
  for (const BrowserGroup& group : snapshot.groups) groups_.push_back({group.token, group.title, group.color});
  window_ = {snapshot.profileID, snapshot.token, snapshot.frame, tabs_, groups_, snapshot.selectedIndex};
  return window_;
}

}  // namespace kadrel
