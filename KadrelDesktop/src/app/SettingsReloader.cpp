/*
 * Re-reads the settings file on each SIGHUP while started and on each reload() call, handing the
 * result to the desktop if it still exists. A failed read is logged and returned as the answer's
 * error, with the desktop's settings left as they were; a good read logs the file name, then runs
 * `applied`, whose sentences become both warnings in the log and notices in the answer.
 */
#include "app/SettingsReloader.hpp"

#include <csignal>
#include <utility>

#include "app/Log.hpp"
#include "settings/SettingsFile.hpp"

namespace kadrel::desktop {

SettingsReloader::SettingsReloader(asio::io_context& context, std::filesystem::path file,
                                   std::weak_ptr<Desktop> desktop, Applied applied)
    : file_(std::move(file)), desktop_(std::move(desktop)), applied_(std::move(applied)), hangup_(context) {}

void SettingsReloader::start() {
  hangup_.add(SIGHUP);
  wait();
}

void SettingsReloader::stop() {
  std::error_code ignored;
  hangup_.cancel(ignored);
}

void SettingsReloader::wait() {
  hangup_.async_wait([this](const std::error_code& error, int) {
    // A cancelled wait (from stop()) or any other error ends the loop; otherwise the next wait is
    // queued only after reload has returned.
    if (error) return;
    reload();
    wait();
  });
}

ManagementResponse SettingsReloader::reload() {
  const std::shared_ptr<Desktop> desktop = desktop_.lock();
  if (!desktop) return ManagementResponse::failure("Kadrel is shutting down; start it again.");
  try {
    desktop->useSettings(SettingsFile::read(file_));
  } catch (const SettingsError& error) {
    const std::string line = std::string(error.what()) + "; kept the settings in use.";
    Log::standard().error(line);
    return ManagementResponse::failure(line);
  }
  const std::string line = "Read the settings from " + file_.string() + ".";
  Log::standard().info(line);
  std::vector<std::string> notices{line};
  if (applied_) {
    for (std::string& unfollowed : applied_()) {
      Log::standard().warning(unfollowed);
      notices.push_back(std::move(unfollowed));
    }
  }
  return ManagementResponse::withNotices(std::move(notices));
}

}  // namespace kadrel::desktop
