#pragma once
// Which application an X11 window belongs to, from its WM_CLASS. Most
// programs are known by their class alone. The Chrome family is the
// exception: Google Chrome's and Chromium's windows are the browser windows
// that the browser bridge reports on, so both carry the identity that the
// scene store and the browser association expect of a Google Chrome window,
// while their names for people stay their own.

#include <string>
#include <string_view>

namespace kadrel::desktop::x11 {

struct ApplicationIdentity {
  std::string bundleID;  // the class (the instance when the class is empty), or the browser's identity
  std::string appName;   // the class, or the browser's own name

  friend bool operator==(const ApplicationIdentity&, const ApplicationIdentity&) = default;
};

// The identity of a window whose WM_CLASS holds `instance` and `className`,
// both valid UTF-8.
ApplicationIdentity applicationIdentity(std::string_view instance, std::string_view className);

}  // namespace kadrel::desktop::x11
