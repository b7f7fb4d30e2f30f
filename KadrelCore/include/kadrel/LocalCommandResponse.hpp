#pragma once

// The answer to one local command request and the records it carries.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kadrel/Json.hpp"
#include "kadrel/LocalCommandError.hpp"
#include "kadrel/RestoreOutcome.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel {

struct Scene;

// One scene in the answer to `list`.
struct LocalSceneEntry {
  Uuid id;
  std::string name;
  std::vector<std::string> displayIDs;  // in the scene's order
  std::int64_t windowCount = 0;
  bool active = false;  // as the application reports it
  bool paused = false;  // as the application reports it

  LocalSceneEntry() = default;
  LocalSceneEntry(Uuid id, std::string name, std::vector<std::string> displayIDs, std::int64_t windowCount, bool active,
                  bool paused)
      : id(id),
        name(std::move(name)),
        displayIDs(std::move(displayIDs)),
        windowCount(windowCount),
        active(active),
        paused(paused) {}
  // The entry of `scene`, with the two flags the application supplies.
  LocalSceneEntry(const Scene& scene, bool active, bool paused);

  friend bool operator==(const LocalSceneEntry&, const LocalSceneEntry&) = default;
};

// The application's state at one moment.
struct LocalCommandStatus {
  std::optional<Uuid> selectedSceneID = std::nullopt;
  std::map<std::string, Uuid> activeScenes;  // keys chosen by the application
  bool busy = false;                         // an operation is running
  bool editing = false;                      // the save-scene sheet is open
  bool accessibilityGranted = false;
  bool autoSaveEnabled = false;
  std::string autoSaveState;                                 // a short text supplied by the application
  std::optional<RestoreOutcome> lastRestore = std::nullopt;  // always without details

  LocalCommandStatus() = default;
  // Keeps only the summary of `lastRestore`.
  LocalCommandStatus(std::optional<Uuid> selectedSceneID, std::map<std::string, Uuid> activeScenes, bool busy,
                     bool editing, bool accessibilityGranted, bool autoSaveEnabled, std::string autoSaveState,
                     std::optional<RestoreOutcome> lastRestore);

  friend bool operator==(const LocalCommandStatus&, const LocalCommandStatus&) = default;
};

// One response. `message` is the text of `error` and present exactly with it.
struct LocalCommandResponse {
  std::int64_t version = 1;
  std::optional<Uuid> id = std::nullopt;  // the request's id
  bool ok = false;
  std::optional<LocalCommandError> error = std::nullopt;
  std::optional<std::string> message = std::nullopt;
  std::optional<std::vector<LocalSceneEntry>> scenes = std::nullopt;  // answer to list
  std::optional<LocalCommandStatus> status = std::nullopt;
  std::optional<RestoreOutcome> outcome = std::nullopt;  // answer to restore

  LocalCommandResponse() = default;
  // Version 1, with the message of `error` when there is one.
  LocalCommandResponse(std::optional<Uuid> id, bool ok, std::optional<LocalCommandError> error,
                       std::optional<std::vector<LocalSceneEntry>> scenes, std::optional<LocalCommandStatus> status,
                       std::optional<RestoreOutcome> outcome);

  friend bool operator==(const LocalCommandResponse&, const LocalCommandResponse&) = default;
};

std::string toJson(const LocalSceneEntry& entry);
std::string toJson(const LocalCommandStatus& status);
std::string toJson(const LocalCommandResponse& response);
extern template LocalSceneEntry fromJson<LocalSceneEntry>(std::string_view json);
extern template LocalCommandStatus fromJson<LocalCommandStatus>(std::string_view json);
extern template LocalCommandResponse fromJson<LocalCommandResponse>(std::string_view json);

}  // namespace kadrel
