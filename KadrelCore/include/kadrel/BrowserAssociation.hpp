#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "kadrel/Browser.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel {

struct SavedWindow;

// Pairs the desktop's Google Chrome windows (seen through the accessibility
// interface: title and frame) with the windows the browser extension reports.
// Neither side knows the other's identity, so a pair is made only where it is
// unambiguous both ways: a snapshot that fits two windows, or a window that
// two snapshots fit, stays unpaired.
namespace BrowserAssociation {

inline constexpr std::string_view browserBundleID = "com.google.Chrome";
// The largest difference, in points, allowed in each of x, y, width, height.
inline constexpr double frameTolerance = 4.0;

// Maps SavedWindow::id to a copy of the one snapshot paired with it: a window
// of Google Chrome whose accessibility title is the snapshot's title, then
// the selected tab's " - Pinned" or " - Part of group <title>" marker, then an
// optional memory-usage notice, " - Google Chrome" and an optional
// " - <profile>"; and whose frame is within frameTolerance. Among the
// paired snapshots, the one with the latest focus time (absent reads as 0;
// the first met wins a tie, in the map's order) has preferredFocus set, and
// every other has it cleared.
std::map<Uuid, BrowserWindowSnapshot> match(const std::vector<SavedWindow>& windows,
                                            const std::vector<BrowserWindowSnapshot>& snapshots);

}  // namespace BrowserAssociation
}  // namespace kadrel
