/*
 * Encodes and decodes management requests and responses as JSON. Decoding parses the body with
 * simdjson into a Document and checks the top-level keys against a fixed list. It then reads each
 * field the action takes with small readers that turn every failure into a ManagementError
 * carrying a sentence for people. Nested core records go through the core's fromJson, while
 * SeenWindow and SeenDisplay go through the Codec specialisations declared here. Encoding writes
 * only the present fields and passes texts from outside through validUtf8.
 */
#include "common/ManagementProtocol.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "json/Codec.hpp"
#include "json/GeometryJson.hpp"
#include "json/LocalCommandsJson.hpp"
#include "json/SceneWallpaperJson.hpp"
#include "json/Writer.hpp"
#include "text/Text.hpp"

namespace kadrel::json {

// Pairs each JSON key with the SeenWindow member it fills, so typed<> and json::Writer can treat
// the struct as a record.
template <>
struct Codec<desktop::SeenWindow> : RecordCodec<desktop::SeenWindow> {
  using W = desktop::SeenWindow;
  static constexpr auto fields = std::tuple{Field{"id", &W::id},
                                            Field{"application", &W::application},
                                            Field{"bundleID", &W::bundleID},
                                            Field{"title", &W::title},
                                            Field{"displayID", &W::displayID},
                                            Field{"frame", &W::frame},
                                            Field{"minimized", &W::minimized},
                                            Field{"workspace", &W::workspace}};
};

// The same key-to-member pairing for SeenDisplay, used by the "displays" answer in both
// directions.
template <>
struct Codec<desktop::SeenDisplay> : RecordCodec<desktop::SeenDisplay> {
  using D = desktop::SeenDisplay;
  static constexpr auto fields = std::tuple{Field{"id", &D::id}, Field{"name", &D::name}, Field{"bounds", &D::bounds},
                                            Field{"usable", &D::usable}, Field{"primary", &D::primary}};
};

}  // namespace kadrel::json

namespace kadrel::desktop {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// One action and its wire text. kActions is the single table searched both ways: text to action in
// decodeRequest, action to text in actionText.
struct ActionName {
  ManagementAction action;
  std::string_view text;
};

// Holds every ManagementAction once. An action added to the enum but not here gets an empty wire
// text from actionText and cannot be decoded.
constexpr std::array<ActionName, 13> kActions{{
    {ManagementAction::create, "new"},
    {ManagementAction::rename, "rename"},
    {ManagementAction::remove, "delete"},
    {ManagementAction::record, "record"},
    {ManagementAction::wallpaper, "wallpaper"},
    {ManagementAction::undo, "undo"},
    {ManagementAction::notices, "notices"},
    {ManagementAction::browsers, "browsers"},
    {ManagementAction::reload, "reload"},
    {ManagementAction::windows, "windows"},
    {ManagementAction::displays, "displays"},
    {ManagementAction::autoRestore, "auto"},
    {ManagementAction::restore, "restore"},
}};

// Every key a request may hold, whatever its action. Document::object refuses anything else before
// the action is even read; keysOf then narrows the set per action.
constexpr std::array<std::string_view, 10> kRequestKeys{"version", "action",    "name",    "displayIDs", "scene",
                                                        "file",    "displayID", "options", "on",         "launch"};
// Every key a response may hold; which combinations are allowed is checked at the end of
// decodeResponse.
constexpr std::array<std::string_view, 9> kResponseKeys{"version", "ok",       "scene",   "notices", "browsers",
                                                        "windows", "displays", "outcome", "error"};

// Every refusal in this file goes through here, so decoding stops at the first problem and reports
// exactly one sentence.
[[noreturn]] void refuse(const char* sentence) { throw ManagementError(sentence); }

// The keys beyond "version" and "action" that each action takes.
std::vector<std::string_view> keysOf(ManagementAction action) {
  // Must agree with the switch in decodeRequest. A key listed here but never read there would be
  // accepted and ignored. A key read there but missing here would be refused before it is read.
  switch (action) {
    case ManagementAction::create: return {"name", "displayIDs"};
    case ManagementAction::rename: return {"scene", "name"};
    case ManagementAction::remove:
    case ManagementAction::record: return {"scene"};
    case ManagementAction::wallpaper: return {"scene", "file", "displayID", "options"};
    case ManagementAction::autoRestore: return {"scene", "on"};
    case ManagementAction::restore: return {"scene", "launch"};
    case ManagementAction::undo:
    case ManagementAction::notices:
    case ManagementAction::browsers:
    case ManagementAction::reload:
    case ManagementAction::windows:
    case ManagementAction::displays: return {};
  }
  // Reached only for a value outside the enumeration.
  return {};
}

// One parsed document, kept alive while its elements are read.
class Document {
 public:
  // padded_string copies the body with the padding simdjson needs. The parser owns the parsed
  // tree, so the elements taken from root_ stay usable only while this Document lives.
  explicit Document(std::string_view body, const char* notJson) : text_(body) {
    if (parser_.parse(text_).get(root_) != simdjson::SUCCESS) refuse(notJson);
  }
  // The members of the top-level object, each key once and every key one of
  // `known`.
  simdjson::dom::object object(std::span<const std::string_view> known, const char* notObject,
                               const char* unknownKey) const {
    simdjson::dom::object object;
    // A body that is valid JSON but not an object, such as [1], gets the not-object sentence.
    if (root_.get_object().get(object) != simdjson::SUCCESS) refuse(notObject);
    std::vector<std::string_view> seen;
    for (const auto member : object) {
      if (std::find(known.begin(), known.end(), member.key) == known.end()) refuse(unknownKey);
      // A repeated key gets the same sentence as an unknown one. `seen` stays small because every
      // key in it is both known and new.
      if (std::find(seen.begin(), seen.end(), member.key) != seen.end()) refuse(unknownKey);
      seen.push_back(member.key);
    }
    return object;
  }

