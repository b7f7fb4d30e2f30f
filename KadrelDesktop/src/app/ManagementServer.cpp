#include "app/ManagementServer.hpp"

#include <utility>

#include <kadrel/Json.hpp>

namespace kadrel::desktop {

ManagementServer::ManagementServer(asio::any_io_executor executor, std::filesystem::path socket,
                                   std::weak_ptr<Desktop> desktop)
    : server_(
          executor, std::move(socket), FrameServer::Limits{ManagementRequest::maximumBytes},
          [desktop = std::move(desktop)](std::string body) -> asio::awaitable<std::string> {
            const std::shared_ptr<Desktop> alive = desktop.lock();
            co_return answer(alive.get(), body);
          },
          [] { return answer(nullptr, {}); }) {}

std::string ManagementServer::answer(Desktop* desktop, std::string_view body) {
  ManagementRequest request;
  try {
    request = ManagementRequest::decode(body);
  } catch (const ManagementError& error) {
    return toJson(ManagementResponse::failure(error.what()));
  }
  if (desktop == nullptr) return toJson(ManagementResponse::failure("Kadrel is shutting down; start it again."));
  try {
    return toJson(desktop->manage(request));
  } catch (const JsonError&) {
    return toJson(ManagementResponse::failure(
        "The scene holds a text or number that cannot be sent; rename the scene or record it again."));
  }
}

}  // namespace kadrel::desktop
