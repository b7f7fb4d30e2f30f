#include "kadrel/LocalCommandRequest.hpp"

#include <algorithm>
#include <array>

#include "json/LocalCommandsJson.hpp"
#include "kadrel/LocalCommandError.hpp"

namespace kadrel {
namespace {

constexpr std::array<std::string_view, 4> kMembers{"version", "id", "command", "sceneID"};

[[noreturn]] void refuse() { throw LocalCommandError(LocalCommandError::invalidRequest); }

bool needsScene(LocalCommand command) { return command == LocalCommand::select || command == LocalCommand::restore; }

}  // namespace

LocalCommandRequest LocalCommandRequest::decode(std::string_view body) {
  // The size cap comes before any parsing, so an oversized body costs nothing.
  if (body.empty() || body.size() > maximumBytes) refuse();
  // The reader's own error is not the client's business: every refusal up to
  // the version check is invalidRequest.
  LocalCommandRequest request;
  try {
    const json::Document document(body);
    json::Object object;
    if (document.root().get_object().get(object) != simdjson::SUCCESS) refuse();
    for (const auto member : object) {
      if (std::find(kMembers.begin(), kMembers.end(), member.key) == kMembers.end()) refuse();
    }
    request = json::Codec<LocalCommandRequest>::read(document.root());
  } catch (const JsonError&) {
    refuse();
  }
  if (request.version != 1) throw LocalCommandError(LocalCommandError::unsupportedVersion);
  if (needsScene(request.command) != request.sceneID.has_value()) refuse();
  return request;
}

LocalCommandRequest LocalCommandRequest::decode(std::span<const std::uint8_t> body) {
  return decode(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace kadrel
