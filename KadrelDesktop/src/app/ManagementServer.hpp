#pragma once
// The management socket: each request body is decoded strictly
// (ManagementProtocol) and carried out by the application; every refusal or
// failure is answered with a sentence for people, never by closing silently.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/Desktop.hpp"
#include "app/FrameServer.hpp"

namespace kadrel::desktop {

class ManagementServer {
 public:
  // Answers a reload request; the application's reads the settings again.
  using Reload = std::function<ManagementResponse()>;

  ManagementServer(asio::any_io_executor executor, std::filesystem::path socket, std::weak_ptr<Desktop> desktop,
                   Reload reload = {});

  void start() { server_.start(); }
  void stop() { server_.stop(); }

  // The response body to one request body, once the action is done.
  static asio::awaitable<std::string> answer(std::shared_ptr<Desktop> desktop, std::string body, Reload reload = {});

 private:
  FrameServer server_;
};

}  // namespace kadrel::desktop
