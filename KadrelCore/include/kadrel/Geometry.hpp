#pragma once

#include <string>
#include <string_view>

#include "kadrel/Json.hpp"

namespace kadrel {

// A rectangle in the global desktop space: origin at the top-left corner of
// the primary display, y growing downward, in points. Values are stored
// unchecked; equality is IEEE equality of the four fields, so a rectangle
// holding NaN equals nothing.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // True when x and y are finite and width and height are finite and above
  // zero. Negative origins are valid.
  bool valid() const;

  // This rectangle moved and shrunk so that it lies inside `bounds`. Neither
  // rectangle is checked for validity.
  Rect clamped(const Rect& bounds) const;

  // The area of overlap with `other`; never negative, 0 for rectangles that
  // only touch along an edge.
  double intersectionArea(const Rect& other) const;

  // Converts `rect` from the toolkit's bottom-left-origin space (y upward)
  // into the global top-left space; `primaryTop` is the y of the primary
  // display's top edge in the toolkit's space.
  static Rect fromAppKit(const Rect& rect, double primaryTop);

  friend bool operator==(const Rect&, const Rect&) = default;
};

// {"x":..,"y":..,"width":..,"height":..}; all four keys required on reading.
// Throws JsonError(notEncodable) for a non-finite value.
std::string toJson(const Rect& rect);
extern template Rect fromJson<Rect>(std::string_view json);

}  // namespace kadrel
