/*
 * Serves the local command socket through the FrameServer built here, which hands each request
 * body to answer. answer decodes the body, has the shared router produce a response and encodes it
 * as JSON. When decoding, encoding or the frame size fails, it sends back an error response from
 * refusal instead. The frame server's handler holds its own copy of the router's shared pointer. A
 * body the frame server turns away itself gets an invalidRequest refusal with no id.
 */
#include "app/CommandServer.hpp"

#include <utility>

#include <kadrel/Json.hpp>
#include <kadrel/LocalCommandError.hpp>
#include <kadrel/NativeFrame.hpp>

namespace kadrel::desktop {
namespace {

// Builds a failed response that carries only the error code, with every payload slot empty; `id`
// is absent when the request never decoded far enough to name one.
std::string refusal(std::optional<Uuid> id, LocalCommandError::Code code) {
  return toJson(LocalCommandResponse(id, false, LocalCommandError(code), std::nullopt, std::nullopt, std::nullopt));
}

}  // namespace

// The target is handed on as a weak pointer, so this server does not keep it alive. The frame
// server caps request bodies at the request type's own maximum.
CommandServer::CommandServer(asio::any_io_executor executor, std::filesystem::path socket,
                             std::weak_ptr<LocalCommandTarget> target)
    : router_(std::make_shared<LocalCommandRouter>(std::move(target), executor)),
      server_(
          executor, std::move(socket), FrameServer::Limits{LocalCommandRequest::maximumBytes},
          [router = router_](std::string body) { return answer(router, std::move(body)); },
          [] { return refusal(std::nullopt, LocalCommandError::invalidRequest); }) {}

asio::awaitable<std::string> CommandServer::answer(std::shared_ptr<const LocalCommandRouter> router, std::string body) {
  LocalCommandRequest request;
  try {
    // A decode failure throws LocalCommandError, and its code becomes the refusal; there is no id
    // to echo, as no request was read.
    request = LocalCommandRequest::decode(body);
  } catch (const LocalCommandError& error) {
    co_return refusal(std::nullopt, error.value());
  }
  const LocalCommandResponse response = co_await router->route(request);
  std::string json;
  try {
    json = toJson(response);
  } catch (const JsonError&) {
    // A record holding a number JSON cannot carry; the client learns nothing
    // useful from a broken answer, so it gets the size error's neighbour.
    co_return refusal(request.id, LocalCommandError::restoreUnavailable);
  }
  // A response must fit one native frame; the refusal still echoes the request's id, so the client
  // can match it.
  if (json.size() > NativeFrame::maximum) co_return refusal(request.id, LocalCommandError::responseTooLarge);
  co_return json;
}

}  // namespace kadrel::desktop
