#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kadrel/Geometry.hpp"

// The rules that name the one live window a saved window's picture is taken
// of, and the geometry that draws a picture without distorting it.
namespace kadrel::WindowSnapshotMatch {

// One window as the window server describes it.
struct Candidate {
  std::uint32_t id = 0;  // the window server's window number
  std::int32_t pid = 0;
  std::string bundleID;
  std::optional<std::string> title;
  Rect frame;  // in the coordinates of the expected frame
  bool onScreen = false;

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

// How far, in points, each of x, y, width and height may stray.
inline constexpr double kFrameTolerance = 2.0;

// Whether both rectangles are valid and each of their four numbers differ by
// at most kFrameTolerance.
bool near(const Rect& a, const Rect& b);

// The id of the one on-screen candidate of process `pid` and application
// `bundleID` whose frame is near `frame`; nothing when none or several are,
// or when both it and the caller have a title and the two differ. Titles of
// Google Chrome windows are compared without the browser's name at their end.
std::optional<std::uint32_t> select(const std::vector<Candidate>& candidates, std::int32_t pid,
                                    std::string_view bundleID, std::string_view title, const Rect& frame);

// The largest rectangle of the proportions `width` : `height` centred in
// `in`; nothing for an invalid target or a size that is not finite and
// positive.
std::optional<Rect> aspectFit(double width, double height, const Rect& in);

}  // namespace kadrel::WindowSnapshotMatch
