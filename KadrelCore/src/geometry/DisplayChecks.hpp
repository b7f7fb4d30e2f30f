#pragma once

// Checks of display lists that the topology test, the scene model and the
// scene file share.

#include <vector>

#include "kadrel/Display.hpp"

namespace kadrel {

// Whether no two of `displays` have the same id (compared as texts).
bool haveDistinctIds(const std::vector<Display>& displays);

// Whether both of the display's rectangles are valid.
inline bool hasValidAreas(const Display& display) { return display.bounds.valid() && display.usable.valid(); }

}  // namespace kadrel