 private:
  simdjson::padded_string text_;
  simdjson::dom::parser parser_;
  element root_;
};

// nullopt only when the key is missing. A key given as null yields the null element, which the
// callers then treat as absent or refuse.
std::optional<element> member(const simdjson::dom::object& object, std::string_view key) {
  element value;
  if (object[key].get(value) != simdjson::SUCCESS) return std::nullopt;
  return value;
}

// Any number without a fraction passes as an integer, so 1.0 counts as version 1. The value 2 is
// well formed but unsupported, while 1.5 or a text is refused with wrongType.
bool isVersionOne(const element& value, const char* wrongType) {
  double number = 0;
  if (!value.is_number() || value.get_double().get(number) != simdjson::SUCCESS || std::trunc(number) != number) {
    refuse(wrongType);
  }
  return number == 1;
}

std::string nonEmptyText(const element& value, const char* wrong) {
  std::string_view text;
  // An empty string is refused just like a non-string.
  if (value.get_string().get(text) != simdjson::SUCCESS || text.empty()) refuse(wrong);
  return std::string(text);
}

// An array of non-empty texts (it may be empty itself).
std::vector<std::string> nonEmptyTexts(const element& value, const char* wrong) {
  simdjson::dom::array array;
  if (value.get_array().get(array) != simdjson::SUCCESS) refuse(wrong);
  std::vector<std::string> texts;
  // A bad element anywhere in the array refuses the whole array with the same sentence.
  for (const element text : array) texts.push_back(nonEmptyText(text, wrong));
  return texts;
}

Uuid uuid(const element& value, const char* wrong) {
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS) refuse(wrong);
  const std::optional<Uuid> parsed = Uuid::parse(text);
  // Whatever Uuid::parse rejects is refused with `wrong`.
  if (!parsed) refuse(wrong);
  return *parsed;
}

// The core's record reader for a nested record; its own error becomes `wrong`.
template <class T>
T record(const element& value, const char* wrong) {
  try {
    // The element is turned back into JSON text and read again by the core's fromJson, so nested
    // core records follow exactly the core's rules.
    return fromJson<T>(simdjson::to_string(value));
  } catch (const JsonError&) {
    // refuse never returns, so no value is needed after the catch.
    refuse(wrong);
  }
}

// A record of this module through the typed readers; their error becomes
// `wrong`.
template <class T>
T typed(const element& value, const char* wrong) {
  try {
    // Reads straight from the parsed element with this file's Codec specialisations, with no round
    // trip through text.
    return json::Codec<T>::read(value);
  } catch (const JsonError&) {
    refuse(wrong);
  }
}

// Each sentence names a remedy and reaches the client as the response's error, so it is worded for
// the person at the command line.
constexpr const char* kRequestSize = "Send one management request of 1 to 65536 bytes.";
constexpr const char* kRequestNotJson = "Send the management request as one JSON object.";
constexpr const char* kRequestUnknownKey =
    "Use only the keys version, action, name, displayIDs, scene, file, displayID, options, on and launch, each "
    "once.";
