/*
 * Reads a browser window snapshot from an On-Demand JSON value into BrowserRules views, walking
 * each object's members once and dispatching on each key's place in the record's field list. read
 * fills the window and calls readTab or readGroup for each element of the tabs and groups arrays;
 * those append to member lists that read clears first and then points the window at, so the spans
 * belong to the reader. Every value is read with its exact JSON type, even when its field is
 * dropped (title, preferredFocus, collapsed), so a badly typed field still throws JsonError. After
 * each object, requireAllBut throws missingKey for any absent field except the one optional field.
 */
#include "browser/BrowserOnDemand.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "json/BrowserJson.hpp"
#include "json/GeometryJson.hpp"
#include "kadrel/Json.hpp"

namespace kadrel::browserOnDemand {
namespace {

namespace onDemand = json::onDemand;
using json::fieldIndex;
using json::fieldKeys;
using onDemand::Value;

using Snapshot = BrowserWindowSnapshot;

// Every field of the record but its optional ones was found.
template <std::size_t N>
void requireAllBut(const std::array<bool, N>& found, std::size_t optional = N) {
  // `optional` defaults to N, an index no field has, so by default every field is required.
  for (std::size_t i = 0; i < N; ++i) {
    if (!found[i] && i != optional) throw JsonError(JsonError::missingKey);
  }
}

// Each number is stored at its key's place in fieldKeys<Rect> and the Rect is built from them in
// that order; all four keys are required, so none keeps the array's zero start value.
Rect readRect(Value& value) {
  std::array<double, 4> numbers{};
  requireAllBut(
      onDemand::forEachMember(onDemand::readObject(value), fieldKeys<Rect>,
                              [&](std::size_t index, Value& field) { numbers[index] = onDemand::readNumber(field); }));
  return Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace

const BrowserRules::Window& WindowReader::read(Value& value) {
  // Clearing reuses the storage the previous window's spans referred to, which is why a returned
  // window holds only until the next call.
  tabs_.clear();
  groups_.clear();
  const auto found =
      onDemand::forEachMember(onDemand::readObject(value), fieldKeys<Snapshot>, [&](std::size_t index, Value& field) {
        switch (index) {
          case fieldIndex<Snapshot>("profileID"): window_.profileID = onDemand::readString(field); break;
          case fieldIndex<Snapshot>("token"): window_.token = onDemand::readString(field); break;
          // Title and preferredFocus are read only to check their types; the window keeps neither.
          case fieldIndex<Snapshot>("title"): onDemand::readString(field); break;
          case fieldIndex<Snapshot>("frame"): window_.frame = readRect(field); break;
          case fieldIndex<Snapshot>("tabs"):
            onDemand::forEachElement(onDemand::readArray(field), [&](Value& tab) { readTab(tab); });
            break;
          case fieldIndex<Snapshot>("groups"):
            onDemand::forEachElement(onDemand::readArray(field), [&](Value& group) { readGroup(group); });
            break;
          case fieldIndex<Snapshot>("selectedIndex"): window_.selectedIndex = onDemand::readInteger(field); break;
          case fieldIndex<Snapshot>("preferredFocus"): onDemand::readBool(field); break;
          case fieldIndex<Snapshot>("focusTimestamp"):
            // focusTimestamp may be null or a number, and it is also the one field allowed to be
            // absent at the check below.
            if (!onDemand::readNull(field)) onDemand::readNumber(field);
            break;
        }
      });
  requireAllBut(found, fieldIndex<Snapshot>("focusTimestamp"));
  // The spans are taken only after every member is read, because tabs_ and groups_ may reallocate
  // while they grow. With keep_ false both lists stay empty, so the window carries no tabs or
  // groups.
  window_.tabs = tabs_;
  window_.groups = groups_;
  return window_;
}

void WindowReader::readTab(Value& value) {
  BrowserRules::Tab tab;
  const auto found =
      onDemand::forEachMember(onDemand::readObject(value), fieldKeys<BrowserTab>, [&](std::size_t index, Value& field) {
        switch (index) {
          case fieldIndex<BrowserTab>("token"): tab.token = onDemand::readString(field); break;
          case fieldIndex<BrowserTab>("url"): tab.url = onDemand::readString(field); break;
          case fieldIndex<BrowserTab>("pinned"): tab.pinned = onDemand::readBool(field); break;
          case fieldIndex<BrowserTab>("group"): tab.group = onDemand::readOptionalString(field); break;
        }
      });
  // A tab's group may be absent or null; every other tab field is required.
  requireAllBut(found, fieldIndex<BrowserTab>("group"));
  // Without keep_ the tab is only read and checked, then dropped.
  if (keep_) tabs_.push_back(tab);
}

void WindowReader::readGroup(Value& value) {
  BrowserRules::Group group;
  const auto found = onDemand::forEachMember(onDemand::readObject(value), fieldKeys<BrowserGroup>,
                                             [&](std::size_t index, Value& field) {
                                               switch (index) {
                                                 case fieldIndex<BrowserGroup>("token"):
                                                   group.token = onDemand::readString(field);
                                                   break;
                                                 case fieldIndex<BrowserGroup>("title"):
                                                   group.title = onDemand::readString(field);
                                                   break;
                                                 case fieldIndex<BrowserGroup>("color"):
                                                   group.color = onDemand::readString(field);
                                                   break;
                                                 case fieldIndex<BrowserGroup>("collapsed"):
                                                   onDemand::readBool(field);
                                                   break;
                                               }
                                             });
  // Every group field is required, collapsed too, although its value is read only for its type.
  requireAllBut(found);
  if (keep_) groups_.push_back(group);
}

}  // namespace kadrel::browserOnDemand
