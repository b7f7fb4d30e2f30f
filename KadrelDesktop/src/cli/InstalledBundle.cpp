#include "cli/InstalledBundle.hpp"

#include <system_error>

namespace kadrel::cli {

std::optional<std::filesystem::path> installedBundle() {
  std::error_code error;
  // The kernel's path of the executable: absolute, every link resolved.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) return std::nullopt;
  const std::filesystem::path bundle = (self.parent_path() / KADREL_BUNDLE_FROM_BINDIR).lexically_normal();
  if (!std::filesystem::is_directory(bundle, error)) return std::nullopt;
  return bundle;
}

}  // namespace kadrel::cli
