#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kadrel/Uuid.hpp"

namespace kadrel {

// What a local command client asks for; written as the case name, exactly.
enum class LocalCommand {
  list,
  select,
  restore,
  status,
};

// One request of the local command protocol. `sceneID` is present exactly
// for select and restore.
struct LocalCommandRequest {
  // The largest request body decode() accepts, in bytes.
  static constexpr std::size_t maximumBytes = 65'536;

  std::int64_t version = 1;  // 1 is the only version
  Uuid id;                   // chosen by the client; also the operation id of a restore
  LocalCommand command = LocalCommand::list;
  std::optional<Uuid> sceneID = std::nullopt;

  LocalCommandRequest() = default;

  // A version-1 request, as clients build them.
  LocalCommandRequest(Uuid id, LocalCommand command, std::optional<Uuid> sceneID = std::nullopt)
      : id(id), command(command), sceneID(sceneID) {}

  // The one entry point for untrusted bodies. Checks, in this order, that the
  // body has 1 to maximumBytes bytes, is a JSON object, has no member besides
  // "version", "id", "command" and "sceneID", and holds an integer version, a
  // UUID id, a known command and a UUID or null sceneID; then that the version
  // is 1; then that sceneID is present exactly when the command needs one.
  // Throws LocalCommandError: unsupportedVersion for the version check,
  // invalidRequest for every other.
  static LocalCommandRequest decode(std::span<const std::uint8_t> body);
  static LocalCommandRequest decode(std::string_view body);

  friend bool operator==(const LocalCommandRequest&, const LocalCommandRequest&) = default;
};

// Writes version, id, command, and sceneID when present. Reading is decode().
std::string toJson(const LocalCommandRequest& request);

}  // namespace kadrel
