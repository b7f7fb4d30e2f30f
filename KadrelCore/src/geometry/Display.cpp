/*
 * Compares two display lists regardless of order, requiring matching rectangles and ids, with ids
 * compared as normalized text.
 */
#include "kadrel/Display.hpp"

#include <algorithm>
#include <set>

#include "geometry/DisplayChecks.hpp"
#include "text/Text.hpp"

namespace kadrel {

bool haveDistinctIds(const std::vector<Display>& displays) {
  std::set<std::string> ids;
  for (const Display& display : displays) {
    // Ids are NFC-normalized, so two encodings of the same text count as duplicates. The first
    // repeat ends the scan.
    if (!ids.insert(text::nfc(display.id)).second) return false;
  }
  return true;
}

bool DisplayTopology::matches(const std::vector<Display>& a, const std::vector<Display>& b) {
  // Equal sizes and distinct ids on both sides make the per-display match below one-to-one.
  // Without them, two identical displays in a could both match a single display in b.
  if (a.size() != b.size() || !haveDistinctIds(a) || !haveDistinctIds(b)) return false;
  return std::all_of(a.begin(), a.end(), [&](const Display& wanted) {
    return std::any_of(b.begin(), b.end(), [&](const Display& candidate) {
      return candidate.bounds == wanted.bounds && candidate.usable == wanted.usable &&
             text::equal(candidate.id, wanted.id);
    });
  });
}

}  // namespace kadrel
