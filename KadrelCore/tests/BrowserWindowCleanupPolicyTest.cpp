/*
 * Checks that BrowserWindowCleanupPolicy::allows() accepts the four listed bundle identifiers
 * exactly as spelled, and rejects a different letter case, a trailing space, a bare prefix,
 * another app and the empty string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kadrel/BrowserWindowCleanupPolicy.hpp"

namespace kadrel {
namespace {

TEST(BrowserWindowCleanupPolicy, AllowsExactlyTheFourBrowsers) {
  for (const std::string id :
       {"com.google.Chrome", "com.microsoft.edgemac", "org.mozilla.firefox", "com.apple.Safari"}) {
    EXPECT_TRUE(BrowserWindowCleanupPolicy::allows(id)) << id;
  }
  for (const std::string id : {"com.google.chrome", "com.google.Chrome ", "com.google", "com.apple.finder", ""}) {
    EXPECT_FALSE(BrowserWindowCleanupPolicy::allows(id)) << id;
  }
  // The size check keeps bundleIDs() in step with allows(): a fifth identifier added to the list
  // would fail here even if no case above mentions it.
  EXPECT_EQ(BrowserWindowCleanupPolicy::bundleIDs().size(), 4u);
}

}  // namespace
}  // namespace kadrel
