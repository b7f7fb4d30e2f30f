/*
 * Pairs a scene's saved windows with open windows. The matcher's pairs come first. Then, where the
 * options allow, identical windows are paired among the saved windows and open windows the matcher
 * left unpaired.
 */
#include "app/WindowPairing.hpp"

#include <set>

#include <kadrel/Matcher.hpp>

#include "app/IdenticalWindows.hpp"
#include "app/LiveDesktop.hpp"

namespace kadrel::desktop {

WindowPairs pairWindows(const Scene& scene, const std::vector<WindowInfo>& open, const RestoreOptions& options) {
  WindowPairs result{Matcher::match(scene.windows, liveWindows(open)), {}};
  // Nothing is left to pair when every saved window already has a partner.
  if (!options.pairIdenticalWindows || result.pairs.size() == scene.windows.size()) return result;

  std::set<std::string> taken;
  for (const auto& [id, key] : result.pairs) taken.insert(key);
  std::vector<const SavedWindow*> saved;
  for (const SavedWindow& window : scene.windows) {
    if (!result.pairs.contains(window.id)) saved.push_back(&window);
  }
  std::vector<const WindowInfo*> left;
  for (const WindowInfo& window : open) {
    if (!taken.contains(windowKey(window.id))) left.push_back(&window);
  }
  IdenticalWindows::Result more = IdenticalWindows::pair(saved, left);
  // The keys cannot collide: `saved` holds only ids the matcher left unpaired.
  result.pairs.merge(more.pairs);
  result.details = std::move(more.details);
  return result;
}

}  // namespace kadrel::desktop
