#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kadrel/Json.hpp"

namespace kadrel {

// How to start a saved window's application again: its desktop entry, or
// else the command line its process ran, with the folder it ran in. Values
// are stored unchecked; the scene store refuses a file holding a record that
// is not valid().
struct WindowLaunch {
  // Bounds a hostile or damaged file cannot exceed: the size of one text and
  // of the whole command line, and the number of arguments.
  static constexpr std::size_t kMaximumTextBytes = 4'096;
  static constexpr std::size_t kMaximumArguments = 256;
  static constexpr std::size_t kMaximumCommandBytes = 65'536;

  std::optional<std::string> desktopEntry;            // a desktop-file id, "xterm.desktop"
  std::optional<std::vector<std::string>> arguments;  // the program first, run without a shell
  std::optional<std::string> workingDirectory;        // an absolute path

  // True when exactly one of `desktopEntry` and `arguments` is given: a
  // desktop-file id (ends in ".desktop", no '/'), or one to
  // kMaximumArguments arguments, the first not empty, together at most
  // kMaximumCommandBytes; a working folder only with arguments, and
  // absolute. No text holds a NUL or exceeds kMaximumTextBytes.
  bool valid() const;

  friend bool operator==(const WindowLaunch&, const WindowLaunch&) = default;
};

// {"desktopEntry":..} or {"arguments":[..],"workingDirectory":..}; absent
// members are left out. Decoding does not consult valid().
std::string toJson(const WindowLaunch& launch);
extern template WindowLaunch fromJson<WindowLaunch>(std::string_view json);

}  // namespace kadrel
