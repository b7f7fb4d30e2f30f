/*
 * Adapts the browser association to Chromium windows by rewriting a " - Chromium" title suffix as
 * Chrome's before matching. To pair open desktop windows with snapshots, each window is wrapped as
 * a saved window under a throwaway id that maps back to its window-system handle.
 */
#include "app/BrowserWindows.hpp"

#include <algorithm>

#include <kadrel/BrowserAssociation.hpp>

namespace kadrel::desktop {
namespace {

constexpr std::string_view kChromiumSuffix = " - Chromium";
constexpr std::string_view kChromeSuffix = " - Google Chrome";

}  // namespace

std::string associationTitle(std::string_view title) {
  // The last occurrence: a page may well be called "... - Chromium" itself.
  for (std::size_t at = title.rfind(kChromiumSuffix); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : title.rfind(kChromiumSuffix, at - 1)) {
    const std::string_view rest = title.substr(at + kChromiumSuffix.size());
    if (rest.empty() || rest.starts_with(" - ")) {
      return std::string(title.substr(0, at)) + std::string(kChromeSuffix) + std::string(rest);
    }
  }
  return std::string(title);
}

std::map<Uuid, BrowserWindowSnapshot> associate(std::vector<SavedWindow> windows,
                                                const std::vector<BrowserWindowSnapshot>& snapshots) {
  // Titles are rewritten on the by-value copy, so the caller's windows keep their own titles.
  for (SavedWindow& window : windows) window.title = associationTitle(window.title);
  return BrowserAssociation::match(windows, snapshots);
}

std::map<std::uint32_t, BrowserWindowSnapshot> associateOpen(const std::vector<WindowInfo>& open,
                                                             const std::vector<std::uint32_t>& taken,
                                                             const std::vector<BrowserWindowSnapshot>& snapshots) {
  std::vector<SavedWindow> candidates;
  std::map<Uuid, std::uint32_t> handles;
  for (const WindowInfo& window : open) {
    if (window.bundleID != BrowserAssociation::browserBundleID ||
        std::find(taken.begin(), taken.end(), window.id) != taken.end()) {
      continue;
    }
    // The random id exists only so that the association's result can be mapped back to this handle
    // through handles.
    const Uuid id = Uuid::random();
    handles.emplace(id, window.id);
    candidates.emplace_back(id, window.bundleID, window.appName, window.identifier, window.title, "", window.frame);
  }
  std::map<std::uint32_t, BrowserWindowSnapshot> paired;
  for (auto& [id, snapshot] : associate(std::move(candidates), snapshots)) {
    paired.emplace(handles.at(id), std::move(snapshot));
  }
  return paired;
}

}  // namespace kadrel::desktop
