// The public toJson and fromJson of every record with a JSON form, in one
// list: each is a one-line door to the record's codec, so the reading and
// writing rules live only in the codecs, and instantiating both here makes the
// build check every codec against its record.

#include "json/BrowserJson.hpp"
#include "json/Codec.hpp"
#include "json/DashboardMonitorPreferenceJson.hpp"
#include "json/DisplayJson.hpp"
#include "json/GeometryJson.hpp"
#include "json/HostManifestJson.hpp"
#include "json/LocalCommandsJson.hpp"
#include "json/SceneJson.hpp"
#include "json/SceneWallpaperJson.hpp"
#include "json/WindowLaunchJson.hpp"
#include "json/WindowSnapshotJson.hpp"

namespace kadrel {

template <class T>
T fromJson(std::string_view json) {
  return json::decode<T>(json);
}

// Geometry and displays
std::string toJson(const Rect& value) { return json::encode(value); }
template Rect fromJson<Rect>(std::string_view);
std::string toJson(const Display& value) { return json::encode(value); }
template Display fromJson<Display>(std::string_view);

// Browser messages
std::string toJson(const BrowserTab& value) { return json::encode(value); }
template BrowserTab fromJson<BrowserTab>(std::string_view);
std::string toJson(const BrowserGroup& value) { return json::encode(value); }
template BrowserGroup fromJson<BrowserGroup>(std::string_view);
std::string toJson(const BrowserWindowSnapshot& value) { return json::encode(value); }
template BrowserWindowSnapshot fromJson<BrowserWindowSnapshot>(std::string_view);
std::string toJson(const BrowserWindowResult& value) { return json::encode(value); }
template BrowserWindowResult fromJson<BrowserWindowResult>(std::string_view);
std::string toJson(const BrowserMessage& value) { return json::encode(value); }
template BrowserMessage fromJson<BrowserMessage>(std::string_view);

// Scenes and what they hold
std::string toJson(const WindowSnapshot& value) { return json::encode(value); }
template WindowSnapshot fromJson<WindowSnapshot>(std::string_view);
std::string toJson(const WallpaperOptions& value) { return json::encode(value); }
template WallpaperOptions fromJson<WallpaperOptions>(std::string_view);
std::string toJson(const SceneWallpaper& value) { return json::encode(value); }
template SceneWallpaper fromJson<SceneWallpaper>(std::string_view);
std::string toJson(const WindowLaunch& value) { return json::encode(value); }
template WindowLaunch fromJson<WindowLaunch>(std::string_view);
std::string toJson(const WindowWorkspace& value) { return json::encode(value); }
template WindowWorkspace fromJson<WindowWorkspace>(std::string_view);
std::string toJson(const SavedWindow& value) { return json::encode(value); }
template SavedWindow fromJson<SavedWindow>(std::string_view);
std::string toJson(const Scene& value) { return json::encode(value); }
template Scene fromJson<Scene>(std::string_view);
std::string toJson(const DashboardMonitorPreference& value) { return json::encode(value); }
template DashboardMonitorPreference fromJson<DashboardMonitorPreference>(std::string_view);

// Local commands (a request is read only by LocalCommandRequest::decode)
std::string toJson(const LocalCommandRequest& value) { return json::encode(value); }
std::string toJson(const RestoreOutcome& value) { return json::encode(value); }
template RestoreOutcome fromJson<RestoreOutcome>(std::string_view);
std::string toJson(const LocalSceneEntry& value) { return json::encode(value); }
template LocalSceneEntry fromJson<LocalSceneEntry>(std::string_view);
std::string toJson(const LocalCommandStatus& value) { return json::encode(value); }
template LocalCommandStatus fromJson<LocalCommandStatus>(std::string_view);
std::string toJson(const LocalCommandResponse& value) { return json::encode(value); }
template LocalCommandResponse fromJson<LocalCommandResponse>(std::string_view);

// The installed host manifest
std::string toJson(const HostManifest& value) { return json::encode(value); }
template HostManifest fromJson<HostManifest>(std::string_view);

}  // namespace kadrel
