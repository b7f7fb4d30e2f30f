#include "app/FolderMove.hpp"

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include <kadrel/Uuid.hpp>

#include "app/InstanceLock.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel::desktop {
namespace {

using std::filesystem::path;

bool isSocket(const path& item) {
  std::error_code ignored;
  return std::filesystem::symlink_status(item, ignored).type() == std::filesystem::file_type::socket;
}

// Socket files only name listeners, which make them anew; they cannot be
// copied, and leaving them would keep the old folder alive.
void removeSockets(const path& folder) {
  for (const path& item : files::listRecursively(folder)) {
    if (isSocket(item)) files::remove(item);
  }
}

// Throws EIO unless `copy` holds exactly the entries of `original`, each of
// the same kind, links with the same target and files with the same bytes.
void verifyCopy(const path& original, const path& copy) {
  const std::vector<path> expected = files::listRecursively(original);
  const std::vector<path> found = files::listRecursively(copy);
  const auto mismatch = [&](const path& item) {
    throw std::filesystem::filesystem_error("the copy differs from the original", item,
                                            std::make_error_code(std::errc::io_error));
  };
  if (expected.size() != found.size()) mismatch(copy);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const path name = expected[i].lexically_relative(original);
    if (found[i].lexically_relative(copy) != name) mismatch(found[i]);
    const files::Attributes was = files::requiredAttributes(expected[i]);
    const files::Attributes is = files::requiredAttributes(found[i]);
    if (was.type != is.type) mismatch(found[i]);
    if (was.type == files::FileType::symbolicLink &&
        std::filesystem::read_symlink(expected[i]) != std::filesystem::read_symlink(found[i])) {
      mismatch(found[i]);
    }
    if (was.type == files::FileType::regular && files::readFile(expected[i]) != files::readFile(found[i])) {
      mismatch(found[i]);
    }
  }
}

// Copies `from` beside `to`, checks the copy, and gives it its name; the
// partial copy goes again when anything fails.
void copyInto(const path& from, const path& to) {
  const path staging = to.parent_path() / ("." + to.filename().string() + "." + Uuid::random().text() + ".moving");
  try {
    files::copyRecursively(from, staging);
    verifyCopy(from, staging);
    files::moveItem(staging, to);
  } catch (...) {
    files::removeAllIgnoringErrors(staging);
    throw;
  }
}

std::string reason(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    return failure->code().message() + (failure->path1().empty() ? "" : ": " + failure->path1().string());
  }
  return error.what();
}

}  // namespace

FolderMove FolderMove::run(const path& from, const path& to) {
  const std::string names = from.string() + " to " + to.string();
  try {
    if (!files::attributes(from)) return {Result::nothingToMove, ""};
    if (files::attributes(to)) {
      return {Result::keptBoth, "Both " + names + " exist; using the second and leaving the first alone."};
    }
    // The scenes' one writer may be an application still running on the old
    // folder; moving it from under that application would lose its saves.
    const std::optional<InstanceLock> writer = InstanceLock::acquireStore(from / "Scenes");
    if (!writer) {
      return {Result::inUse, "Did not move " + names + ": a running kadrel-desktop uses it; stop it and start again."};
    }
    files::createDirectories(to.parent_path(), files::kPrivateFolderMode);
    try {
      files::moveItem(from, to);
      return {Result::renamed, "Moved " + names + "."};
    } catch (const std::filesystem::filesystem_error& error) {
      if (error.code() != std::errc::cross_device_link) throw;
    }
    removeSockets(from);
    copyInto(from, to);
    // The copy is complete and in place: the old folder is only a duplicate
    // now, and a failure to remove all of it loses nothing.
    try {
      files::removeAll(from);
    } catch (const std::exception& error) {
      return {Result::copied,
              "Copied " + names + " but could not remove the old folder (" + reason(error) + "); remove it by hand."};
    }
    return {Result::copied, "Moved " + names + " (copied to the other file system, checked, then removed)."};
  } catch (const std::exception& error) {
    return {Result::failed, "Could not move " + names + " (" + reason(error) + "); still using the first."};
  }
}

}  // namespace kadrel::desktop
