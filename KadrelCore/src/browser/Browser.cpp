#include "kadrel/Browser.hpp"

#include <algorithm>
#include <utility>

#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/Date.hpp"
#include "kadrel/Uuid.hpp"
#include "platform/Url.hpp"
#include "text/Text.hpp"

// Tokens and profile ids are compared byte for byte. Only canonical UUID texts
// pass validation, and those are ASCII, where canonical equivalence is byte
// equality, so no accepted message is judged differently.

namespace kadrel {
namespace {

bool isUuid(const std::optional<std::string>& text) { return text && Uuid::isCanonical(*text); }

bool contains(const auto& values, std::string_view value) {
  return std::ranges::find(values, value) != std::ranges::end(values);
}

// A scheme is ASCII by grammar, so ASCII folding is its lower case.
bool equalsLowercased(std::string_view scheme, std::string_view lowercase) {
  return std::ranges::equal(scheme, lowercase, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// A token as a sort key: its first eight bytes decide nearly every comparison
// of random UUID texts without a call to memcmp; equal texts have equal keys.
struct TokenKey {
  std::uint64_t prefix;
  std::string_view text;

  explicit TokenKey(std::string_view token) : prefix(0), text(token) {
    for (std::size_t i = 0; i < 8; ++i) {
      prefix = prefix << 8 | (i < token.size() ? static_cast<unsigned char>(token[i]) : 0);
    }
  }
  friend auto operator<=>(const TokenKey&, const TokenKey&) = default;
  friend bool operator==(const TokenKey&, const TokenKey&) = default;
};

std::vector<TokenKey> sortedTokens(const auto& records) {
  std::vector<TokenKey> tokens;
  tokens.reserve(records.size());
  for (const auto& record : records) tokens.emplace_back(record.token);
  std::sort(tokens.begin(), tokens.end());
  return tokens;
}

bool hasRepeatedTokens(const auto& records) {
  const std::vector<TokenKey> tokens = sortedTokens(records);
  return std::adjacent_find(tokens.begin(), tokens.end()) != tokens.end();
}

// The distinct group tokens of a window, sorted for lookup by the tabs.
class GroupIndex {
 public:
  explicit GroupIndex(const std::vector<BrowserGroup>& groups) : tokens_(sortedTokens(groups)) {
    tokens_.erase(std::unique(tokens_.begin(), tokens_.end()), tokens_.end());
  }

  std::size_t size() const { return tokens_.size(); }

  // The place of `token` among the distinct tokens, if a group has it.
  std::optional<std::size_t> find(std::string_view token) const {
    const TokenKey key(token);
    const auto found = std::lower_bound(tokens_.begin(), tokens_.end(), key);
    if (found == tokens_.end() || *found != key) return std::nullopt;
    return static_cast<std::size_t>(found - tokens_.begin());
  }

 private:
  std::vector<TokenKey> tokens_;
};

// Each group owns at least one tab, and its tabs sit side by side.
bool everyGroupIsOneRun(const std::vector<BrowserTab>& tabs, const GroupIndex& groups) {
  struct Run {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t count = 0;
  };
  std::vector<Run> runs(groups.size());
  for (std::size_t position = 0; position < tabs.size(); ++position) {
    if (!tabs[position].group) continue;
    const auto group = groups.find(*tabs[position].group);
    if (!group) continue;
    Run& run = runs[*group];
    if (run.count == 0) run.first = position;
    run.last = position;
    ++run.count;
  }
  return std::ranges::all_of(runs,
                             [](const Run& run) { return run.count > 0 && run.last - run.first + 1 == run.count; });
}

bool groupIsWellFormed(const BrowserGroup& group) {
  return Uuid::isCanonical(group.token) && contains(BrowserGroupColor::all, group.color) &&
         text::hasAtMostCharacters(group.title, BrowserWindowSnapshot::maximumGroupTitleCharacters);
}

bool tabIsWellFormed(const BrowserTab& tab, const GroupIndex& groups) {
  return Uuid::isCanonical(tab.token) && BrowserWindowSnapshot::allowedURL(tab.url) &&
         (!tab.group || (groups.find(*tab.group) && !tab.pinned));
}

bool isValidResponse(const BrowserMessage& message) {
  const std::string& profileID = *message.profileID;
  const auto belongsToProfile = [&](const BrowserWindowSnapshot& window) {
    return window.profileID == profileID && window.valid();
  };
  const auto resultIsWellFormed = [&](const BrowserWindowResult& result) {
    return Uuid::isCanonical(result.token) &&
           (!result.reason || text::hasAtMostCharacters(*result.reason, BrowserMessage::maximumReasonCharacters)) &&
           (!result.snapshot || belongsToProfile(*result.snapshot));
  };
  return isUuid(message.id) && !message.command &&
         (!message.error || text::hasAtMostCharacters(*message.error, BrowserMessage::maximumErrorCharacters)) &&
         (!message.windows || message.windows->size() <= BrowserMessage::maximumWindows) &&
         (!message.results || message.results->size() <= BrowserMessage::maximumResults) &&
         (!message.windows || std::ranges::all_of(*message.windows, belongsToProfile)) &&
         (!message.results || std::ranges::all_of(*message.results, resultIsWellFormed));
}

bool isValidFromBrowser(const BrowserMessage& message) {
  if (message.version != 1 || !isUuid(message.profileID)) return false;
  if (message.type == BrowserMessageType::hello) {
    return !message.id && !message.windows && !message.results && !message.command;
  }
  return message.type == BrowserMessageType::response && isValidResponse(message);
}

}  // namespace

bool BrowserWindowSnapshot::valid() const {
  if (!std::ranges::is_partitioned(tabs, &BrowserTab::pinned)) return false;
  const GroupIndex groupIndex(groups);
  return everyGroupIsOneRun(tabs, groupIndex) && Uuid::isCanonical(profileID) && Uuid::isCanonical(token) &&
         frame.valid() && !tabs.empty() && tabs.size() <= maximumTabs && groups.size() <= maximumGroups &&
         selectedIndex >= 0 && static_cast<std::uint64_t>(selectedIndex) < tabs.size() && !hasRepeatedTokens(tabs) &&
         !hasRepeatedTokens(groups) && std::ranges::all_of(groups, groupIsWellFormed) &&
         std::ranges::all_of(tabs, [&](const BrowserTab& tab) { return tabIsWellFormed(tab, groupIndex); });
}

bool BrowserWindowSnapshot::allowedURL(std::string_view url) {
  if (url.size() > maximumURLBytes) return false;
  const auto reference = platform::parseUrlReference(url);
  if (!reference || reference->scheme.empty()) return false;
  const std::string_view scheme = reference->scheme;
  if (equalsLowercased(scheme, "http") || equalsLowercased(scheme, "https") || equalsLowercased(scheme, "file")) {
    return true;
  }
  return url == "chrome://newtab/" || url == "about:blank";
}

BrowserMessage BrowserMessage::request(std::string type, std::optional<std::string> id,
                                       std::optional<std::string> profileID, std::optional<std::string> command,
                                       std::optional<std::vector<BrowserWindowSnapshot>> windows,
                                       std::optional<std::string> focusToken, std::optional<std::string> bindingToken,
                                       std::optional<bool> animate, std::optional<std::string> cancellationID) {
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
  if (!isValidFromBrowser(*this)) throw BrowserProtocolError(BrowserProtocolError::invalidMessage);
}

}  // namespace kadrel
