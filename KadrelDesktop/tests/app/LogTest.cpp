// The application's log: one line per event, faults written at most once a
// minute however often they repeat, detail lines only when verbose.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/EventLog.hpp"
#include "app/Log.hpp"

namespace kadrel::desktop::testing {
namespace {

TEST(Log, WritesARepeatedFaultOnceAMinuteAndCountsTheRest) {
  std::ostringstream out;
  std::chrono::steady_clock::time_point now{};
  Log log(out, [&] { return now; });
  for (int i = 0; i < 1000; ++i) {
    log.error("cannot reach the window system");
    now += std::chrono::milliseconds(10);  // ten seconds in all
  }
  EXPECT_EQ(out.str(), "kadrel-desktop: error: cannot reach the window system\n");

  log.info("Saved scene \"Work\".");
  log.error("cannot reach the window system");  // still within the minute: counted
  now += Log::repeatWindow;
  log.error("cannot reach the window system");
  log.warning("another fault");
  log.warning("another fault");
  log.info("done");
  EXPECT_EQ(out.str(),
            "kadrel-desktop: error: cannot reach the window system\n"
            "kadrel-desktop: the last fault happened 999 more times\n"
            "kadrel-desktop: Saved scene \"Work\".\n"
            "kadrel-desktop: the last fault happened 1 more time\n"
            "kadrel-desktop: error: cannot reach the window system\n"
            "kadrel-desktop: warning: another fault\n"
            "kadrel-desktop: the last fault happened 1 more time\n"
            "kadrel-desktop: done\n");
}

TEST(Log, DetailOnlyWhenVerboseAndEveryEventOnOneLine) {
  std::ostringstream out;
  Log log(out);
  log.detail("window 1 placed");
  log.setVerbose(true);
  log.detail("window 2 placed");
  log.info("title with\na line break\r\tand tab");
  EXPECT_EQ(out.str(),
            "kadrel-desktop: window 2 placed\n"
            "kadrel-desktop: title with a line break  and tab\n");
}

// The application's own log is standard error; its lines for the events.
TEST(EventLog, SaysEachEventOnceInOneLine) {
  std::ostringstream out;
  std::streambuf* const standardError = std::cerr.rdbuf(out.rdbuf());
  std::string shown;
  const std::vector<Display> displays{Display{"DP-1", "Dell", Rect{0, 0, 1920, 1080}, Rect{0, 30, 1920, 1050}},
                                      Display{"HDMI-1", "LG", Rect{1920, 0, 1280, 1024}, Rect{1920, 0, 1280, 1024}}};
  EventLog::displays(displays, shown);
  EventLog::displays(displays, shown);  // reported again, unchanged: not logged
  EventLog::displays({displays.front()}, shown);

  Scene scene{Uuid::random(), "Work", Date{0}, displays, {}, std::nullopt, std::nullopt};
  scene.windows.resize(2);
  EventLog::saved(scene, "auto-save");
  RestoreOutcome outcome(Uuid::random(), scene.id, 3, 2, 1, 0, true, true, false, 0, 0, true, 0, 0,
                         {"Terminal \"make\": no window appeared"});
  Log::standard().setVerbose(false);
  EventLog::restored("Work", outcome);
  Log::standard().setVerbose(true);
  EventLog::restored("Work", outcome);
  Log::standard().setVerbose(false);
  std::cerr.rdbuf(standardError);

  EXPECT_EQ(out.str(),
            "kadrel-desktop: Displays: DP-1 1920x1080 at 0,0, HDMI-1 1280x1024 at 1920,0.\n"
            "kadrel-desktop: Displays: DP-1 1920x1080 at 0,0.\n"
            "kadrel-desktop: Saved scene \"Work\" (2 windows; auto-save).\n"
            "kadrel-desktop: Restored scene \"Work\": partial, 2 of 3 windows placed, 1 failed, 0 skipped.\n"
            "kadrel-desktop: Restored scene \"Work\": partial, 2 of 3 windows placed, 1 failed, 0 skipped.\n"
            "kadrel-desktop:   Terminal \"make\": no window appeared\n");
}

}  // namespace
}  // namespace kadrel::desktop::testing
