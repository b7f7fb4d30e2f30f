#pragma once
// The displays of an X screen, made from its RandR monitors. The global space
// has its origin at the primary monitor's top-left corner, so every root
// position is shifted by that corner (`origin`). Pure, no X calls.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/Display.hpp>

#include "x11/FrameGeometry.hpp"
#include "x11/UsableArea.hpp"

namespace kadrel::desktop::x11 {

// One RandR 1.5 monitor, in root pixels; `name` is its name atom's text.
struct MonitorRecord {
  std::string name;
  bool primary = false;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const MonitorRecord&, const MonitorRecord&) = default;
};

struct DisplayLayout {
  std::vector<Display> displays;  // primary first, then the server's order
  RootPoint origin;               // the global origin in root pixels

  friend bool operator==(const DisplayLayout&, const DisplayLayout&) = default;
};

// The id and name of the one display of a screen without monitors.
inline constexpr const char* kWholeScreenID = "screen";

// Each monitor becomes a display whose id and name are the monitor's name
// (the name atom stays the same across restarts of the server and of this
// application). The primary is the one flagged so, else the first listed.
// Monitors without area are left out; a screen without any monitor is one
// display covering it. Usable areas come from `usableArea`.
DisplayLayout layoutDisplays(const std::vector<MonitorRecord>& monitors, std::int64_t screenWidth,
                             std::int64_t screenHeight, const std::vector<Strut>& struts,
                             const std::optional<Rect>& workArea);

}  // namespace kadrel::desktop::x11
