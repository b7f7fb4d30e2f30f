// How an X11 session is found and named, without a server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/DesktopPaths.hpp"
#include "windowing/Session.hpp"
#include "x11/X11Session.hpp"

namespace kadrel::desktop::x11 {
namespace {

// Sets DISPLAY for one test, and puts back what was there.
class DisplayVariable {
 public:
  explicit DisplayVariable(const char* value) {
    if (const char* was = std::getenv("DISPLAY")) was_ = was;
    value == nullptr ? ::unsetenv("DISPLAY") : ::setenv("DISPLAY", value, 1);
  }
  ~DisplayVariable() { was_ ? ::setenv("DISPLAY", was_->c_str(), 1) : ::unsetenv("DISPLAY"); }

 private:
  std::optional<std::string> was_;
};

TEST(X11Session, EveryLocalSpellingOfADisplayIsOneSessionAndKeepsTodaysFolder) {
  for (const char* display : {":7", "unix:7", "unix/:7", "local/:7", ":7.0", "unix:7.1"}) {
    EXPECT_EQ(sessionName(display), "7") << display;
  }
  EXPECT_EQ(sessionName("host:1.0"), "host:1");
  EXPECT_NE(sessionName("host:7"), sessionName(":7"));
  // Instances started before sessions had names keep their folders.
  EXPECT_EQ(paths::instanceFolder(sessionName(":0")).filename(), "0");
  EXPECT_EQ(paths::instanceFolder(sessionName("host:1.0")).filename(), "host_1");
}

TEST(X11Session, TheGivenDisplayWinsOverTheEnvironmentAndNeitherIsNoSession) {
  {
    const DisplayVariable display(":5");
    EXPECT_EQ(findSession(std::nullopt), (Session{"x11", ":5", "5"}));
    EXPECT_EQ(findSession(std::string("unix/:6.0")), (Session{"x11", "unix/:6.0", "6"}));
    // The registered window systems find the same session.
    EXPECT_EQ(desktop::findSession(std::nullopt), findSession(std::nullopt));
  }
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    const DisplayVariable display(value);
    EXPECT_EQ(findSession(std::nullopt), std::nullopt);
    EXPECT_EQ(desktop::findSession(std::nullopt), std::nullopt);
  }
}

}  // namespace
}  // namespace kadrel::desktop::x11
