#pragma once
// The installed XDG desktop entries, as far as finding the one that starts a
// window's application: an entry whose StartupWMClass is the window's
// WM_CLASS class, or else whose desktop-file id (without ".desktop") is the
// class or the instance, compared without regard to case. Read through GIO,
// which follows $XDG_DATA_HOME and $XDG_DATA_DIRS and leaves out hidden
// entries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrel::desktop {

class DesktopEntries {
 public:
  struct Entry {
    std::string id;              // the desktop-file id, "org.gnome.Terminal.desktop"
    std::string startupWMClass;  // empty when the entry does not say
  };

  explicit DesktopEntries(std::vector<Entry> entries);

  // The entries installed now. Reads the entry folders (a few milliseconds);
  // read once per recording.
  static DesktopEntries installed();

  // The id of the entry for windows of WM_CLASS `className` and `instance`;
  // nothing when none matches. StartupWMClass wins over an id, the class over
  // the instance, and among equals the first entry GIO lists.
  std::optional<std::string> find(std::string_view className, std::string_view instance) const;

 private:
  struct Keys {
    std::string id;
    std::string wmClass;  // lower case, as the two below
    std::string stem;     // the id without ".desktop"
  };
  std::vector<Keys> entries_;
};

}  // namespace kadrel::desktop