constexpr const char* kRequestVersion = "Give \"version\" as the integer 1.";
constexpr const char* kRequestUnsupported =
    "Only management protocol version 1 is supported; use a kadrel command line of the same release.";
constexpr const char* kRequestAction =
    "Give \"action\" as one of new, rename, delete, record, wallpaper, undo, notices, browsers, reload, windows, "
    "displays, auto or restore.";
constexpr const char* kRequestExtraKey = "Leave out the keys that this action does not take.";
constexpr const char* kRequestName = "Give \"name\" as a non-empty text.";
constexpr const char* kRequestDisplayIDs = "Give \"displayIDs\" as a list of non-empty display id texts.";
constexpr const char* kRequestScene = "Give \"scene\" as a scene UUID; list the scenes to find it.";
constexpr const char* kRequestFile = "Give \"file\" as the absolute path of the picture.";
constexpr const char* kRequestDisplayID = "Give \"displayID\" as the id of one of the scene's displays.";
constexpr const char* kRequestOptions =
    "Give \"options\" as an object with scaling 0 to 3, allowClipping true or false, and fillColor as four "
    "numbers from 0 to 1.";

constexpr const char* kRequestOn = "Give \"on\" as true or false.";
constexpr const char* kRequestLaunch = "Give \"launch\" as true or false.";

// Every fault in a response gets this one sentence, since the client can only report a mismatch
// between releases.
constexpr const char* kResponseInvalid =
    "The desktop application sent an answer this command line does not understand; use a kadrel command line of "
    "the same release.";

ManagementRequest decodeRequest(std::string_view body) {
  // Size is checked before parsing. For example, 65536 bytes passes and 65537 is refused without
  // being parsed.
  if (body.empty() || body.size() > ManagementRequest::maximumBytes) refuse(kRequestSize);
  const Document document(body, kRequestNotJson);
  const simdjson::dom::object object = document.object(kRequestKeys, kRequestNotJson, kRequestUnknownKey);

  const std::optional<element> version = member(object, "version");
  if (!version) refuse(kRequestVersion);
  // A missing or mistyped version gets kRequestVersion. Only a well-formed integer other than 1,
  // such as 2 or 0, gets the unsupported sentence.
  if (!isVersionOne(*version, kRequestVersion)) refuse(kRequestUnsupported);

  std::string_view actionName;
  const std::optional<element> actionValue = member(object, "action");
  // A missing, null or non-text action is refused with the sentence that lists the valid actions.
  if (!actionValue || actionValue->get_string().get(actionName) != simdjson::SUCCESS) refuse(kRequestAction);
  const auto named =
      std::find_if(kActions.begin(), kActions.end(), [&](const ActionName& entry) { return entry.text == actionName; });
  if (named == kActions.end()) refuse(kRequestAction);

  ManagementRequest request;
  request.action = named->action;
  const std::vector<std::string_view> taken = keysOf(request.action);
  // Runs before any field is read. So {"version":1,"action":"undo","scene":…} is refused even
  // though "scene" is a known request key.
  for (const auto entry : object) {
    if (entry.key == "version" || entry.key == "action") continue;
    if (std::find(taken.begin(), taken.end(), entry.key) == taken.end()) refuse(kRequestExtraKey);
  }

  // Null reads as absent, as everywhere in the records.
  const auto present = [&](std::string_view key) -> std::optional<element> {
    std::optional<element> value = member(object, key);
    if (value && value->is_null()) return std::nullopt;
    return value;
  };
  const auto required = [&](std::string_view key, const char* missing) {
    std::optional<element> value = present(key);
    if (!value) refuse(missing);
    return *value;
  };
  // A missing flag and a non-boolean one get the same sentence.
  const auto flag = [&](std::string_view key, const char* wrong) {
    bool value = false;
    if (required(key, wrong).get_bool().get(value) != simdjson::SUCCESS) refuse(wrong);
    return value;
  };

  switch (request.action) {
    case ManagementAction::create:
      // nonEmptyText refuses an empty name, and checkName then enforces the byte limit.
      request.name = nonEmptyText(required("name", kRequestName), kRequestName);
      ManagementRequest::checkName(*request.name);
      if (const std::optional<element> list = present("displayIDs")) {
        std::vector<std::string> ids = nonEmptyTexts(*list, kRequestDisplayIDs);
        // An explicit [] is refused: absent or null means every display, and an empty list would
        // name none.
        if (ids.empty()) refuse(kRequestDisplayIDs);
        request.displayIDs = std::move(ids);
      }
      break;
    case ManagementAction::rename:
      request.scene = uuid(required("scene", kRequestScene), kRequestScene);
      request.name = nonEmptyText(required("name", kRequestName), kRequestName);
      ManagementRequest::checkName(*request.name);
      break;
    case ManagementAction::remove:
    case ManagementAction::record: request.scene = uuid(required("scene", kRequestScene), kRequestScene); break;
    case ManagementAction::wallpaper: {
      request.scene = uuid(required("scene", kRequestScene), kRequestScene);
      std::string file = nonEmptyText(required("file", kRequestFile), kRequestFile);
      // Only an absolute path passes; "pic.png" or "./pic.png" is refused rather than resolved
      // here.
      if (!std::filesystem::path(file).is_absolute()) refuse(kRequestFile);
      request.file = std::move(file);
      request.displayID = nonEmptyText(required("displayID", kRequestDisplayID), kRequestDisplayID);
      if (const std::optional<element> options = present("options")) {
        simdjson::dom::object fields;
        if (options->get_object().get(fields) != simdjson::SUCCESS) refuse(kRequestOptions);
        for (const auto field : fields) {
          // Only scaling, allowClipping and fillColor may appear, and this is checked before the
          // core's reader sees the object. valid() then judges the values.
          if (field.key != "scaling" && field.key != "allowClipping" && field.key != "fillColor") {
            refuse(kRequestOptions);
          }
        }
        WallpaperOptions parsed = record<WallpaperOptions>(*options, kRequestOptions);
        if (!parsed.valid()) refuse(kRequestOptions);
        request.options = std::move(parsed);
      }
      break;
    }
    case ManagementAction::autoRestore:
      request.scene = uuid(required("scene", kRequestScene), kRequestScene);
      request.on = flag("on", kRequestOn);
      break;
    case ManagementAction::restore:
      request.scene = uuid(required("scene", kRequestScene), kRequestScene);
      request.launch = flag("launch", kRequestLaunch);
      break;
    // These actions take no fields, and any key beyond version and action was already refused
    // above.
    case ManagementAction::undo:
    case ManagementAction::notices:
    case ManagementAction::browsers:
    case ManagementAction::reload:
    case ManagementAction::windows:
    case ManagementAction::displays: break;
  }
  return request;
}

