#pragma once
// The record of which picture file each display shows, kept in a root-window
// property (`_KADREL_WALLPAPERS`, UTF-8) so that it outlives this process and
// any reader on the display can confirm a change. Text form, one line per
// display: "displayID<TAB>path"; a first line "pixmap<TAB><decimal id>" names
// the root picture the record belongs to. Backslash, tab and newline inside a
// field are written "\\", "\t" and "\n". Pure, no X calls.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kadrel::desktop::x11 {

struct WallpaperRecord {
  std::uint32_t pixmap = 0;                            // the root picture drawn with these files
  std::map<std::string, std::filesystem::path> files;  // display id -> picture file

  friend bool operator==(const WallpaperRecord&, const WallpaperRecord&) = default;
};

std::string encodeWallpaperRecord(const WallpaperRecord& record);
// Reads what `encodeWallpaperRecord` wrote; lines it cannot read are skipped,
// so a damaged property loses only those lines.
WallpaperRecord decodeWallpaperRecord(std::string_view text);

}  // namespace kadrel::desktop::x11
