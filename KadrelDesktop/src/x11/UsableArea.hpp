#pragma once
// The part of a monitor left to ordinary windows once docks and panels have
// reserved their edges. Pure arithmetic on root-window pixels, no X calls.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <kadrel/Geometry.hpp>

namespace kadrel::desktop::x11 {

// A window's _NET_WM_STRUT_PARTIAL: left, right, top, bottom widths from the
// screen's edges, then the start and end of each along its edge (left_start_y,
// left_end_y, right_start_y, right_end_y, top_start_x, top_end_x,
// bottom_start_x, bottom_end_x; ends inclusive). A plain _NET_WM_STRUT is one
// whose ranges span the whole edge (`fromStrut`).
struct Strut {
  std::array<std::int64_t, 12> values{};

  static Strut fromStrut(std::int64_t left, std::int64_t right, std::int64_t top, std::int64_t bottom,
                         std::int64_t screenWidth, std::int64_t screenHeight);

  friend bool operator==(const Strut&, const Strut&) = default;
};

// `bounds` (a monitor, root pixels) less every strut that reaches into it:
// a top strut lowers the top edge to the strut's lower edge, and so on. Without
// struts, the window manager's work area (`_NET_WORKAREA`, root pixels) clipped
// to the monitor stands in; without either, the whole monitor. A result that
// would be empty is the whole monitor too: something that claims a monitor
// entirely is misbehaving, and the monitor stays usable.
Rect usableArea(const Rect& bounds, std::int64_t screenWidth, std::int64_t screenHeight,
                const std::vector<Strut>& struts, const std::optional<Rect>& workArea);

}  // namespace kadrel::desktop::x11
