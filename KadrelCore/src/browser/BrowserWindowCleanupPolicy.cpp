#include "kadrel/BrowserWindowCleanupPolicy.hpp"

namespace kadrel::BrowserWindowCleanupPolicy {

const std::set<std::string, std::less<>>& bundleIDs() {
  // A function-local static is built once, safely across threads.
  static const std::set<std::string, std::less<>> ids{"com.google.Chrome", "com.microsoft.edgemac",
                                                      "org.mozilla.firefox", "com.apple.Safari"};
  return ids;
}

bool allows(std::string_view bundleID) { return bundleIDs().contains(bundleID); }

}  // namespace kadrel::BrowserWindowCleanupPolicy
