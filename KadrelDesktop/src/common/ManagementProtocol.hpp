#pragma once
// The management protocol: how the `kadrel` command line asks the running
// desktop application to create, rename, delete and re-record scenes and to
// give a scene a wallpaper. The local command protocol (list, status, select,
// restore) is the core's and travels on its own socket; this one covers what
// changes the stored scenes.
//
// Transport: the instance's management socket (paths::managementSocket), the
// same privacy rules as the command socket (folder 0700, socket 0600, peers of
// another user refused), one request frame and one response frame per
// connection in the native-message framing (4-byte little-endian length, then
// JSON). A request body holds at most `ManagementRequest::maximumBytes`.
//
// Requests, one JSON object; "version" must be 1 and every key must be one
// the action takes (anything else is refused):
//   {"version":1,"action":"new","name":"Work","displayIDs":["DP-1"]}
//       records the windows on the listed displays ("displayIDs" optional:
//       every display) as a new scene;
//   {"version":1,"action":"rename","scene":"<UUID>","name":"Mail"}
//   {"version":1,"action":"delete","scene":"<UUID>"}
//   {"version":1,"action":"record","scene":"<UUID>"}
//       re-records the scene's layout from the live desktop;
//   {"version":1,"action":"wallpaper","scene":"<UUID>","file":"/abs/pic.png",
//    "displayID":"DP-1","options":{"scaling":3,"allowClipping":true}}
//       imports the picture for one of the scene's displays ("options"
//       optional, the scene wallpaper's placement options; "file" absolute,
//       since the application does not share the client's working folder);
//   {"version":1,"action":"undo"}
//       takes back the last scene switch (shows again what it minimised,
//       minimises again what it showed) and leaves no scene selected;
//   {"version":1,"action":"auto","scene":"<UUID>","on":true}
//       marks the scene to restore by itself when the connected displays
//       become its displays ("on":false takes the mark away);
//   {"version":1,"action":"notices"}
//       what the application has to tell its user about its own state (the
//       scenes were read from the backup at start); answered while busy too;
//   {"version":1,"action":"browsers"}
//       the browser profiles whose extension has said hello and is connected;
//       answered while busy too;
//   {"version":1,"action":"reload"}
//       reads the settings file again; a bad file keeps the settings in use,
//       and the answer is the file's error. Answered while busy too;
//   {"version":1,"action":"windows"}   {"version":1,"action":"displays"}
//       the live windows and the displays as the application sees them now
//       (for `kadrel windows` and `kadrel displays`); answered while busy too;
//   {"version":1,"action":"restore","scene":"<UUID>","launch":false}
//       the local command's restore, answered with its outcome; "launch"
//       says whether applications with saved windows and no open window are
//       started (`kadrel restore --no-launch`).
// Texts are non-empty, names at most `ManagementRequest::maximumNameBytes`;
// UUIDs are canonical in either case.
//
// Responses:
//   {"version":1,"ok":true,"scene":<the scene's list entry>}   (after delete:
//       the entry the scene had; after undo: the scene that was selected)
//   {"version":1,"ok":true,"scene":<entry>,"notices":["<one sentence>", ...]}
//       (new and record, when something about the result should be known:
//       a browser that did not report its tabs)
//   {"version":1,"ok":true,"notices":["<one sentence>", ...]}   (notices, reload)
//   {"version":1,"ok":true,"browsers":["<profile id>", ...]}    (browsers)
//   {"version":1,"ok":true,"windows":[<SeenWindow>, ...]}       (windows)
//   {"version":1,"ok":true,"displays":[<SeenDisplay>, ...]}     (displays)
//   {"version":1,"ok":true,"outcome":<RestoreOutcome>}          (restore, whatever its state)
//   {"version":1,"ok":false,"error":"<one sentence naming the remedy>"}
//
// Decoding is strict on both sides (unknown or repeated keys, wrong types and
// inconsistent combinations are refused) and throws `ManagementError` with a
// sentence for people; nothing here touches a socket or the disk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <kadrel/Geometry.hpp>
#include <kadrel/LocalCommandResponse.hpp>
#include <kadrel/NativeFrame.hpp>
#include <kadrel/RestoreOutcome.hpp>
#include <kadrel/SceneWallpaper.hpp>
#include <kadrel/Uuid.hpp>

namespace kadrel::desktop {

// A refused request or a failed action, as one sentence for people that names
// the remedy; travels as the "error" of a response.
class ManagementError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ManagementAction {
  create,       // "new"
  rename,       // "rename"
  remove,       // "delete"
  record,       // "record"
  wallpaper,    // "wallpaper"
  undo,         // "undo"
  notices,      // "notices"
  browsers,     // "browsers"
  reload,       // "reload"
  windows,      // "windows"
  displays,     // "displays"
  autoRestore,  // "auto"
  restore,      // "restore": the local command's restore, with the choice whether to start applications
};

// The action's text on the wire.
std::string_view actionText(ManagementAction action);

// A live window as the application sees it, bottom to top in a list:
// {"id":4194307,"application":"XTerm","bundleID":"XTerm","title":"~",
//  "displayID":"DP-1","frame":{..},"minimized":false,"workspace":0};
// "displayID" is absent for a window on no display, "workspace" when the
// window system has none or the window does not say (-1: every workspace).
struct SeenWindow {
  std::int64_t id = 0;  // the window system's handle
  std::string application;
  std::string bundleID;
  std::string title;
  std::optional<std::string> displayID;  // the display holding most of the frame
  Rect frame;                            // outer frame, global space
  bool minimized = false;
  std::optional<std::int64_t> workspace;  // counted from 0, or -1 for every workspace

