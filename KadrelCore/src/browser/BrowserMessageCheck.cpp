#include "browser/BrowserMessageCheck.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "browser/BrowserElements.hpp"
#include "browser/BrowserRules.hpp"
#include "json/Reader.hpp"
#include "kadrel/Browser.hpp"
#include "kadrel/Json.hpp"

// Every record is read here with the reading rules of its JSON form (required
// keys, null as absent, exact JSON types, integral numbers for integers,
// first of repeated keys) through the JSON layer's typed helpers, which throw
// JsonError where the record would not read; the public entry points turn
// that into false.

namespace kadrel::BrowserMessageCheck {
namespace {

using json::Element;
using namespace browserElements;

enum MessageKey : std::size_t {
  kVersion,
  kType,
  kId,
  kProfileID,
  kCommand,
  kWindows,
  kResults,
  kError,
  kFocusToken,
  kBindingToken,
  kDeadline,
  kAnimate,
  kCancellationID,
};
constexpr std::array<std::string_view, 13> kMessageKeys{
    "version", "type",       "id",           "profileID", "command", "windows",       "results",
    "error",   "focusToken", "bindingToken", "deadline",  "animate", "cancellationID"};
constexpr std::array<std::string_view, 4> kResultKeys{"token", "ok", "reason", "snapshot"};

// A message's own fields, each read with its type.
struct MessageFields {
  BrowserRules::Message facts;
  std::optional<std::string_view> command;
  std::optional<json::Array> windows;
  std::optional<json::Array> results;

  explicit MessageFields(Element root) {
    const auto slots = json::members(json::readObject(root), kMessageKeys);
    facts.version = json::readInteger(required(slots[kVersion]));
    facts.type = requiredString(slots[kType]);
    facts.id = optionalString(slots[kId]);
    facts.profileID = optionalString(slots[kProfileID]);
    command = optionalString(slots[kCommand]);
    facts.hasCommand = command.has_value();
    windows = optionalArray(slots[kWindows]);
    results = optionalArray(slots[kResults]);
    facts.error = optionalString(slots[kError]);
    optionalString(slots[kFocusToken]);
    optionalString(slots[kBindingToken]);
    if (const Slot deadline = present(slots[kDeadline])) json::readNumber(*deadline);
    if (const Slot animate = present(slots[kAnimate])) json::readBool(*animate);
    optionalString(slots[kCancellationID]);
    if (windows) facts.windowCount = windows->size();
    if (results) facts.resultCount = results->size();
  }
};

// Each result of a list: its own fields, and its snapshot through `snapshots`.
template <class Visit>
void forEachResult(const json::Array& results, WindowReader& snapshots, Visit visit) {
  for (Element element : results) {
    const auto slots = json::members(json::readObject(element), kResultKeys);
    const std::string_view token = requiredString(slots[0]);
    json::readBool(required(slots[1]));
    const BrowserRules::Result result{.token = token, .reason = optionalString(slots[2])};
    const Slot snapshot = present(slots[3]);
    if (!visit(result, snapshot ? &snapshots.read(*snapshot) : nullptr)) return;
  }
}

bool judgeFromBrowser(Element root) {
  const MessageFields message(root);
  // The message's own rules decide hellos and cut short most bad responses
  // before their windows are read.
  if (!BrowserRules::messageIsValid(message.facts)) return false;
  const std::string_view profileID = *message.facts.profileID;
  BrowserRules::Scratch scratch;
  WindowReader windows(/*keep=*/true);
  if (message.windows) {
    for (Element window : *message.windows) {
      if (!BrowserRules::windowBelongs(profileID, windows.read(window), scratch)) return false;
    }
  }
  bool valid = true;
  if (message.results) {
    forEachResult(*message.results, windows,
                  [&](const BrowserRules::Result& result, const BrowserRules::Window* snapshot) {
                    valid = BrowserRules::resultIsValid(profileID, result, snapshot, scratch);
                    return valid;
                  });
  }
  return valid;
}

bool judgeRequest(Element root) {
  const MessageFields message(root);
  if (message.facts.version != 1 || message.facts.type != BrowserMessageType::request ||
      !BrowserMessage::isRequestCommand(message.command.value_or(""))) {
    return false;
  }
  // The rest is not judged, but a request must still read as a message.
  WindowReader windows(/*keep=*/false);
  if (message.windows) {
    for (Element window : *message.windows) windows.read(window);
  }
  if (message.results) {
    forEachResult(*message.results, windows,
                  [](const BrowserRules::Result&, const BrowserRules::Window*) { return true; });
  }
  return true;
}

}  // namespace

bool passesFromBrowser(simdjson::padded_string_view json) {
  try {
    const json::Document document(json);
    return judgeFromBrowser(document.root());
  } catch (const JsonError&) {
    return false;
  }
}

bool isForwardableRequest(simdjson::padded_string_view json) {
  try {
    const json::Document document(json);
    return judgeRequest(document.root());
  } catch (const JsonError&) {
    return false;
  }
}

}  // namespace kadrel::BrowserMessageCheck
