#pragma once

// Browser window records as BrowserRules sees them: views of their texts,
// with the lists of views kept from one window to the next, so that checking
// many windows (a message, a scene file) allocates them once.

#include <vector>

#include "browser/BrowserRules.hpp"
#include "kadrel/Browser.hpp"

namespace kadrel {

class BrowserWindowViews {
 public:
  // The views point into `snapshot` and stay valid until the next call.
  const BrowserRules::Window& view(const BrowserWindowSnapshot& snapshot);

 private:
  std::vector<BrowserRules::Tab> tabs_;
  std::vector<BrowserRules::Group> groups_;
  BrowserRules::Window window_;
};

}  // namespace kadrel