  friend bool operator==(const SeenWindow&, const SeenWindow&) = default;
};

// A display as the application sees it: {"id":..,"name":..,"bounds":{..},
// "usable":{..},"primary":true}; the primary display comes first.
struct SeenDisplay {
  std::string id;
  std::string name;
  Rect bounds;
  Rect usable;
  bool primary = false;

  friend bool operator==(const SeenDisplay&, const SeenDisplay&) = default;
};

// One request. Build it with the factories, which set exactly the fields the
// action takes; decode() guarantees the same of a request read from a client.
struct ManagementRequest {
  static constexpr std::int64_t version = 1;
  static constexpr std::size_t maximumBytes = 65'536;
  // The longest scene name, in bytes of UTF-8: 256 characters of any script,
  // and small enough that the list of hundreds of scenes fits in one answer.
  // A limit in characters would bound nothing: one character may carry any
  // number of combining marks.
  static constexpr std::size_t maximumNameBytes = 1'024;

  ManagementAction action = ManagementAction::create;
  std::optional<std::string> name;                     // create, rename
  std::optional<std::vector<std::string>> displayIDs;  // create; absent: every display
  std::optional<Uuid> scene;                           // rename, remove, record, wallpaper, autoRestore
  std::optional<std::string> file;                     // wallpaper: an absolute path
  std::optional<std::string> displayID;                // wallpaper
  std::optional<WallpaperOptions> options;             // wallpaper; absent: default placement
  std::optional<bool> on;                              // autoRestore
  std::optional<bool> launch;                          // restore: start applications without an open window

  static ManagementRequest create(std::string name, std::optional<std::vector<std::string>> displayIDs = {});
  static ManagementRequest rename(Uuid scene, std::string name);
  static ManagementRequest remove(Uuid scene);
  static ManagementRequest record(Uuid scene);
  static ManagementRequest wallpaper(Uuid scene, std::string file, std::string displayID,
                                     std::optional<WallpaperOptions> options = {});
  static ManagementRequest undo();
  static ManagementRequest notices();
  static ManagementRequest browsers();
  static ManagementRequest reload();
  static ManagementRequest windows();
  static ManagementRequest displays();
  static ManagementRequest autoRestore(Uuid scene, bool on);
  static ManagementRequest restore(Uuid scene, bool launch);

  // Throws ManagementError unless `name` may name a scene: not empty and at
  // most maximumNameBytes long. decode() applies it; a client applies it
  // before sending.
  static void checkName(std::string_view name);

  // The one entry point for bodies read from a client. Throws ManagementError
  // for a body that is empty or over maximumBytes, not one JSON object, has
  // an unknown, repeated or (for its action) extra key, a version other than
  // 1, an unknown action, a missing field the action needs, an empty text, a
  // name checkName refuses, a scene that is not a UUID, a relative file, or
  // invalid options.
  static ManagementRequest decode(std::string_view body);

  friend bool operator==(const ManagementRequest&, const ManagementRequest&) = default;
};

// One response: on success the one answer the action gives, a sentence for
// people otherwise.
struct ManagementResponse {
  static constexpr std::int64_t version = 1;
  static constexpr std::size_t maximumBytes = NativeFrame::maximum;

  bool ok = false;
  std::optional<LocalSceneEntry> scene;              // when ok, for the actions on scenes
  std::optional<std::vector<std::string>> notices;   // when ok: for notices and reload (maybe empty), or beside a scene
  std::optional<std::vector<std::string>> browsers;  // when ok, for browsers (maybe empty)
  std::optional<std::vector<SeenWindow>> windows;    // when ok, for windows (maybe empty)
  std::optional<std::vector<SeenDisplay>> displays;  // when ok, for displays (maybe empty)
  std::optional<RestoreOutcome> outcome;             // when ok, for restore (whatever its state)
  std::optional<std::string> error;                  // present exactly when not ok

  static ManagementResponse success(LocalSceneEntry scene);
  static ManagementResponse withNotices(std::vector<std::string> notices);
  static ManagementResponse withBrowsers(std::vector<std::string> profiles);
  static ManagementResponse withWindows(std::vector<SeenWindow> windows);
  static ManagementResponse withDisplays(std::vector<SeenDisplay> displays);
  static ManagementResponse withOutcome(RestoreOutcome outcome);
  static ManagementResponse failure(std::string error);

  // Reads the application's answer. Throws ManagementError when the body is
  // not such a response (the client then reports a protocol mismatch).
  static ManagementResponse decode(std::string_view body);

  friend bool operator==(const ManagementResponse&, const ManagementResponse&) = default;
};

// Compact JSON, version first, only the fields that are present. Throws
// JsonError(notEncodable) for options or frames holding a non-finite number.
std::string toJson(const ManagementRequest& request);
std::string toJson(const ManagementResponse& response);

}  // namespace kadrel::desktop
