#pragma once
// Moves a data folder to its new place once, when an earlier version kept it
// elsewhere (the Kadrel folder, from ~/Library/Application Support to the XDG
// data home): one rename on the same file system; across file systems a copy
// beside the new place, checked entry by entry against the old folder, then
// put in place with one rename, and only then the old folder removed.
//
// Nothing is lost either way: until the new folder is complete the old one is
// untouched (but for socket files, which only name listeners and are never
// copied), and a move that fails removes what it made and leaves the old
// folder where it was, in use.

#include <filesystem>
#include <string>

namespace kadrel::desktop {

struct FolderMove {
  enum class Result {
    nothingToMove,  // no old folder
    keptBoth,       // both exist: the new one is used, the old one is left alone
    inUse,          // a running application holds the old folder's scenes
    renamed,        // moved in one rename
    copied,         // copied, checked, and the old folder removed
    failed,         // nothing moved: the old folder is still the one in use
  };

  Result result = Result::nothingToMove;
  // One sentence for the log; empty for nothingToMove.
  std::string message;

  // Moves the folder `from` to `to` unless nothing is at `from` or something
  // is at `to` already. The parents of `to` are made as needed (0700). Never
  // throws: a failure is reported as `failed` with its reason.
  static FolderMove run(const std::filesystem::path& from, const std::filesystem::path& to);
};

}  // namespace kadrel::desktop
