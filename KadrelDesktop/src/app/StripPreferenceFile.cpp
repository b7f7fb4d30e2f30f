#include "app/StripPreferenceFile.hpp"

#include <exception>

#include "platform/FileSystem.hpp"

namespace kadrel::desktop {
namespace {

// Far more than a display id needs; a bigger file is not ours.
constexpr std::uintmax_t kMaximumBytes = 64 * 1024;

}  // namespace

DashboardMonitorPreference StripPreferenceFile::load() const {
  try {
    return fromJson<DashboardMonitorPreference>(files::readFile(file(), kMaximumBytes));
  } catch (const std::exception&) {
    return DashboardMonitorPreference(true);
  }
}

void StripPreferenceFile::save(const DashboardMonitorPreference& preference) const {
  files::createDirectories(folder_);
  files::writeAtomically(file(), toJson(preference));
}

}  // namespace kadrel::desktop
