/*
 * Checks that a window picture's record could name a stored file: a canonical UUID plus ".png",
 * each side from 1 to the maximum, and a finite capture time.
 */
#include "kadrel/WindowSnapshot.hpp"

#include <cmath>

#include "kadrel/Uuid.hpp"

namespace kadrel {
namespace {

constexpr std::string_view kSuffix = ".png";

bool isSide(std::int64_t pixels) { return pixels >= 1 && pixels <= WindowSnapshot::kMaximumSide; }

}  // namespace

bool WindowSnapshot::valid() const {
  const std::string_view name = filename;
  return name.ends_with(kSuffix) && Uuid::isCanonical(name.substr(0, name.size() - kSuffix.size())) && isSide(width) &&
         isSide(height) && std::isfinite(captured.secondsSince1970());
}

}  // namespace kadrel
