/*
 * Codecs for the local command protocol: requests, responses and the records and enums they carry.
 * Enums are written as the strings in their names tables, and records as objects through
 * RecordCodec with the keys listed in their fields tuples. The key strings are separate from the
 * member names, so renaming a member leaves its JSON key unchanged unless the string is edited
 * too. A LocalCommandError has its own codec and is carried as nothing but the name of its code.
 */
#pragma once

#include "json/Codec.hpp"
#include "kadrel/LocalCommandError.hpp"
#include "kadrel/LocalCommandRequest.hpp"
#include "kadrel/LocalCommandResponse.hpp"
#include "kadrel/RestoreOutcome.hpp"

namespace kadrel::json {

// The four command names as they appear in JSON; changing a string changes the accepted and
// written form of that command.
template <>
struct Codec<LocalCommand> : EnumCodec<LocalCommand> {
  static constexpr std::array names{std::pair{LocalCommand::list, std::string_view("list")},
                                    std::pair{LocalCommand::select, std::string_view("select")},
                                    std::pair{LocalCommand::restore, std::string_view("restore")},
                                    std::pair{LocalCommand::status, std::string_view("status")}};
};

// Seven error codes, each written as a string equal to its enumerator's name.
template <>
struct Codec<LocalCommandError::Code> : EnumCodec<LocalCommandError::Code> {
  using E = LocalCommandError;
  static constexpr std::array names{std::pair{E::invalidRequest, std::string_view("invalidRequest")},
                                    std::pair{E::unsupportedVersion, std::string_view("unsupportedVersion")},
                                    std::pair{E::busy, std::string_view("busy")},
                                    std::pair{E::editing, std::string_view("editing")},
                                    std::pair{E::sceneNotFound, std::string_view("sceneNotFound")},
                                    std::pair{E::restoreUnavailable, std::string_view("restoreUnavailable")},
                                    std::pair{E::responseTooLarge, std::string_view("responseTooLarge")}};
};

// A full codec rather than a record: an error reads from and writes to a single JSON string, going
// through the code's enum codec both ways.
template <>
struct Codec<LocalCommandError> {
  // Only the code is read, so an error read back holds what its constructor builds from that code
  // alone.
  static LocalCommandError read(Element e) { return LocalCommandError(Codec<LocalCommandError::Code>::read(e)); }
  static void write(Writer& w, const LocalCommandError& error) {
    // Only value() is written; any other state of the error does not reach the JSON.
    Codec<LocalCommandError::Code>::write(w, error.value());
  }
};

// The three restore states as strings, spelled as their enumerators.
template <>
struct Codec<RestoreState> : EnumCodec<RestoreState> {
  static constexpr std::array names{std::pair{RestoreState::completed, std::string_view("completed")},
                                    std::pair{RestoreState::partial, std::string_view("partial")},
                                    std::pair{RestoreState::failed, std::string_view("failed")}};
};

// The request's four keys: version, id, command and sceneID.
template <>
struct Codec<LocalCommandRequest> : RecordCodec<LocalCommandRequest> {
  using R = LocalCommandRequest;
  static constexpr auto fields = std::tuple{Field{"version", &R::version}, Field{"id", &R::id},
                                            Field{"command", &R::command}, Field{"sceneID", &R::sceneID}};
};

// Sixteen keys, each spelled as its member; a new member needs its own entry here to appear in the
// JSON.
template <>
struct Codec<RestoreOutcome> : RecordCodec<RestoreOutcome> {
  using O = RestoreOutcome;
  static constexpr auto fields = std::tuple{Field{"operationID", &O::operationID},
                                            Field{"sceneID", &O::sceneID},
                                            Field{"state", &O::state},
                                            Field{"total", &O::total},
                                            Field{"restored", &O::restored},
                                            Field{"failed", &O::failed},
                                            Field{"skipped", &O::skipped},
                                            Field{"associationComplete", &O::associationComplete},
                                            Field{"focusRestored", &O::focusRestored},
                                            Field{"interrupted", &O::interrupted},
                                            Field{"minimized", &O::minimized},
                                            Field{"clearingFailed", &O::clearingFailed},
                                            Field{"clearingComplete", &O::clearingComplete},
                                            Field{"wallpaperRestored", &O::wallpaperRestored},
                                            Field{"wallpaperFailed", &O::wallpaperFailed},
                                            Field{"details", &O::details}};
};

// Six keys for one scene entry, each spelled as its member.
template <>
struct Codec<LocalSceneEntry> : RecordCodec<LocalSceneEntry> {
  using E = LocalSceneEntry;
  static constexpr auto fields = std::tuple{Field{"id", &E::id},
                                            Field{"name", &E::name},
                                            Field{"displayIDs", &E::displayIDs},
                                            Field{"windowCount", &E::windowCount},
                                            Field{"active", &E::active},
                                            Field{"paused", &E::paused}};
};

// Eight status keys, each spelled as its member.
template <>
struct Codec<LocalCommandStatus> : RecordCodec<LocalCommandStatus> {
  using S = LocalCommandStatus;
  static constexpr auto fields = std::tuple{Field{"selectedSceneID", &S::selectedSceneID},
                                            Field{"activeScenes", &S::activeScenes},
                                            Field{"busy", &S::busy},
                                            Field{"editing", &S::editing},
                                            Field{"accessibilityGranted", &S::accessibilityGranted},
                                            Field{"autoSaveEnabled", &S::autoSaveEnabled},
                                            Field{"autoSaveState", &S::autoSaveState},
                                            Field{"lastRestore", &S::lastRestore}};
};

// Eight response keys, each spelled as its member, in the order the tuple lists them.
template <>
struct Codec<LocalCommandResponse> : RecordCodec<LocalCommandResponse> {
  using R = LocalCommandResponse;
  static constexpr auto fields =
      std::tuple{Field{"version", &R::version}, Field{"id", &R::id},           Field{"ok", &R::ok},
                 Field{"error", &R::error},     Field{"message", &R::message}, Field{"scenes", &R::scenes},
                 Field{"status", &R::status},   Field{"outcome", &R::outcome}};
};

}  // namespace kadrel::json
