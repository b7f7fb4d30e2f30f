#pragma once
// Reads the settings file again on SIGHUP or `kadrel reload`, and hands the
// settings to the desktop. A file that cannot be used keeps the settings in
// use: the log says so, and so does the answer to `kadrel reload`. Parts
// that the desktop does not hold (the shortcuts' key grabs) follow through
// `applied`.

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Desktop.hpp"
#include "common/ManagementProtocol.hpp"

namespace kadrel::desktop {

class SettingsReloader {
 public:
  // Runs after the desktop has taken new settings; gives one sentence for
  // each that could not be followed.
  using Applied = std::function<std::vector<std::string>()>;

  SettingsReloader(asio::io_context& context, std::filesystem::path file, std::weak_ptr<Desktop> desktop,
                   Applied applied = {});

  // Watches SIGHUP until stop().
  void start();
  void stop();

  // Reads the file now: the settings' notice, or the file's error.
  ManagementResponse reload();

 private:
  void wait();

  std::filesystem::path file_;
  std::weak_ptr<Desktop> desktop_;
  Applied applied_;
  asio::signal_set hangup_;
};

}  // namespace kadrel::desktop
