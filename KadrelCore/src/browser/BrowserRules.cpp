#include "browser/BrowserRules.hpp"

#include <algorithm>

#include "kadrel/Browser.hpp"
#include "kadrel/Uuid.hpp"
#include "text/Text.hpp"

// Tokens and profile ids are compared byte for byte. Only canonical UUID texts
// pass validation, and those are ASCII, where canonical equivalence is byte
// equality, so no accepted message is judged differently.

namespace kadrel::BrowserRules {

// A token as a sort key: its first eight bytes decide nearly every comparison
// of random UUID texts without a call to memcmp; equal texts have equal keys.
struct Scratch::TokenKey {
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

// Where the tabs of one group sit.
struct Scratch::Run {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t count = 0;
};

Scratch::Scratch() = default;
Scratch::~Scratch() = default;

namespace {

using TokenKey = Scratch::TokenKey;

bool isUuid(const std::optional<std::string_view>& text) { return text && Uuid::isCanonical(*text); }

bool contains(const auto& values, std::string_view value) {
  return std::ranges::find(values, value) != std::ranges::end(values);
}

// Fills `keys` with the tokens of `records`, sorted; false when one repeats.
bool sortedDistinctTokens(const auto& records, std::vector<TokenKey>& keys) {
  keys.clear();
  for (const auto& record : records) keys.emplace_back(record.token);
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// The place of `token` among sorted distinct tokens, if one has it.
std::optional<std::size_t> find(const std::vector<TokenKey>& tokens, std::string_view token) {
  const TokenKey key(token);
  const auto found = std::lower_bound(tokens.begin(), tokens.end(), key);
  if (found == tokens.end() || *found != key) return std::nullopt;
  return static_cast<std::size_t>(found - tokens.begin());
}

bool groupIsWellFormed(const Group& group) {
  return Uuid::isCanonical(group.token) && contains(BrowserGroupColor::all, group.color) &&
         text::hasAtMostCharacters(group.title, BrowserWindowSnapshot::maximumGroupTitleCharacters);
}

}  // namespace

bool windowIsValid(const Window& window, Scratch& scratch) {
  const std::span<const Tab> tabs = window.tabs;
  const std::span<const Group> groups = window.groups;
  // The rules are one conjunction, so the cheap ones go first.
  if (tabs.empty() || tabs.size() > BrowserWindowSnapshot::maximumTabs ||
      groups.size() > BrowserWindowSnapshot::maximumGroups || window.selectedIndex < 0 ||
      static_cast<std::uint64_t>(window.selectedIndex) >= tabs.size() || !window.frame.valid() ||
      !Uuid::isCanonical(window.profileID) || !Uuid::isCanonical(window.token) ||
      !std::ranges::is_partitioned(tabs, &Tab::pinned) || !std::ranges::all_of(groups, groupIsWellFormed)) {
    return false;
  }

  // Distinct group tokens, and for each group the run of its tabs: at least
  // one tab, side by side, none pinned.
  std::vector<TokenKey>& groupTokens = scratch.keys_;
  if (!sortedDistinctTokens(groups, groupTokens)) return false;
  std::vector<Scratch::Run>& runs = scratch.runs_;
  runs.assign(groupTokens.size(), Scratch::Run{});
  for (std::size_t position = 0; position < tabs.size(); ++position) {
    const Tab& tab = tabs[position];
    if (!Uuid::isCanonical(tab.token) || !BrowserWindowSnapshot::allowedURL(tab.url)) return false;
    if (!tab.group) continue;
    const auto group = find(groupTokens, *tab.group);
    if (!group || tab.pinned) return false;
    Scratch::Run& run = runs[*group];
    if (run.count == 0) run.first = position;
    run.last = position;
    ++run.count;
  }
  if (!std::ranges::all_of(
          runs, [](const Scratch::Run& run) { return run.count > 0 && run.last - run.first + 1 == run.count; })) {
    return false;
  }
  // The group tokens are no longer needed: the same space checks the tabs'.
  return sortedDistinctTokens(tabs, groupTokens);
}

bool messageIsValid(const Message& message) {
  if (message.version != 1 || !isUuid(message.profileID)) return false;
  if (message.type == BrowserMessageType::hello) {
    return !message.id && !message.windowCount && !message.resultCount && !message.hasCommand;
  }
  return message.type == BrowserMessageType::response && isUuid(message.id) && !message.hasCommand &&
         (!message.error || text::hasAtMostCharacters(*message.error, BrowserMessage::maximumErrorCharacters)) &&
         message.windowCount.value_or(0) <= BrowserMessage::maximumWindows &&
         message.resultCount.value_or(0) <= BrowserMessage::maximumResults;
}

bool windowBelongs(std::string_view profileID, const Window& window, Scratch& scratch) {
  return window.profileID == profileID && windowIsValid(window, scratch);
}

bool resultIsValid(std::string_view profileID, const Result& result, const Window* snapshot, Scratch& scratch) {
  return Uuid::isCanonical(result.token) &&
         (!result.reason || text::hasAtMostCharacters(*result.reason, BrowserMessage::maximumReasonCharacters)) &&
         (snapshot == nullptr || windowBelongs(profileID, *snapshot, scratch));
}

}  // namespace kadrel::BrowserRules
