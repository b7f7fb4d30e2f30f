#include "x11/ApplicationIdentity.hpp"

#include <array>

#include <kadrel/BrowserAssociation.hpp>

namespace kadrel::desktop::x11 {
namespace {

struct Browser {
  std::string_view className;
  std::string_view appName;
};

// Chromium's class has been spelt several ways across its releases and
// distributions (Debian's build says "Chromium-browser").
constexpr std::array<Browser, 4> kChromeFamily{{
    {"Google-chrome", "Google Chrome"},
    {"Chromium", "Chromium"},
    {"chromium", "Chromium"},
    {"Chromium-browser", "Chromium"},
}};

}  // namespace

ApplicationIdentity applicationIdentity(std::string_view instance, std::string_view className) {
  for (const Browser& browser : kChromeFamily) {
    if (className == browser.className) {
      return {std::string(BrowserAssociation::browserBundleID), std::string(browser.appName)};
    }
  }
  const std::string name(className.empty() ? instance : className);
  return {name, name};
}

}  // namespace kadrel::desktop::x11