ManagementResponse decodeResponse(std::string_view body) {
  // The limit is the native frame's maximum, since a response arrives as one such frame.
  if (body.empty() || body.size() > ManagementResponse::maximumBytes) refuse(kResponseInvalid);
  const Document document(body, kResponseInvalid);
  const simdjson::dom::object object = document.object(kResponseKeys, kResponseInvalid, kResponseInvalid);
  const std::optional<element> version = member(object, "version");
  // Unlike a request, a response with any version other than 1 is simply an invalid answer.
  if (!version || !isVersionOne(*version, kResponseInvalid)) refuse(kResponseInvalid);
  ManagementResponse response;
  const std::optional<element> ok = member(object, "ok");
  if (!ok || ok->get_bool().get(response.ok) != simdjson::SUCCESS) refuse(kResponseInvalid);
  // As in requests, null reads as absent for every answer field.
  if (const std::optional<element> scene = member(object, "scene"); scene && !scene->is_null()) {
    response.scene = record<LocalSceneEntry>(*scene, kResponseInvalid);
  }
  if (const std::optional<element> notices = member(object, "notices"); notices && !notices->is_null()) {
    response.notices = nonEmptyTexts(*notices, kResponseInvalid);
  }
  if (const std::optional<element> browsers = member(object, "browsers"); browsers && !browsers->is_null()) {
    response.browsers = nonEmptyTexts(*browsers, kResponseInvalid);
  }
  if (const std::optional<element> windows = member(object, "windows"); windows && !windows->is_null()) {
    response.windows = typed<std::vector<SeenWindow>>(*windows, kResponseInvalid);
  }
  if (const std::optional<element> displays = member(object, "displays"); displays && !displays->is_null()) {
    response.displays = typed<std::vector<SeenDisplay>>(*displays, kResponseInvalid);
  }
  if (const std::optional<element> outcome = member(object, "outcome"); outcome && !outcome->is_null()) {
    response.outcome = record<RestoreOutcome>(*outcome, kResponseInvalid);
  }
  if (const std::optional<element> error = member(object, "error"); error && !error->is_null()) {
    response.error = nonEmptyText(*error, kResponseInvalid);
  }
  // A success carries one answer (notices may come beside a scene), a failure
  // none.
  const int answers = response.scene.has_value() + (response.notices.has_value() && !response.scene) +
                      response.browsers.has_value() + response.windows.has_value() + response.displays.has_value() +
                      response.outcome.has_value();
  // Worked cases: ok with scene and notices counts 1+0 and passes; ok with browsers and windows
  // counts 2 and is refused. ok false with an error and no answer passes, but ok true with an
  // error fails the second test, as does ok false without one.
  if (answers != (response.ok ? 1 : 0) || response.ok == response.error.has_value()) refuse(kResponseInvalid);
  return response;
}

