#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kadrel/Date.hpp"
#include "kadrel/Json.hpp"

namespace kadrel {

// The reference a saved window keeps to its stored picture: the PNG file's
// name inside the picture folder, its pixel size and when it was taken.
// Values are stored unchecked; the picture store acts only on valid records.
struct WindowSnapshot {
  static constexpr std::int64_t kMaximumSide = 512;

  std::string filename;  // an upper-case UUID text followed by ".png"
  std::int64_t width = 0;
  std::int64_t height = 0;
  Date captured;

  // True when `filename` is a canonical UUID (either case) followed by
  // ".png", both sides lie in 1...512 and `captured` is a finite instant.
  // A record that fails this never names a file outside the picture folder.
  bool valid() const;

  friend bool operator==(const WindowSnapshot&, const WindowSnapshot&) = default;
};

// {"filename":..,"width":..,"height":..,"captured":..}; all keys required.
// Decoding does not consult valid().
std::string toJson(const WindowSnapshot& snapshot);
extern template WindowSnapshot fromJson<WindowSnapshot>(std::string_view json);

}  // namespace kadrel
