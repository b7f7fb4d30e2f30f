#pragma once
// Finding one window in what a window system lists, for the x11 tests.

#include <cstdint>
#include <optional>

#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop::x11 {

// The window with `id` as `system.windows()` lists it now.
inline std::optional<WindowInfo> find(WindowSystem& system, std::uint32_t id) {
  for (WindowInfo& window : system.windows()) {
    if (window.id == id) return window;
  }
  return std::nullopt;
}

}  // namespace kadrel::desktop::x11