// An array of texts under `key`, each made valid UTF-8.
void textArray(json::Writer& out, std::string_view key, const std::vector<std::string>& texts) {
  // The array is written even when empty. So withNotices({}) sends "notices":[] and decodes back
  // to an empty but present list, which still counts as the one answer.
  out.plainKey(key);
  out.beginArray();
  for (const std::string& text : texts) out.string(kadrel::text::validUtf8(text));
  out.endArray();
}

// Texts from outside (file names, names typed on a command line) need not be
// UTF-8; what travels always is.
void textMember(json::Writer& out, std::string_view key, std::string_view value) {
  // The value goes through validUtf8, so a key holding bytes that are not UTF-8 still produces a
  // valid JSON text.
  out.plainKey(key);
  out.string(kadrel::text::validUtf8(value));
}

}  // namespace

// A linear search over the table; it returns an empty view only for an action missing from
// kActions.
std::string_view actionText(ManagementAction action) {
  for (const ActionName& entry : kActions) {
    if (entry.action == action) return entry.text;
  }
  return {};
}

void ManagementRequest::checkName(std::string_view name) {
  if (name.empty()) refuse(kRequestName);
  // Counts bytes, not characters. 1024 bytes allow 256 four-byte characters or 1024 ASCII ones,
  // and 1025 bytes are refused with a sentence naming both limits.
  if (name.size() > maximumNameBytes) {
    // UTF-8 spends at most 4 bytes on a code point.
    throw ManagementError("A scene name holds at most " + std::to_string(maximumNameBytes) + " bytes (" +
                          std::to_string(maximumNameBytes / 4) +
                          " characters in any script): choose a shorter name, then try again.");
  }
}

// The factories set only the fields their action takes, so toJson of the result passes the
// decoder's extra-key check. They run no value checks; a client calls checkName itself before
// sending.
ManagementRequest ManagementRequest::create(std::string name, std::optional<std::vector<std::string>> displayIDs) {
  ManagementRequest request;
  request.action = ManagementAction::create;
  request.name = std::move(name);
  request.displayIDs = std::move(displayIDs);
  return request;
}

ManagementRequest ManagementRequest::rename(Uuid scene, std::string name) {
  ManagementRequest request;
  request.action = ManagementAction::rename;
  request.scene = scene;
  request.name = std::move(name);
  return request;
}

ManagementRequest ManagementRequest::remove(Uuid scene) {
  ManagementRequest request;
  request.action = ManagementAction::remove;
  request.scene = scene;
  return request;
}

ManagementRequest ManagementRequest::record(Uuid scene) {
  ManagementRequest request;
  request.action = ManagementAction::record;
  request.scene = scene;
  return request;
}

ManagementRequest ManagementRequest::wallpaper(Uuid scene, std::string file, std::string displayID,
                                               std::optional<WallpaperOptions> options) {
  ManagementRequest request;
  request.action = ManagementAction::wallpaper;
  request.scene = scene;
  request.file = std::move(file);
  request.displayID = std::move(displayID);
  request.options = std::move(options);
  return request;
}

ManagementRequest ManagementRequest::undo() {
  ManagementRequest request;
  request.action = ManagementAction::undo;
  return request;
}

ManagementRequest ManagementRequest::notices() {
  ManagementRequest request;
  request.action = ManagementAction::notices;
  return request;
}

ManagementRequest ManagementRequest::browsers() {
  ManagementRequest request;
  request.action = ManagementAction::browsers;
  return request;
}

ManagementRequest ManagementRequest::reload() {
  ManagementRequest request;
  request.action = ManagementAction::reload;
  return request;
}

ManagementRequest ManagementRequest::windows() {
  ManagementRequest request;
  request.action = ManagementAction::windows;
  return request;
}

ManagementRequest ManagementRequest::displays() {
  ManagementRequest request;
  request.action = ManagementAction::displays;
  return request;
}

