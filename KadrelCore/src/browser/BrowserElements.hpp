#pragma once

// Browser records read straight from a parsed JSON document, as views for
// BrowserRules, without building the records. Each value is read with the
// reading rules of its record's JSON form (required keys, null as absent,
// exact JSON types, integral numbers for integers, first of repeated keys)
// through the JSON layer's typed helpers, which throw JsonError where the
// record would not read. Used by the host's check of a frame and by the
// scene file's check of stored browser state, so both judge as the records do.

#include <optional>
#include <string_view>
#include <vector>

#include "browser/BrowserRules.hpp"
#include "json/Reader.hpp"

namespace kadrel::browserElements {

// A member found by json::members, or none.
using Slot = std::optional<json::Element>;

// A required field: throws JsonError(missingKey) when absent.
json::Element required(const Slot& slot);
// An optional field: absent when its key is missing or null.
Slot present(const Slot& slot);

std::string_view requiredString(const Slot& slot);
std::optional<std::string_view> optionalString(const Slot& slot);
std::optional<json::Array> optionalArray(const Slot& slot);

// Reads window snapshots (the JSON form of BrowserWindowSnapshot) into views
// for the rules, reusing its lists from one window to the next. Without
// `keep` it only checks that they read.
class WindowReader {
 public:
  explicit WindowReader(bool keep) : keep_(keep) {}

  // The views point into the document and stay valid until the next call.
  const BrowserRules::Window& read(json::Element element);

 private:
  void readTab(json::Element element);
  void readGroup(json::Element element);

  bool keep_;
  std::vector<BrowserRules::Tab> tabs_;
  std::vector<BrowserRules::Group> groups_;
  BrowserRules::Window window_;
};

}  // namespace kadrel::browserElements
