#include "scenes/SceneFile.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "geometry/DisplayChecks.hpp"
#include "json/SceneJson.hpp"
#include "json/Validate.hpp"
#include "kadrel/FileError.hpp"
#include "text/Text.hpp"

namespace kadrel::sceneFile {
namespace {

// The only application whose windows may carry browser state.
constexpr std::string_view kChromeBundleID = "com.google.Chrome";

// The rule of a stored window, on the fields it reads, so that records and
// unbuilt documents are held to the same rule.
bool consistentWindow(const Rect& frame, std::string_view bundleID,
                      const std::optional<BrowserWindowSnapshot>& browser) {
  if (!frame.valid()) return false;
  return !browser || (text::equal(bundleID, kChromeBundleID) && browser->valid());
}

[[noreturn]] void throwCorrupt() { throw std::system_error(make_error_code(FileError::fileReadCorruptFile)); }

// The member `key` of a record that validated, read as decoding would: the
// first member with that key.
json::Element member(json::Element record, std::string_view key) {
  return record.get_object().value_unsafe().at_key(key).value_unsafe();
}

template <class T>
T read(json::Element record, std::string_view key) {
  return json::Codec<T>::read(member(record, key));
}

// consistent(Scene) on a scene element that validated as a Scene.
bool consistentElement(json::Element scene) {
  if (json::readString(member(scene, "name")).empty()) return false;
  for (const json::Element display : json::readArray(member(scene, "displays"))) {
    // Rectangles are plain numbers; reading them builds nothing on the heap.
    if (!read<Rect>(display, "bounds").valid() || !read<Rect>(display, "usable").valid()) return false;
  }
  for (const json::Element window : json::readArray(member(scene, "windows"))) {
    std::optional<BrowserWindowSnapshot> browser;
    json::Element state;
    if (window.get_object().value_unsafe().at_key("browser").get(state) == simdjson::SUCCESS && !state.is_null()) {
      browser = json::Codec<BrowserWindowSnapshot>::read(state);
    }
    if (!consistentWindow(read<Rect>(window, "frame"), json::readString(member(window, "bundleID")), browser)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool consistent(const Scene& scene) {
  return !scene.name.empty() && std::all_of(scene.displays.begin(), scene.displays.end(), hasValidAreas) &&
         std::all_of(scene.windows.begin(), scene.windows.end(), [](const SavedWindow& window) {
           return consistentWindow(window.frame, window.bundleID, window.browser);
         });
}

std::vector<Scene> decode(std::string_view bytes) {
  std::vector<Scene> scenes = json::decode<std::vector<Scene>>(bytes);
  if (!std::all_of(scenes.begin(), scenes.end(), [](const Scene& scene) { return consistent(scene); })) {
    throwCorrupt();
  }
  return scenes;
}

void validate(std::string_view bytes) {
  const json::Document document(bytes);
  // Types first, for the whole file, then the rules, as decode goes.
  json::validate<std::vector<Scene>>(document.root());
  for (const json::Element scene : json::readArray(document.root())) {
    if (!consistentElement(scene)) throwCorrupt();
  }
}

std::string encode(const std::vector<Scene>& scenes, std::size_t expectedSize) {
  json::Writer writer;
  writer.reserve(expectedSize);
  json::Codec<std::vector<Scene>>::write(writer, scenes);
  return std::move(writer).take();
}

}  // namespace kadrel::sceneFile
