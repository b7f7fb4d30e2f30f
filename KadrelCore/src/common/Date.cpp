/*
 * Gives the current wall-clock time as seconds since 1970, with fractions kept in a double.
 */
#include "kadrel/Date.hpp"

#include <chrono>

namespace kadrel {

Date Date::now() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return fromSecondsSince1970(std::chrono::duration<double>(sinceEpoch).count());
}

}  // namespace kadrel
