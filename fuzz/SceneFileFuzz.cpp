// Arbitrary bytes as a scene file: reading either succeeds or throws one of
// the defined errors, and whatever reads back sound writes out and reads back
// as the same scenes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include "kadrel/FileError.hpp"
#include "kadrel/Json.hpp"
#include "scenes/SceneFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kadrel;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Scene> scenes;
  try {
    scenes = sceneFile::decode(bytes);
  } catch (const JsonError&) {
    return 0;
  } catch (const std::system_error& error) {
    if (error.code() != FileError::fileReadCorruptFile) std::abort();
    return 0;
  }
  for (const Scene& scene : scenes) {
    if (!sceneFile::consistent(scene)) std::abort();
  }
  if (sceneFile::decode(sceneFile::encode(scenes)) != scenes) std::abort();
  return 0;
}