ManagementRequest ManagementRequest::autoRestore(Uuid scene, bool on) {
  ManagementRequest request;
  request.action = ManagementAction::autoRestore;
  request.scene = scene;
  request.on = on;
  return request;
}

ManagementRequest ManagementRequest::restore(Uuid scene, bool launch) {
  ManagementRequest request;
  request.action = ManagementAction::restore;
  request.scene = scene;
  request.launch = launch;
  return request;
}

// The one place a request body from a client is turned into a request.
ManagementRequest ManagementRequest::decode(std::string_view body) { return decodeRequest(body); }

ManagementResponse ManagementResponse::success(LocalSceneEntry scene) {
  ManagementResponse response;
  response.ok = true;
  response.scene = std::move(scene);
  return response;
}

ManagementResponse ManagementResponse::withNotices(std::vector<std::string> notices) {
  ManagementResponse response;
  response.ok = true;
  response.notices = std::move(notices);
  return response;
}

ManagementResponse ManagementResponse::withBrowsers(std::vector<std::string> profiles) {
  ManagementResponse response;
  response.ok = true;
  response.browsers = std::move(profiles);
  return response;
}

ManagementResponse ManagementResponse::withWindows(std::vector<SeenWindow> windows) {
  ManagementResponse response;
  response.ok = true;
  response.windows = std::move(windows);
  return response;
}

ManagementResponse ManagementResponse::withDisplays(std::vector<SeenDisplay> displays) {
  ManagementResponse response;
  response.ok = true;
  response.displays = std::move(displays);
  return response;
}

ManagementResponse ManagementResponse::withOutcome(RestoreOutcome outcome) {
  ManagementResponse response;
  response.ok = true;
  response.outcome = std::move(outcome);
  return response;
}

// ok stays false. An empty error text would still encode, but decodeResponse refuses it through
// nonEmptyText.
ManagementResponse ManagementResponse::failure(std::string error) {
  ManagementResponse response;
  response.error = std::move(error);
  return response;
}

ManagementResponse ManagementResponse::decode(std::string_view body) { return decodeResponse(body); }

// Nothing here checks that the fields match the action. A request with extra fields encodes
// without complaint and is then refused by decodeRequest's extra-key check.
std::string toJson(const ManagementRequest& request) {
  json::Writer out;
  out.beginObject();
  out.plainKey("version");
  out.integer(1);
  out.plainKey("action");
  out.plainString(actionText(request.action));
  if (request.name) textMember(out, "name", *request.name);
  if (request.displayIDs) textArray(out, "displayIDs", *request.displayIDs);
  if (request.scene) {
    out.plainKey("scene");
    json::Codec<Uuid>::write(out, *request.scene);
  }
  if (request.file) textMember(out, "file", *request.file);
  if (request.displayID) textMember(out, "displayID", *request.displayID);
  if (request.options) {
    out.plainKey("options");
    json::Codec<WallpaperOptions>::write(out, *request.options);
  }
  // `on` and `launch` are tested for presence, not value, so false is still written.
  if (request.on) {
    out.plainKey("on");
    out.boolean(*request.on);
  }
  if (request.launch) {
    out.plainKey("launch");
    out.boolean(*request.launch);
  }
  out.endObject();
  return std::move(out).take();
}

// The one-answer rule is not checked here. A response built other than through the factories may
// encode fine and then be refused by decodeResponse.
std::string toJson(const ManagementResponse& response) {
  json::Writer out;
  out.beginObject();
  out.plainKey("version");
  out.integer(1);
  out.plainKey("ok");
  out.boolean(response.ok);
  if (response.scene) {
    out.plainKey("scene");
    json::Codec<LocalSceneEntry>::write(out, *response.scene);
  }
  if (response.notices) textArray(out, "notices", *response.notices);
  if (response.browsers) textArray(out, "browsers", *response.browsers);
  // Titles and names come from other programs and are valid UTF-8 already
  // (the window system repairs them).
  if (response.windows) {
    out.plainKey("windows");
    json::Codec<std::vector<SeenWindow>>::write(out, *response.windows);
  }
  if (response.displays) {
    out.plainKey("displays");
    json::Codec<std::vector<SeenDisplay>>::write(out, *response.displays);
  }
  if (response.outcome) {
    out.plainKey("outcome");
    json::Codec<RestoreOutcome>::write(out, *response.outcome);
  }
  // Written last, after any answers; decodeResponse accepts an error only when ok is false.
  if (response.error) textMember(out, "error", *response.error);
  out.endObject();
  return std::move(out).take();
}

}  // namespace kadrel::desktop
