#pragma once

// The messages exchanged with the browser extension, one JSON document per
// frame, and the checks every message from the browser passes before it
// reaches the desktop application.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kadrel/BrowserTab.hpp"
#include "kadrel/Geometry.hpp"
#include "kadrel/Json.hpp"

namespace kadrel {

// The values of BrowserMessage::type.
namespace BrowserMessageType {
inline constexpr std::string_view hello = "hello";        // browser to application
inline constexpr std::string_view response = "response";  // browser to application
inline constexpr std::string_view request = "request";    // application to browser
}  // namespace BrowserMessageType

// The commands of a request: the only ones the host passes to the browser.
namespace BrowserCommand {
inline constexpr std::string_view capture = "capture";
inline constexpr std::string_view restore = "restore";
inline constexpr std::string_view focus = "focus";
inline constexpr std::string_view bind = "bind";
inline constexpr std::string_view cancel = "cancel";
inline constexpr std::array<std::string_view, 5> all{capture, restore, focus, bind, cancel};
}  // namespace BrowserCommand

// The accepted values of BrowserGroup::color, exact and lower case.
namespace BrowserGroupColor {
inline constexpr std::string_view grey = "grey";
inline constexpr std::string_view blue = "blue";
inline constexpr std::string_view red = "red";
inline constexpr std::string_view yellow = "yellow";
inline constexpr std::string_view green = "green";
inline constexpr std::string_view pink = "pink";
inline constexpr std::string_view purple = "purple";
inline constexpr std::string_view cyan = "cyan";
inline constexpr std::string_view orange = "orange";
inline constexpr std::array<std::string_view, 9> all{grey, blue, red, yellow, green, pink, purple, cyan, orange};
}  // namespace BrowserGroupColor

// One tab group of a browser window.
struct BrowserGroup {
  std::string token;
  std::string title;  // may be empty
  std::string color;  // one of BrowserGroupColor
  bool collapsed = false;

  friend bool operator==(const BrowserGroup&, const BrowserGroup&) = default;
};

// The state of one browser window. Two snapshots denote the same window when
// their profileID and token are equal.
struct BrowserWindowSnapshot {
  // Limits of valid(), inclusive.
  static constexpr std::size_t maximumTabs = 500;
  static constexpr std::size_t maximumGroups = 500;
  static constexpr std::size_t maximumGroupTitleCharacters = 512;
  static constexpr std::size_t maximumURLBytes = 32'768;

  std::string profileID;
  std::string token;
  std::string title;
  Rect frame;
  BrowserTabList tabs;  // in the window's order
  std::vector<BrowserGroup> groups;
  std::int64_t selectedIndex = 0;  // index into tabs
  bool preferredFocus = false;
  // Only the order of these values means anything: larger is more recent.
  std::optional<double> focusTimestamp = std::nullopt;

  // The window is laid out as the browser keeps one: UUID identities, a valid
  // frame, 1 to 500 tabs with pinned tabs first, at most 500 groups each
  // holding one unbroken run of unpinned tabs, a selected tab that exists,
  // no repeated tokens, known group colours, bounded titles and only
  // ordinary page addresses. The title, collapsed flags, preferredFocus and
  // focusTimestamp are not examined.
  bool valid() const;

  // Whether a tab may hold `url`: at most 32,768 bytes, an RFC 3986 URI with
  // the scheme http, https or file (in any letter case), or exactly
  // "chrome://newtab/" or "about:blank".
  static bool allowedURL(std::string_view url);

  friend bool operator==(const BrowserWindowSnapshot&, const BrowserWindowSnapshot&) = default;
};

// The outcome for one window in a response.
struct BrowserWindowResult {
  std::string token;  // the window the result is about
  bool ok = false;
  std::optional<std::string> reason = std::nullopt;
  std::optional<BrowserWindowSnapshot> snapshot = std::nullopt;
};

// One message. "hello" and "response" come from the browser; "request" goes
// to it. Absent fields are left out of the JSON form.
struct BrowserMessage {
  // Limits of validateFromBrowser(), inclusive.
  static constexpr std::size_t maximumWindows = 100;
  static constexpr std::size_t maximumResults = 100;
  static constexpr std::size_t maximumErrorCharacters = 1'024;
  static constexpr std::size_t maximumReasonCharacters = 1'024;
  // How far ahead of its creation a request's deadline lies.
  static constexpr double requestLifetime = 28.0;

  std::int64_t version = 1;                      // 1 is the only version
  std::string type;                              // one of BrowserMessageType
  std::optional<std::string> id = std::nullopt;  // required in a response
  std::optional<std::string> profileID = std::nullopt;
  std::optional<std::string> command = std::nullopt;  // one of BrowserCommand, in a request
  std::optional<std::vector<BrowserWindowSnapshot>> windows = std::nullopt;
  std::optional<std::vector<BrowserWindowResult>> results = std::nullopt;
  std::optional<std::string> error = std::nullopt;
  std::optional<std::string> focusToken = std::nullopt;
  std::optional<std::string> bindingToken = std::nullopt;
  std::optional<double> deadline = std::nullopt;  // seconds since 1970-01-01T00:00:00Z
  std::optional<bool> animate = std::nullopt;
  std::optional<std::string> cancellationID = std::nullopt;

  // The message the desktop application sends: version 1, no results or
  // error, and a deadline requestLifetime seconds from now. A named factory
  // rather than a constructor keeps the record an aggregate, so it still
  // reads from JSON and builds with braces in field order.
  static BrowserMessage request(std::string type, std::optional<std::string> id, std::optional<std::string> profileID,
                                std::optional<std::string> command,
                                std::optional<std::vector<BrowserWindowSnapshot>> windows,
                                std::optional<std::string> focusToken, std::optional<std::string> bindingToken,
                                std::optional<bool> animate, std::optional<std::string> cancellationID);

  // Whether `command` is one of the request commands the host may forward.
  static bool isRequestCommand(std::string_view command) noexcept;

  // Accepts a "hello" or "response" that keeps every rule of its type;
  // throws BrowserProtocolError(invalidMessage), naming no rule, otherwise.
  // Requests and unknown types always fail.
  void validateFromBrowser() const;
};

std::string toJson(const BrowserTab& tab);
std::string toJson(const BrowserGroup& group);
std::string toJson(const BrowserWindowSnapshot& snapshot);
std::string toJson(const BrowserWindowResult& result);
std::string toJson(const BrowserMessage& message);
extern template BrowserTab fromJson<BrowserTab>(std::string_view json);
extern template BrowserGroup fromJson<BrowserGroup>(std::string_view json);
extern template BrowserWindowSnapshot fromJson<BrowserWindowSnapshot>(std::string_view json);
extern template BrowserWindowResult fromJson<BrowserWindowResult>(std::string_view json);
extern template BrowserMessage fromJson<BrowserMessage>(std::string_view json);

}  // namespace kadrel
