#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kadrel/Geometry.hpp"
#include "kadrel/Json.hpp"

namespace kadrel {

// A display as the desktop application reports it. `id` is an opaque text
// and the only way other records name a display; `name` is for people and
// never takes part in matching. Values are stored unchecked.
struct Display {
  std::string id;
  std::string name;
  Rect bounds;  // the whole display in the global space
  Rect usable;  // the part of it available to windows

  friend bool operator==(const Display&, const Display&) = default;
};

// {"id":..,"name":..,"bounds":{..},"usable":{..}}; every key required on
// reading. Throws JsonError(notEncodable) for a non-finite rectangle value.
std::string toJson(const Display& display);
extern template Display fromJson<Display>(std::string_view json);

namespace DisplayTopology {

// Whether two display lists describe the same displays with the same
// geometry, in any order: equal lengths, distinct ids within each list, and
// for every display of `a` one of `b` with the same id and bit-for-bit equal
// `bounds` and `usable`. Names take no part. Symmetric; two empty lists match.
bool matches(const std::vector<Display>& a, const std::vector<Display>& b);

}  // namespace DisplayTopology

}  // namespace kadrel
