/*
 * Builds the value types a local command answer carries: one entry per scene, a status snapshot,
 * and the response that wraps them. The constructors copy or move their arguments and derive a few
 * fields: an entry's window count and display ids, a status's last-restore summary, and a
 * response's message.
 */
#include "kadrel/LocalCommandResponse.hpp"

#include <utility>

#include "kadrel/Scene.hpp"

namespace kadrel {

LocalSceneEntry::LocalSceneEntry(const Scene& scene, bool active, bool paused)
    : id(scene.id),
      name(scene.name),
      windowCount(static_cast<std::int64_t>(scene.windows.size())),
      active(active),
      paused(paused) {
  // Reserving first lets the loop fill the vector with one allocation. The ids keep the scene's
  // display order.
  displayIDs.reserve(scene.displays.size());
  for (const Display& display : scene.displays) displayIDs.push_back(display.id);
}

LocalCommandStatus::LocalCommandStatus(std::optional<Uuid> selectedSceneID, std::map<std::string, Uuid> activeScenes,
                                       bool busy, bool editing, bool accessibilityGranted, bool autoSaveEnabled,
                                       std::string autoSaveState, std::optional<RestoreOutcome> lastRestore)
    : selectedSceneID(selectedSceneID),
      activeScenes(std::move(activeScenes)),
      busy(busy),
      editing(editing),
      accessibilityGranted(accessibilityGranted),
      autoSaveEnabled(autoSaveEnabled),
      autoSaveState(std::move(autoSaveState)) {
  // Only the summary is stored, so a status carries the last restore without its details list.
  // With no restore, the member keeps its default.
  if (lastRestore) this->lastRestore = lastRestore->summary();
}

LocalCommandResponse::LocalCommandResponse(std::optional<Uuid> id, bool ok, std::optional<LocalCommandError> error,
                                           std::optional<std::vector<LocalSceneEntry>> scenes,
                                           std::optional<LocalCommandStatus> status,
                                           std::optional<RestoreOutcome> outcome)
    : id(id), ok(ok), error(error), scenes(std::move(scenes)), status(std::move(status)), outcome(std::move(outcome)) {
  // The message comes from the error, so a successful response leaves it at its default.
  if (error) message = std::string(error->message());
}

}  // namespace kadrel
