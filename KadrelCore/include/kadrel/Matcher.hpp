#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kadrel/Scene.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel {

// A window open now, as the desktop application describes it for matching.
struct LiveWindow {
  std::string key;  // the application's handle for the window
  std::string bundleID;
  std::optional<std::string> identifier;
  std::string title;

  friend bool operator==(const LiveWindow&, const LiveWindow&) = default;
};

namespace Matcher {

// Pairs saved windows with open ones, only where the pairing is unambiguous:
// same application, same non-empty title and compatible identifiers, with no
// competing candidate on either side. A strict pass that also demands equal
// identifiers runs first; a looser pass then works on what is left. The
// result maps SavedWindow::id to LiveWindow::key; each key occurs at most
// once, and saved windows that could not be paired have no entry.
std::map<Uuid, std::string> match(const std::vector<SavedWindow>& saved, const std::vector<LiveWindow>& live);

}  // namespace Matcher

}  // namespace kadrel
