#pragma once
// How a person names a scene on the command line: by its id (either case) or
// by its exact name. A reference that spells a UUID is an id and names the
// scene with that id only, so a command can hand it to the application as it
// stands, without looking through the scenes first.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kadrel/Uuid.hpp>

namespace kadrel::cli {

struct SceneName {
  Uuid id;
  std::string name;

  friend bool operator==(const SceneName&, const SceneName&) = default;
};

// The id `reference` spells, when it spells one.
std::optional<Uuid> referencedId(std::string_view reference);

// The position in `scenes` of the scene `reference` names: the scene with the
// id it spells, else the one scene of that name (names compare byte for
// byte). Throws CommandFailure when nothing matches, or when several scenes
// share the name; that message lists their ids so the person can pick one.
std::size_t resolveScene(const std::vector<SceneName>& scenes, std::string_view reference);

// The same for any list of records with `id` and `name` (scenes, list entries).
template <class Named>
const Named& resolveScene(const std::vector<Named>& scenes, std::string_view reference) {
  std::vector<SceneName> names;
  names.reserve(scenes.size());
  for (const Named& scene : scenes) names.push_back({scene.id, scene.name});
  return scenes[resolveScene(names, reference)];
}

}  // namespace kadrel::cli
