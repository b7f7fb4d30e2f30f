#pragma once
// Reads the settings file again on SIGHUP or `kadrel reload`, and hands the
// settings to the desktop. A file that cannot be used keeps the settings in
// use: the log says so, and so does the answer to `kadrel reload`.

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include <filesystem>
#include <memory>

#include "app/Desktop.hpp"
#include "common/ManagementProtocol.hpp"

namespace kadrel::desktop {

class SettingsReloader {
 public:
  SettingsReloader(asio::io_context& context, std::filesystem::path file, std::weak_ptr<Desktop> desktop);

  // Watches SIGHUP until stop().
  void start();
  void stop();

  // Reads the file now: the settings' notice, or the file's error.
  ManagementResponse reload();

 private:
  void wait();

  std::filesystem::path file_;
  std::weak_ptr<Desktop> desktop_;
  asio::signal_set hangup_;
};

}  // namespace kadrel::desktop
