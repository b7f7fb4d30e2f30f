#pragma once
// The local command socket: each request body is decoded by the core's
// strict decoder and answered by the core's router on the application's
// behalf; a body that does not decode gets the protocol's error response,
// and a response too large for one frame is answered `responseTooLarge`.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include <kadrel/LocalCommandRouter.hpp>

#include "app/FrameServer.hpp"

namespace kadrel::desktop {

class CommandServer {
 public:
  CommandServer(asio::any_io_executor executor, std::filesystem::path socket, std::weak_ptr<LocalCommandTarget> target);

  void start() { server_.start(); }
  void stop() { server_.stop(); }

  // The response body to one request body.
  static asio::awaitable<std::string> answer(std::shared_ptr<const LocalCommandRouter> router, std::string body);

 private:
  std::shared_ptr<const LocalCommandRouter> router_;
  FrameServer server_;
};

}  // namespace kadrel::desktop
