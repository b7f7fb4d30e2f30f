#include "app/InstanceLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "app/FrameServer.hpp"

namespace kadrel::desktop {

std::optional<InstanceLock> InstanceLock::lock(platform::FileDescriptor descriptor,
                                               const std::filesystem::path& shown) {
  if (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    throw std::system_error(errno, std::generic_category(), "cannot lock " + shown.string());
  }
  return InstanceLock(std::move(descriptor));
}

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& instanceFolder) {
  makePrivateFolder(instanceFolder);
  const std::filesystem::path file = instanceFolder / "instance.lock";
  platform::FileDescriptor descriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!descriptor.valid()) throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
  return lock(std::move(descriptor), file);
}

std::optional<InstanceLock> InstanceLock::acquireStore(const std::filesystem::path& scenesFolder) {
  makePrivateFolder(scenesFolder.parent_path());
  // The store's own folder keeps the mode it has: one its user may not read
  // must stop the start, not be opened up behind the user's back.
  if (::mkdir(scenesFolder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "cannot create " + scenesFolder.string());
  }
  // The folder itself, not a file in it: nothing to leave behind, and a
  // folder the user may not read fails here, before anything is written.
  platform::FileDescriptor descriptor(::open(scenesFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!descriptor.valid()) {
    throw std::system_error(errno, std::generic_category(), "cannot open " + scenesFolder.string());
  }
  return lock(std::move(descriptor), scenesFolder);
}

}  // namespace kadrel::desktop
