#include "browser/BrowserMessageCheck.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "browser/BrowserElements.hpp"
#include "browser/BrowserOnDemand.hpp"
#include "browser/BrowserRules.hpp"
#include "json/OnDemand.hpp"
#include "json/Reader.hpp"
#include "kadrel/Browser.hpp"
#include "kadrel/Json.hpp"

// Every record is read here with the reading rules of its JSON form (required
// keys, null as absent, exact JSON types, integral numbers for integers,
// first of repeated keys) through the JSON layer's typed helpers, which throw
// JsonError where the record would not read; the public entry points turn
// that into false.
//
// Each question is first put to the frame read once with On-Demand, which
// builds no tape and copies no text. That reading answers yes only when it
// has read the whole frame and every rule holds; anything else (a refused
// frame, a frame whose windows come before its profile, an integer literal
// beyond 64 bits) is answered by the whole-document reading below, which
// remains the authority. Refused frames end the connection, so the second
// reading is paid at most once.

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

// The message read with On-Demand: its own fields into `facts`, each window
// and each result handed over as it is read. Throws JsonError where the
// message does not read, and to give up.
struct StreamedMessage {
  BrowserRules::Message facts;
  std::optional<std::string_view> command;
};

template <class OnWindow, class OnResult>
StreamedMessage readStreamed(simdjson::padded_string_view json, browserOnDemand::WindowReader& windows,
                             OnWindow onWindow, OnResult onResult) {
  namespace onDemand = json::onDemand;
  using onDemand::Value;
  onDemand::Document document(json);
  StreamedMessage message;
  BrowserRules::Message& facts = message.facts;
  const auto found = onDemand::forEachMember(document.rootObject(), kMessageKeys, [&](std::size_t index, Value& v) {
    switch (index) {
      case kVersion: facts.version = onDemand::readInteger(v); break;
      case kType: facts.type = onDemand::readString(v); break;
      case kId: facts.id = onDemand::readOptionalString(v); break;
      case kProfileID: facts.profileID = onDemand::readOptionalString(v); break;
      case kCommand:
        message.command = onDemand::readOptionalString(v);
        facts.hasCommand = message.command.has_value();
        break;
      case kWindows:
        if (onDemand::readNull(v)) break;
        facts.windowCount = 0;
        onDemand::forEachElement(onDemand::readArray(v), [&](Value& window) {
          ++*facts.windowCount;
          onWindow(facts, windows.read(window));
        });
        break;
      case kResults:
        if (onDemand::readNull(v)) break;
        facts.resultCount = 0;
        onDemand::forEachElement(onDemand::readArray(v), [&](Value& item) {
          ++*facts.resultCount;
          BrowserRules::Result result;
          const BrowserRules::Window* snapshot = nullptr;
          const auto resultFound =
              onDemand::forEachMember(onDemand::readObject(item), kResultKeys, [&](std::size_t key, Value& field) {
                switch (key) {
                  case 0: result.token = onDemand::readString(field); break;
                  case 1: onDemand::readBool(field); break;
                  case 2: result.reason = onDemand::readOptionalString(field); break;
                  case 3:
                    if (!onDemand::readNull(field)) snapshot = &windows.read(field);
                    break;
                }
              });
          if (!resultFound[0] || !resultFound[1]) throw JsonError(JsonError::missingKey);
          onResult(facts, result, snapshot);
        });
        break;
      case kError: facts.error = onDemand::readOptionalString(v); break;
      case kFocusToken:
      case kBindingToken:
      case kCancellationID: onDemand::readOptionalString(v); break;
      case kDeadline:
        if (!onDemand::readNull(v)) onDemand::readNumber(v);
        break;
      case kAnimate:
        if (!onDemand::readNull(v)) onDemand::readBool(v);
        break;
    }
  });
  document.expectEnd();
  if (!found[kVersion] || !found[kType]) throw JsonError(JsonError::missingKey);
  return message;
}

// True only when judgeFromBrowser would answer true; false when the frame
// breaks a rule or this reading cannot tell.
bool streamedPassesFromBrowser(simdjson::padded_string_view json) {
  BrowserRules::Scratch scratch;
  browserOnDemand::WindowReader windows(/*keep=*/true);
  // Windows and snapshots are judged as they are read, so the profile they
  // must carry has to come first (both the extension and our writer put it
  // there).
  const auto profile = [](const BrowserRules::Message& facts) {
    if (!facts.profileID) throw JsonError(JsonError::missingKey);
    return *facts.profileID;
  };
  const StreamedMessage message = readStreamed(
      json, windows,
      [&](const BrowserRules::Message& facts, const BrowserRules::Window& window) {
        if (!BrowserRules::windowBelongs(profile(facts), window, scratch)) throw JsonError(JsonError::invalidValue);
      },
      [&](const BrowserRules::Message& facts, const BrowserRules::Result& result,
          const BrowserRules::Window* snapshot) {
        if (!BrowserRules::resultIsValid(profile(facts), result, snapshot, scratch)) {
          throw JsonError(JsonError::invalidValue);
        }
      });
  return BrowserRules::messageIsValid(message.facts);
}

// True only when judgeRequest would answer true.
bool streamedIsForwardableRequest(simdjson::padded_string_view json) {
  browserOnDemand::WindowReader windows(/*keep=*/false);
  const StreamedMessage message = readStreamed(
      json, windows, [](const BrowserRules::Message&, const BrowserRules::Window&) {},
      [](const BrowserRules::Message&, const BrowserRules::Result&, const BrowserRules::Window*) {});
  return message.facts.version == 1 && message.facts.type == BrowserMessageType::request &&
         BrowserMessage::isRequestCommand(message.command.value_or(""));
}

}  // namespace

bool passesFromBrowser(simdjson::padded_string_view json) {
  try {
    if (streamedPassesFromBrowser(json)) return true;
  } catch (const JsonError&) {
  }
  try {
    const json::Document document(json);
    return judgeFromBrowser(document.root());
  } catch (const JsonError&) {
    return false;
  }
}

bool isForwardableRequest(simdjson::padded_string_view json) {
  try {
    if (streamedIsForwardableRequest(json)) return true;
  } catch (const JsonError&) {
  }
  try {
    const json::Document document(json);
    return judgeRequest(document.root());
  } catch (const JsonError&) {
    return false;
  }
}

}  // namespace kadrel::BrowserMessageCheck
