#pragma once
// Exclusive locks held for the life of the process (the kernel lets go of
// them however the process ends, so a crash leaves nothing stale).
//
// Two guard a running application. The store lock is the folder of the scene
// store itself: the scenes, their pictures and wallpapers are per user, so
// they have one writer however many X displays the user runs, and a second
// application refuses to start rather than share them. (Sharing would mean
// forwarding every change to the one writer and keeping a second list in step
// with it, for a setup as rare as one home on two X displays at once; a
// refusal loses nothing and says what to do.) The instance lock is the file
// "instance.lock" in one display's instance folder, which keeps that
// display's sockets to one application.

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/FileDescriptor.hpp"

namespace kadrel::desktop {

class InstanceLock {
 public:
  // Creates the instance folder (0700) and takes the lock; nothing when
  // another process holds it. Throws std::filesystem::filesystem_error or
  // std::system_error when the folder or the file cannot be made.
  static std::optional<InstanceLock> acquire(const std::filesystem::path& instanceFolder);

  // Creates the scene store's folder (0700, its parents as the instance
  // folder's) when it is missing and locks the folder itself; nothing when
  // another process holds it. Throws std::filesystem::filesystem_error or
  // std::system_error when the folder cannot be made or opened (a folder the
  // user may not read included), or is a link.
  static std::optional<InstanceLock> acquireStore(const std::filesystem::path& scenesFolder);

  InstanceLock(InstanceLock&&) noexcept = default;
  InstanceLock& operator=(InstanceLock&&) noexcept = default;

 private:
  explicit InstanceLock(platform::FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}
  // Locks `descriptor`; nothing (and closed) when another holds the lock.
  static std::optional<InstanceLock> lock(platform::FileDescriptor descriptor, const std::filesystem::path& shown);
  platform::FileDescriptor descriptor_;
};

}  // namespace kadrel::desktop
