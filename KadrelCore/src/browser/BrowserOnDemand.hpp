#pragma once

// Browser window snapshots read from an On-Demand document as views for
// BrowserRules, with the reading rules of their JSON form (required keys,
// null as absent, exact JSON types, integral numbers for integers, first of
// repeated keys), as browserElements reads them from a whole parsed document.
// Throws JsonError where the record would not read.

#include <vector>

#include "browser/BrowserRules.hpp"
#include "json/OnDemand.hpp"

namespace kadrel::browserOnDemand {

// Reuses its lists from one window to the next. Without `keep` it only
// checks that windows read.
class WindowReader {
 public:
  explicit WindowReader(bool keep) : keep_(keep) {}

  // The views point into the parser's buffer and stay valid until the next
  // call.
  const BrowserRules::Window& read(json::onDemand::Value& value);

 private:
  void readTab(json::onDemand::Value& value);
  void readGroup(json::onDemand::Value& value);

  bool keep_;
  std::vector<BrowserRules::Tab> tabs_;
  std::vector<BrowserRules::Group> groups_;
  BrowserRules::Window window_;
};

}  // namespace kadrel::browserOnDemand
