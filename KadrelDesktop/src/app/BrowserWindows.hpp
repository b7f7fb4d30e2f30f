#pragma once
// The desktop's browser windows as the browser association reads them. The
// association knows Google Chrome's window titles, which end in
// " - Google Chrome"; a Chromium window's title ends in " - Chromium"
// instead, so that suffix is read as Chrome's. Nothing else differs between
// the two. Pure functions over values.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <kadrel/Browser.hpp>
#include <kadrel/Scene.hpp>
#include <kadrel/Uuid.hpp>

#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

// `title` with a Chromium window's browser suffix (" - Chromium", at the end
// or before " - " and a profile name) read as Google Chrome's; any other
// title as it is.
std::string associationTitle(std::string_view title);

// BrowserAssociation::match on `windows` with their titles read as above.
std::map<Uuid, BrowserWindowSnapshot> associate(std::vector<SavedWindow> windows,
                                                const std::vector<BrowserWindowSnapshot>& snapshots);

// Pairs open browser windows with `snapshots` the same way, skipping the
// windows in `taken`: maps window-system handles to the snapshot each pairs
// with.
std::map<std::uint32_t, BrowserWindowSnapshot> associateOpen(const std::vector<WindowInfo>& open,
                                                             const std::vector<std::uint32_t>& taken,
                                                             const std::vector<BrowserWindowSnapshot>& snapshots);

}  // namespace kadrel::desktop
