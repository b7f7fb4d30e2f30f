#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kadrel/Json.hpp"

namespace kadrel {

// The workspace (virtual desktop) a saved window was on: its number counted
// from 0 and its name when the desktop had one, or neither for a window shown
// on every workspace. Values are stored unchecked; the scene store refuses a
// file holding a record that is not valid().
struct WindowWorkspace {
  static constexpr std::int64_t kMaximumIndex = 1'023;
  static constexpr std::size_t kMaximumNameBytes = 1'024;

  std::optional<std::int64_t> index;  // absent: on every workspace
  std::optional<std::string> name;

  bool onEveryWorkspace() const { return !index; }

  // True when `index`, if given, lies in 0...kMaximumIndex, and `name` is
  // given only with an index, holds no NUL and at most kMaximumNameBytes.
  bool valid() const;

  friend bool operator==(const WindowWorkspace&, const WindowWorkspace&) = default;
};

// {"index":..,"name":..}; absent members are left out ({} for every
// workspace). Decoding does not consult valid().
std::string toJson(const WindowWorkspace& workspace);
extern template WindowWorkspace fromJson<WindowWorkspace>(std::string_view json);

}  // namespace kadrel
