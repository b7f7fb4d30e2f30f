#include "browser/BrowserWindowViews.hpp"

#include <optional>
#include <string_view>

namespace kadrel {

const BrowserRules::Window& BrowserWindowViews::view(const BrowserWindowSnapshot& snapshot) {
  tabs_.clear();
  for (const BrowserTab& tab : snapshot.tabs) {
    tabs_.push_back(
        {tab.token, tab.url, tab.pinned, tab.group ? std::optional<std::string_view>(*tab.group) : std::nullopt});
  }
  groups_.clear();
  for (const BrowserGroup& group : snapshot.groups) groups_.push_back({group.token, group.title, group.color});
  window_ = {snapshot.profileID, snapshot.token, snapshot.frame, tabs_, groups_, snapshot.selectedIndex};
  return window_;
}

}  // namespace kadrel
