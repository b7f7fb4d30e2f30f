#pragma once
// Where the scene strip opens, remembered between runs: the
// `DashboardMonitorPreference` in its JSON form, in "strip-display.json" of
// the state folder. It also names the display new scenes are recorded on.
//
// Errors: a missing file reads as following the pointer with no display
// chosen; a damaged one too, as it holds nothing worth keeping. Saving
// throws std::filesystem::filesystem_error and leaves the old file whole.

#include <filesystem>

#include <kadrel/DashboardMonitorPreference.hpp>

namespace kadrel::desktop {

class StripPreferenceFile {
 public:
  static constexpr const char* filename = "strip-display.json";

  // Touches nothing on disk.
  explicit StripPreferenceFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

  DashboardMonitorPreference load() const;
  // Creates the folder (0700) when missing and replaces the file in one step.
  void save(const DashboardMonitorPreference& preference) const;

  std::filesystem::path file() const { return folder_ / filename; }

 private:
  std::filesystem::path folder_;
};

}  // namespace kadrel::desktop
