#pragma once
// One application per user and X display: an exclusive lock on the file
// "instance.lock" in the display's instance folder, held for the life of the
// process (the kernel lets go of it however the process ends, so a crash
// leaves nothing stale).

#include <filesystem>
#include <optional>

namespace kadrel::desktop {

class InstanceLock {
 public:
  // Creates the instance folder (0700) and takes the lock; nothing when
  // another process holds it. Throws std::filesystem::filesystem_error or
  // std::system_error when the folder or the file cannot be made.
  static std::optional<InstanceLock> acquire(const std::filesystem::path& instanceFolder);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

}  // namespace kadrel::desktop
