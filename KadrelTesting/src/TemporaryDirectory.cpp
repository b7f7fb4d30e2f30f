/*
 * Creates a uniquely named folder under the system temporary directory and removes it with
 * everything in it on destruction. Errors during removal go into an error code and are ignored.
 */
#include "kadrel/testing/TemporaryDirectory.hpp"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace kadrel::testing {

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp overwrites the trailing XXXXXX in place, so afterwards pattern holds the path of the
  // folder it created.
  std::string pattern = (std::filesystem::temp_directory_path() / "kadrel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // Tests may leave folders without write or search permission behind.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Owner access is added before remove_all so that it can list and delete inside every folder.
    // Symlinks are skipped so their targets' permissions stay unchanged.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kadrel::testing
