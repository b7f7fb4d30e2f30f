/*
 * Reads browser records straight from parsed JSON with typed helpers that throw JsonError.
 * json::members looks up a record's keys in one pass against a fixed key list. Slots are then read
 * by index, by WindowKey for windows and by plain 0 to 3 for tabs and groups, so each list's order
 * must match its indexes. Fields the rules ignore are still read, so that a wrong type throws as
 * the record itself would, but their values are dropped.
 */
#include "browser/BrowserElements.hpp"

#include <array>
#include <cstddef>

#include "json/GeometryJson.hpp"
#include "kadrel/Geometry.hpp"
#include "kadrel/Json.hpp"

namespace kadrel::browserElements {
namespace {

// Indexes into kWindowKeys; the enum and the array must keep the same order.
enum WindowKey : std::size_t {
  kWindowProfileID,
  kWindowToken,
  kTitle,
  kFrame,
  kTabs,
  kGroups,
  kSelectedIndex,
  kPreferredFocus,
  kFocusTimestamp,
};
constexpr std::array<std::string_view, 9> kWindowKeys{
    "profileID", "token", "title", "frame", "tabs", "groups", "selectedIndex", "preferredFocus", "focusTimestamp"};
constexpr std::array<std::string_view, 4> kTabKeys{"token", "url", "pinned", "group"};
constexpr std::array<std::string_view, 4> kGroupKeys{"token", "title", "color", "collapsed"};

}  // namespace

// Only a missing key throws here; a present null passes on to the typed read that follows.
json::Element required(const Slot& slot) {
  if (!slot) throw JsonError(JsonError::missingKey);
  return *slot;
}

// A missing key and an explicit null both become absent.
Slot present(const Slot& slot) {
  if (!slot || slot->is_null()) return std::nullopt;
  return slot;
}

std::string_view requiredString(const Slot& slot) { return json::readString(required(slot)); }

std::optional<std::string_view> optionalString(const Slot& slot) {
  const Slot value = present(slot);
  if (!value) return std::nullopt;
  return json::readString(*value);
}

std::optional<json::Array> optionalArray(const Slot& slot) {
  const Slot value = present(slot);
  if (!value) return std::nullopt;
  return json::readArray(*value);
}

const BrowserRules::Window& WindowReader::read(json::Element element) {
  const auto slots = json::members(json::readObject(element), kWindowKeys);
  window_.profileID = requiredString(slots[kWindowProfileID]);
  window_.token = requiredString(slots[kWindowToken]);
  // Read only for its type; the value is dropped, as are preferredFocus and focusTimestamp below.
  requiredString(slots[kTitle]);
  window_.frame = json::Codec<Rect>::read(required(slots[kFrame]));
  // Cleared rather than replaced, so the lists keep their capacity from one window to the next.
  tabs_.clear();
  for (json::Element tab : json::readArray(required(slots[kTabs]))) readTab(tab);
  groups_.clear();
  for (json::Element group : json::readArray(required(slots[kGroups]))) readGroup(group);
  window_.selectedIndex = json::readInteger(required(slots[kSelectedIndex]));
  json::readBool(required(slots[kPreferredFocus]));
  if (const Slot timestamp = present(slots[kFocusTimestamp])) json::readNumber(*timestamp);
  // Attached only after both lists have read completely.
  window_.tabs = tabs_;
  window_.groups = groups_;
  return window_;
}

void WindowReader::readTab(json::Element element) {
  const auto slots = json::members(json::readObject(element), kTabKeys);
  BrowserRules::Tab tab{.token = requiredString(slots[0]),
                        .url = requiredString(slots[1]),
                        .pinned = json::readBool(required(slots[2])),
                        .group = optionalString(slots[3])};
  // Without keep_ the tab is checked and dropped, so the window's tab list stays empty; groups
  // follow the same rule.
  if (keep_) tabs_.push_back(tab);
}

void WindowReader::readGroup(json::Element element) {
  const auto slots = json::members(json::readObject(element), kGroupKeys);
  BrowserRules::Group group{
      .token = requiredString(slots[0]), .title = requiredString(slots[1]), .color = requiredString(slots[2])};
  json::readBool(required(slots[3]));
  if (keep_) groups_.push_back(group);
}

}  // namespace kadrel::browserElements
