/*
 * Serves management requests on a socket through a FrameServer. Each frame body goes to `answer`,
 * which decodes it, sends a reload to the `Reload` callback, hands every other action to the
 * Desktop, and turns the outcome into a JSON ManagementResponse. Decoding errors, a desktop
 * already gone, a missing reload and an unencodable response each become a failure sentence rather
 * than a closed connection. The desktop is held weakly and locked once per request.
 */
#include "app/ManagementServer.hpp"

#include <utility>

#include <kadrel/Json.hpp>

namespace kadrel::desktop {
namespace {

std::string failure(std::string sentence) { return toJson(ManagementResponse::failure(std::move(sentence))); }

// The request `body` holds, or the answer that refuses it.
std::optional<std::string> refusal(std::string_view body, ManagementRequest& request) {
  try {
    request = ManagementRequest::decode(body);
    return std::nullopt;
  } catch (const ManagementError& error) {
    return failure(error.what());
  }
}

}  // namespace

ManagementServer::ManagementServer(asio::any_io_executor executor, std::filesystem::path socket,
                                   std::weak_ptr<Desktop> desktop, Reload reload)
    : server_(
          executor, std::move(socket), FrameServer::Limits{ManagementRequest::maximumBytes},
          [desktop = std::move(desktop), reload = std::move(reload)](std::string body) {
            // Locked per request, so once the Desktop is destroyed the pointer is null and
            // `answer` refuses with the shutting-down sentence.
            return answer(desktop.lock(), std::move(body), reload);
          },
          [] {
            ManagementRequest unused;
            // The frame server's other answer: an empty body is decoded so the protocol's own
            // refusal sentence is sent, and the fixed sentence is used only if an empty body
            // decodes without error.
            return refusal({}, unused).value_or(failure("Send one management request."));
          }) {}

asio::awaitable<std::string> ManagementServer::answer(std::shared_ptr<Desktop> desktop, std::string body,
                                                      Reload reload) {
  ManagementRequest request;
  if (std::optional<std::string> refused = refusal(body, request)) co_return std::move(*refused);
  if (!desktop) co_return failure("Kadrel is shutting down; start it again.");
  // Not the desktop's to refuse while busy: settings apply from the next use.
  if (request.action == ManagementAction::reload) {
    co_return reload ? toJson(reload()) : failure("This Kadrel has no settings file to read again.");
  }
  const ManagementResponse response = co_await desktop->manage(std::move(request));
  try {
    co_return toJson(response);
  } catch (const JsonError&) {
    co_return failure("The scene holds a text or number that cannot be sent; rename the scene or record it again.");
  }
}

}  // namespace kadrel::desktop
