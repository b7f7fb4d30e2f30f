#pragma once
// Removes one installed file or folder below a trusted folder without ever
// following a symbolic link: every folder on the way is opened with
// O_NOFOLLOW, and a folder is emptied through descriptors, so a link planted
// on the path or inside the folder can never lead the removal elsewhere.

#include <filesystem>

namespace kadrel::cli {

enum class Removed {
  nothing,  // nothing was there
  file,     // a file (or other non-folder entry) was removed
  folder,   // a folder and everything inside it were removed
  link,     // a symbolic link stood there; the link alone was removed
};

// Removes `base` / `relative` (`relative` made of plain names). A link in
// place of the target is removed as a link, its target left alone; links
// inside a removed folder are removed the same way. A missing entry on the
// way is not an error (Removed::nothing). Throws
// std::filesystem::filesystem_error: ELOOP naming the link when a folder on
// the way is a symbolic link (nothing is removed then), or the operating
// system's error naming the path that failed; what was removed before a
// failure stays removed.
Removed removeWithoutFollowingLinks(const std::filesystem::path& base, const std::filesystem::path& relative);

}  // namespace kadrel::cli
