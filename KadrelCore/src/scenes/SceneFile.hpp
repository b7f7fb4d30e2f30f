#pragma once

// The scene file: one compact JSON array of scenes, sound only when every
// scene in it keeps the rules of a stored scene.

#include <cstddef>
#include <string>
#include <vector>

#include "kadrel/Scene.hpp"

namespace kadrel::sceneFile {

// Whether `scene` keeps the rules of a stored scene: a name, valid display
// areas and window frames, browser state only on valid Google Chrome
// windows, and valid launch and workspace records.
bool consistent(const Scene& scene);

// Both readers parse `bytes` in place when the string's capacity leaves the
// parser's padding (64 bytes) after them, as files::OpenFile::read can leave
// it, and a copy otherwise.

// The scenes held in `bytes`. Throws JsonError when they are not a JSON array
// of scenes, and std::system_error(FileError::fileReadCorruptFile) when a
// scene breaks the rules of a stored scene.
std::vector<Scene> decode(const std::string& bytes);

// Throws exactly what decode(bytes) would, and nothing when it would succeed,
// without building the scenes (only the browser state of a Google Chrome
// window is read whole, to be checked).
void validate(const std::string& bytes);

// Throws JsonError(notEncodable) for a non-finite number anywhere.
// `expectedSize` (the size of an earlier encoding, say) only sets how much
// room the output starts with.
std::string encode(const std::vector<Scene>& scenes, std::size_t expectedSize = 0);

}  // namespace kadrel::sceneFile
