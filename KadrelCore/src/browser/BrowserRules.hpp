#pragma once

// The checks a message from the browser must pass, over views of its fields.
// Both ways of holding a message use them, so they always judge alike: the
// records (BrowserWindowSnapshot::valid, BrowserMessage::validateFromBrowser)
// and the host's check of a frame's parsed document, which never builds the
// records (BrowserMessageCheck). The views point into whatever holds the
// texts and must outlive the call. Nothing here allocates per text; the
// working space is kept in a Scratch the caller reuses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kadrel/BrowserTab.hpp"
#include "kadrel/Geometry.hpp"

namespace kadrel::BrowserRules {

using Tab = BrowserTabView;

struct Group {
  std::string_view token;
  std::string_view title;
  std::string_view color;
};

struct Window {
  std::string_view profileID;
  std::string_view token;
  Rect frame;
  std::span<const Tab> tabs;
  std::span<const Group> groups;
  std::int64_t selectedIndex = 0;
};

// The fields of a message the rules read, besides its windows and results.
struct Message {
  std::int64_t version = 1;
  std::string_view type;
  std::optional<std::string_view> id;
  std::optional<std::string_view> profileID;
  bool hasCommand = false;
  std::optional<std::string_view> error;
  std::optional<std::size_t> windowCount;  // absent when the message has no list
  std::optional<std::size_t> resultCount;
};

struct Result {
  std::string_view token;
  std::optional<std::string_view> reason;
};

// Working space of windowIsValid, kept between calls so that a message of
// many windows allocates it once.
class Scratch {
 public:
  struct TokenKey;
  struct Run;

  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

 private:
  friend bool windowIsValid(const Window& window, Scratch& scratch);
  std::vector<TokenKey> keys_;
  std::vector<Run> runs_;
};

// BrowserWindowSnapshot::valid on views.
bool windowIsValid(const Window& window, Scratch& scratch);

// validateFromBrowser as far as the message's own fields go: version, profile,
// type, and for a response its id, command, error and list sizes. A message
// that passes is valid exactly when every window passes windowBelongs and
// every result resultIsValid (a hello has neither).
bool messageIsValid(const Message& message);

// A window of a response: the message's profile, exactly, and valid.
bool windowBelongs(std::string_view profileID, const Window& window, Scratch& scratch);

// A result of a response; `snapshot` is its window when it carries one.
bool resultIsValid(std::string_view profileID, const Result& result, const Window* snapshot, Scratch& scratch);

}  // namespace kadrel::BrowserRules
