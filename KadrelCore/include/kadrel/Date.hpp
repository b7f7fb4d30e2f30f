#pragma once

#include <compare>

namespace kadrel {

// An instant, as seconds since 2001-01-01T00:00:00Z. This is how stored and
// exchanged records carry dates; the browser request deadline is the one
// value kept in seconds since 1970 (see secondsSince1970()).
struct Date {
  // Seconds from 1970-01-01T00:00:00Z to 2001-01-01T00:00:00Z.
  static constexpr double kUnixEpochOffset = 978'307'200.0;

  double seconds = 0;

  static Date now();
  static constexpr Date fromSecondsSince1970(double unixSeconds) { return Date{unixSeconds - kUnixEpochOffset}; }
  constexpr double secondsSince1970() const { return seconds + kUnixEpochOffset; }

  friend bool operator==(const Date&, const Date&) = default;
  friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace kadrel
