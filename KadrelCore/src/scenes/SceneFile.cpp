#include "scenes/SceneFile.hpp"

#include <algorithm>
#include <system_error>

#include "geometry/DisplayChecks.hpp"
#include "json/SceneJson.hpp"
#include "kadrel/FileError.hpp"
#include "text/Text.hpp"

namespace kadrel::sceneFile {
namespace {

// The only application whose windows may carry browser state.
constexpr std::string_view kChromeBundleID = "com.google.Chrome";

bool consistent(const SavedWindow& window) {
  if (!window.frame.valid()) return false;
  return !window.browser || (text::equal(window.bundleID, kChromeBundleID) && window.browser->valid());
}

}  // namespace

bool consistent(const Scene& scene) {
  return !scene.name.empty() && std::all_of(scene.displays.begin(), scene.displays.end(), hasValidAreas) &&
         std::all_of(scene.windows.begin(), scene.windows.end(),
                     [](const SavedWindow& window) { return consistent(window); });
}

std::vector<Scene> decode(std::string_view bytes) {
  std::vector<Scene> scenes = json::decode<std::vector<Scene>>(bytes);
  if (!std::all_of(scenes.begin(), scenes.end(), [](const Scene& scene) { return consistent(scene); })) {
    throw std::system_error(make_error_code(FileError::fileReadCorruptFile));
  }
  return scenes;
}

std::string encode(const std::vector<Scene>& scenes) { return json::encode(scenes); }

}  // namespace kadrel::sceneFile
