#include <gtest/gtest.h>

#include "DesktopFixture.hpp"
#include "app/LiveDesktop.hpp"
#include "app/Switcher.hpp"

namespace kadrel::desktop::testing {
namespace {

// Two switches and their undo while the window manager lags: it carries out
// the requests after the first switch or not, after the second or not, and
// always in the end.
TEST(Switcher, UndoAfterTwoSwitchesPutsBackWhatBothChangedWhileTheManagerLags) {
  for (const auto& [afterFirst, afterSecond] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
    SCOPED_TRACE(::testing::Message() << "caught up after the first switch: " << afterFirst
                                      << ", after the second: " << afterSecond);
    FakeWindowSystem windows;
    windows.setDisplays({display("A", 0)});
    const std::uint32_t first = windows.open("org.a", "first", Rect{10, 30, 200, 200});
    const std::uint32_t second = windows.open("org.a", "second", Rect{300, 30, 200, 200});
    const std::uint32_t third = windows.open("org.a", "third", Rect{600, 30, 200, 200});
    windows.lag();
    Switcher switcher(windows);
    const auto switchTo = [&](std::uint32_t member) {
      const std::vector<WindowInfo> open = windows.windows();
      const std::set<std::string> members{windowKey(member)};
      switcher.begin(open, members);
      switcher.clear(open, windows.displays(), members, {"A"}, true);
    };

    switchTo(first);
    if (afterFirst) windows.catchUp();
    switchTo(second);
    if (afterSecond) {
      windows.catchUp();
      EXPECT_TRUE(windows.find(first)->minimized);
      EXPECT_FALSE(windows.find(second)->minimized);
      EXPECT_TRUE(windows.find(third)->minimized);
    }

    switcher.undo(windows.windows());
    windows.catchUp();
    for (const std::uint32_t window : {first, second, third}) EXPECT_FALSE(windows.find(window)->minimized) << window;
  }
}

}  // namespace
}  // namespace kadrel::desktop::testing
