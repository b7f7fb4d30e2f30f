#pragma once
// Pairs saved windows the core's matcher left alone because it could not tell
// them apart (several terminals with the same title, say) with the open
// windows left over, within one application and one title at a time: windows with a role
// first among those of the same role, then the rest by the least total
// movement. It pairs an application's windows only when as many are saved as
// are open, so it never chooses which windows to leave out.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <kadrel/Geometry.hpp>
#include <kadrel/Scene.hpp>
#include <kadrel/Uuid.hpp>

#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

namespace IdenticalWindows {

// The pairs found and one sentence per application saying how.
struct Result {
  std::map<Uuid, std::string> pairs;  // saved window id -> window key
  std::vector<std::string> details;
};

// Pairs `saved` with `open` (the windows neither side's matcher pair holds),
// application by application and title by title (same bundle id, same
// title) where the counts are equal.
Result pair(const std::vector<const SavedWindow*>& saved, const std::vector<const WindowInfo*>& open);

// The assignment of each of `from` to one of `to` (the same number) that
// moves the frames least in total, summing the four differences of each
// pair: element i is the index into `to` for from[i]. Optimal (the
// Hungarian method), O(n^3).
std::vector<std::size_t> leastMovement(const std::vector<Rect>& from, const std::vector<Rect>& to);

}  // namespace IdenticalWindows

}  // namespace kadrel::desktop
