#include "scenes/SceneFile.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <system_error>
#include <utility>

#include "browser/BrowserElements.hpp"
#include "browser/BrowserRules.hpp"
#include "browser/BrowserWindowViews.hpp"
#include "geometry/DisplayChecks.hpp"
#include "json/SceneJson.hpp"
#include "json/Validate.hpp"
#include "kadrel/FileError.hpp"
#include "kadrel/Json.hpp"
#include "text/Text.hpp"

namespace kadrel::sceneFile {
namespace {

// The only application whose windows may carry browser state.
constexpr std::string_view kChromeBundleID = "com.google.Chrome";

bool isChrome(std::string_view bundleID) { return text::equal(bundleID, kChromeBundleID); }

// What the rules of stored windows need from one browser window to the next,
// kept for a whole file.
struct BrowserRecordCheck {
  BrowserWindowViews views;
  BrowserRules::Scratch scratch;

  // BrowserWindowSnapshot::valid.
  bool valid(const BrowserWindowSnapshot& snapshot) {
    return BrowserRules::windowIsValid(views.view(snapshot), scratch);
  }
};

// The rule of a stored window; consistentElement holds an unbuilt window to
// the same rule.
bool consistentWindow(const SavedWindow& window, BrowserRecordCheck& browsers) {
  if (!window.frame.valid()) return false;
  if (window.launch && !window.launch->valid()) return false;
  if (window.workspace && !window.workspace->valid()) return false;
  return !window.browser || (isChrome(window.bundleID) && browsers.valid(*window.browser));
}

bool consistentScene(const Scene& scene, BrowserRecordCheck& browsers) {
  return !scene.name.empty() && std::all_of(scene.displays.begin(), scene.displays.end(), hasValidAreas) &&
         std::all_of(scene.windows.begin(), scene.windows.end(),
                     [&](const SavedWindow& window) { return consistentWindow(window, browsers); });
}

[[noreturn]] void throwCorrupt() { throw std::system_error(make_error_code(FileError::fileReadCorruptFile)); }

// The members of a record element that validated as Record, found in one
// pass as decoding finds them, by constant field index:
//   RecordMembers<Scene>(scene).at<kSceneName>()
template <class Record>
class RecordMembers {
 public:
  explicit RecordMembers(json::Element record)
      : found_(json::fieldMembers<Record>(record.get_object().value_unsafe())) {}

  // A required field's member, which validation proved present.
  template <std::size_t I>
  json::Element at() const {
    return *found_[I];
  }
  // An optional field's member; absent for a missing or null one.
  template <std::size_t I>
  std::optional<json::Element> optional() const {
    if (!found_[I] || found_[I]->is_null()) return std::nullopt;
    return found_[I];
  }

 private:
  decltype(json::fieldMembers<Record>(json::Object{})) found_;
};

constexpr std::size_t kSceneName = json::fieldIndex<Scene>("name");
constexpr std::size_t kSceneDisplays = json::fieldIndex<Scene>("displays");
constexpr std::size_t kSceneWindows = json::fieldIndex<Scene>("windows");
constexpr std::size_t kDisplayBounds = json::fieldIndex<Display>("bounds");
constexpr std::size_t kDisplayUsable = json::fieldIndex<Display>("usable");
constexpr std::size_t kWindowBrowser = json::fieldIndex<SavedWindow>("browser");
constexpr std::size_t kWindowBundleID = json::fieldIndex<SavedWindow>("bundleID");
constexpr std::size_t kWindowFrame = json::fieldIndex<SavedWindow>("frame");
constexpr std::size_t kWindowLaunch = json::fieldIndex<SavedWindow>("launch");
constexpr std::size_t kWindowWorkspace = json::fieldIndex<SavedWindow>("workspace");

// What the rules of a stored window need from one browser window to the
// next, kept for a whole file.
struct BrowserCheck {
  browserElements::WindowReader reader{/*keep=*/true};
  BrowserRules::Scratch scratch;

  // BrowserWindowSnapshot::valid on an element that validated as one.
  bool valid(json::Element element) { return BrowserRules::windowIsValid(reader.read(element), scratch); }
};

// consistent(Scene) on a scene element that validated as a Scene.
bool consistentElement(json::Element element, BrowserCheck& browsers) {
  const RecordMembers<Scene> scene(element);
  if (json::readString(scene.at<kSceneName>()).empty()) return false;
  for (const json::Element item : json::readArray(scene.at<kSceneDisplays>())) {
    // Rectangles are plain numbers; reading them builds nothing on the heap.
    const RecordMembers<Display> display(item);
    if (!json::Codec<Rect>::read(display.at<kDisplayBounds>()).valid() ||
        !json::Codec<Rect>::read(display.at<kDisplayUsable>()).valid()) {
      return false;
    }
  }
  for (const json::Element item : json::readArray(scene.at<kSceneWindows>())) {
    const RecordMembers<SavedWindow> window(item);
    if (!json::Codec<Rect>::read(window.at<kWindowFrame>()).valid()) return false;
    // Both are small and rare, so they are read whole to be checked.
    if (const std::optional<json::Element> launch = window.optional<kWindowLaunch>()) {
      if (!json::Codec<WindowLaunch>::read(*launch).valid()) return false;
    }
    if (const std::optional<json::Element> workspace = window.optional<kWindowWorkspace>()) {
      if (!json::Codec<WindowWorkspace>::read(*workspace).valid()) return false;
    }
    if (const std::optional<json::Element> browser = window.optional<kWindowBrowser>()) {
      if (!isChrome(json::readString(window.at<kWindowBundleID>())) || !browsers.valid(*browser)) return false;
    }
  }
  return true;
}

}  // namespace

bool consistent(const Scene& scene) {
  BrowserRecordCheck browsers;
  return consistentScene(scene, browsers);
}

std::vector<Scene> decode(const std::string& bytes) {
  const json::Document document{simdjson::padded_string_view(bytes)};
  const json::Array array = json::readArray(document.root());
  std::vector<Scene> scenes;
  scenes.reserve(array.size());
  // As in validate: a type error anywhere wins over a broken rule, and each
  // scene is checked as soon as it is built, while its records are in the
  // cache, rather than in a second pass over a file's worth of them.
  BrowserRecordCheck browsers;
  bool sound = true;
  json::readElements(array, [&](json::Element item) {
    scenes.push_back(json::Codec<Scene>::read(item));
    sound = sound && consistentScene(scenes.back(), browsers);
  });
  if (!sound) throwCorrupt();
  return scenes;
}

void validate(const std::string& bytes) {
  const json::Document document{simdjson::padded_string_view(bytes)};
  // Decoding reports a type error anywhere before a broken rule, so every
  // scene's types are checked even after one breaks a rule; each scene's
  // rules are checked right after its types, while it is in the cache.
  BrowserCheck browsers;
  bool sound = true;
  json::readElements(json::readArray(document.root()), [&](json::Element scene) {
    json::validate<Scene>(scene);
    sound = sound && consistentElement(scene, browsers);
  });
  if (!sound) throwCorrupt();
}

std::string encode(const std::vector<Scene>& scenes, std::size_t expectedSize) {
  json::Writer writer;
  writer.reserve(expectedSize);
  json::Codec<std::vector<Scene>>::write(writer, scenes);
  return std::move(writer).take();
}

}  // namespace kadrel::sceneFile
