#pragma once

#include <set>
#include <string>
#include <string_view>

namespace kadrel {

// The browser applications to which the desktop application's clean-up of
// browser windows applies. What the clean-up does is the application's own.
namespace BrowserWindowCleanupPolicy {

// "com.google.Chrome", "com.microsoft.edgemac", "org.mozilla.firefox" and
// "com.apple.Safari"; built once, on first use.
const std::set<std::string, std::less<>>& bundleIDs();

// Whether `bundleID` is one of bundleIDs(), exactly (case-sensitive).
bool allows(std::string_view bundleID);

}  // namespace BrowserWindowCleanupPolicy
}  // namespace kadrel
