/*
 * Checks and builds browser messages. A message from the browser must first pass
 * BrowserRules::messageIsValid on its top-level facts; then every window must belong to its
 * profile and every result must be valid for it. One Scratch and one BrowserWindowViews serve all
 * of these checks. request stamps outgoing messages with version 1 and a deadline, and allowedURL
 * limits the addresses a snapshot may carry.
 */
#include "kadrel/Browser.hpp"

#include <algorithm>
#include <utility>

#include "browser/BrowserRules.hpp"
#include "browser/BrowserWindowViews.hpp"
#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/Date.hpp"
#include "platform/Url.hpp"

namespace kadrel {
namespace {

bool contains(const auto& values, std::string_view value) {
  return std::ranges::find(values, value) != std::ranges::end(values);
}

// A scheme is ASCII by grammar, so ASCII folding is its lower case.
bool equalsLowercased(std::string_view scheme, std::string_view lowercase) {
  // Also compares lengths, so "HTTP" matches "http" but "https" does not. Only `scheme` is folded,
  // so `lowercase` must already be lower case.
  return std::ranges::equal(scheme, lowercase, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// The view points into the optional's own string and is valid only while the message lives.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

bool isValidFromBrowser(const BrowserMessage& message) {
  const BrowserRules::Message facts{
      .version = message.version,
      .type = message.type,
      .id = view(message.id),
      .profileID = view(message.profileID),
      .hasCommand = message.command.has_value(),
      .error = view(message.error),
      .windowCount = message.windows ? std::optional(message.windows->size()) : std::nullopt,
      .resultCount = message.results ? std::optional(message.results->size()) : std::nullopt,
  };
  // Must come first: the profile id is dereferenced below without a check of its own.
  if (!BrowserRules::messageIsValid(facts)) return false;
  BrowserRules::Scratch scratch;
  BrowserWindowViews views;
  const std::string_view profileID = *message.profileID;
  const auto belongs = [&](const BrowserWindowSnapshot& window) {
    return BrowserRules::windowBelongs(profileID, views.view(window), scratch);
  };
  const auto resultIsValid = [&](const BrowserWindowResult& result) {
    const BrowserRules::Result resultFacts{result.token, view(result.reason)};
    if (!result.snapshot) return BrowserRules::resultIsValid(profileID, resultFacts, nullptr, scratch);
    return BrowserRules::resultIsValid(profileID, resultFacts, &views.view(*result.snapshot), scratch);
  };
  // An absent list passes, and so does an empty one; all_of stops at the first invalid element.
  return (!message.windows || std::ranges::all_of(*message.windows, belongs)) &&
         (!message.results || std::ranges::all_of(*message.results, resultIsValid));
}

}  // namespace

bool BrowserWindowSnapshot::valid() const {
  BrowserRules::Scratch scratch;
  BrowserWindowViews views;
  return BrowserRules::windowIsValid(views.view(*this), scratch);
}

// Refuses a URL over maximumURLBytes or one without a parseable scheme before any scheme test;
// http, https and file pass in any letter case.
bool BrowserWindowSnapshot::allowedURL(std::string_view url) {
  if (url.size() > maximumURLBytes) return false;
  const auto reference = platform::parseUrlReference(url);
  if (!reference || reference->scheme.empty()) return false;
  const std::string_view scheme = reference->scheme;
  if (equalsLowercased(scheme, "http") || equalsLowercased(scheme, "https") || equalsLowercased(scheme, "file")) {
    return true;
  }
  // Compared whole and byte for byte, unlike the schemes above.
  return url == "chrome://newtab/" || url == "about:blank";
}

BrowserMessage BrowserMessage::request(std::string type, std::optional<std::string> id,
                                       std::optional<std::string> profileID, std::optional<std::string> command,
                                       std::optional<std::vector<BrowserWindowSnapshot>> windows,
                                       std::optional<std::string> focusToken, std::optional<std::string> bindingToken,
                                       std::optional<bool> animate, std::optional<std::string> cancellationID) {
  // The deadline is requestLifetime seconds after the clock reading taken here; results and error
  // are always empty in a request.
  return BrowserMessage{
      .version = 1,
      .type = std::move(type),
      .id = std::move(id),
      .profileID = std::move(profileID),
      .command = std::move(command),
      .windows = std::move(windows),
      .results = std::nullopt,
      .error = std::nullopt,
      .focusToken = std::move(focusToken),
      .bindingToken = std::move(bindingToken),
      .deadline = Date::now().secondsSince1970() + requestLifetime,
      .animate = animate,
      .cancellationID = std::move(cancellationID),
  };
}

bool BrowserMessage::isRequestCommand(std::string_view command) noexcept {
  return contains(BrowserCommand::all, command);
}

void BrowserMessage::validateFromBrowser() const {
  // Every rejection becomes the one invalidMessage error, without naming the rule that failed.
  if (!isValidFromBrowser(*this)) throw BrowserProtocolError(BrowserProtocolError::invalidMessage);
}

}  // namespace kadrel
