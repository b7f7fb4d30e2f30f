#pragma once
// The desktop picture, the way X desktops share it: one root pixmap the size
// of the screen, set as the root window's background and published in
// _XROOTPMAP_ID and ESETROOT_PMAP_ID for terminals and docks that draw a
// pseudo-transparent background. The pixmap is made on a short-lived second
// connection closed in RetainPermanent mode, so it outlives this process; the
// previous one is freed the usual way (KillClient on it when both properties
// named it, i.e. when a root-setting program like us made it).
//
// Which file each display shows is kept in _KADREL_WALLPAPERS (see
// WallpaperRecord.hpp), tied to the pixmap it describes: once another program
// replaces the root picture, the record no longer answers.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "windowing/WindowSystem.hpp"
#include "x11/Connection.hpp"
#include "x11/MonitorLayout.hpp"
#include "x11/WallpaperImage.hpp"

namespace kadrel::desktop::x11 {

// Each drawing's picture read and placed on its display (see
// WallpaperImage.hpp). Pure, no X calls: any thread may make it.
struct X11Wallpapers final : PreparedWallpapers {
  std::vector<std::pair<WallpaperDrawing, PreparedWallpaper>> drawings;
};

// Reads every drawing's picture for its display among `displays`; drawings
// for other displays are skipped. Throws WallpaperFailure for a picture that
// cannot be read or placed.
std::unique_ptr<X11Wallpapers> prepareWallpapers(const std::vector<WallpaperDrawing>& drawings,
                                                 const std::vector<Display>& displays);

// Paints each prepared picture, clipped to its display, into a new root
// picture whose other areas are copied from the current one (black when there
// is none or it does not fit). Pictures for displays not in `layout` (gone
// since they were prepared) are skipped. Throws std::system_error when the
// root's pixel format is not 24- or 32-bit true colour, the server cannot make
// the pixmap, or the connection fails.
void paintWallpapers(Connection& connection, const DisplayLayout& layout, const X11Wallpapers& prepared);

// The file recorded for `displayID` with the root picture shown now.
std::optional<std::filesystem::path> recordedWallpaper(Connection& connection, const std::string& displayID);

}  // namespace kadrel::desktop::x11
