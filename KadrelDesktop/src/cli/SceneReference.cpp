#include "cli/SceneReference.hpp"

#include <optional>

#include "cli/Commands.hpp"
#include "cli/Text.hpp"

namespace kadrel::cli {

std::optional<Uuid> referencedId(std::string_view reference) { return Uuid::parse(reference); }

std::size_t resolveScene(const std::vector<SceneName>& scenes, std::string_view reference) {
  // An id is never read as a name, so a scene can always be reached by its id
  // even when another scene is named like it.
  if (const std::optional<Uuid> id = referencedId(reference)) {
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      if (scenes[i].id == *id) return i;
    }
    throw CommandFailure("No scene has the id " + id->text() + ": run `kadrel list` to see the scenes.");
  }
  std::vector<std::size_t> named;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    if (scenes[i].name == reference) named.push_back(i);
  }
  if (named.size() == 1) return named.front();
  if (named.empty()) {
    throw CommandFailure("No scene is named or has the id \"" + std::string(reference) +
                         "\": run `kadrel list` to see the scenes.");
  }
  std::vector<std::string> ids;
  for (const std::size_t i : named) ids.push_back(scenes[i].id.text());
  throw CommandFailure(std::to_string(named.size()) + " scenes are named \"" + std::string(reference) + "\" (" +
                       joined(ids, ", ") + "): name the scene by its id.");
}

}  // namespace kadrel::cli
