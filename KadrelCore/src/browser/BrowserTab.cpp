/*
 * Stores a list of browser tabs compactly: every tab's token, url and group text lie back to back
 * in one string, and each tab has an Entry of a 32-bit offset and sizes into it, from which
 * operator[] rebuilds a BrowserTabView. push_back appends in place when the string has room and
 * otherwise copies into a larger block. replace and the constructors rebuild the whole list
 * through assign, which finishes new storage before moving it in. Views handed out point into the
 * list's string.
 */
#include "kadrel/BrowserTab.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kadrel {
namespace {

// Offsets and sizes are kept as uint32_t, so the whole text block must fit that range; checking
// the total also bounds each part.
void checkTextSize(std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("BrowserTabList: texts too long");
}

std::vector<BrowserTabView> viewsOf(std::span<const BrowserTab> tabs) {
  std::vector<BrowserTabView> views;
  views.reserve(tabs.size());
  for (const BrowserTab& tab : tabs) views.push_back(tab.view());
  return views;
}

}  // namespace

BrowserTabList::BrowserTabList(std::initializer_list<BrowserTab> tabs)
    : BrowserTabList(std::span<const BrowserTab>(tabs.begin(), tabs.size())) {}

BrowserTabList::BrowserTabList(std::span<const BrowserTab> tabs) { assign(viewsOf(tabs)); }

BrowserTabList::BrowserTabList(std::span<const BrowserTabView> tabs) { assign(tabs); }

const BrowserTabView BrowserTabList::operator[](std::size_t index) const {
  const Entry& entry = entries_[index];
  const char* const token = text_.data() + entry.offset;
  const char* const url = token + entry.tokenSize;
  // No bounds check here; at() adds one. A tab with token "ab", url "u" and group "g" at offset 10
  // has its token at 10 to 11, its url at 12 and its group at 13.
  return {std::string_view(token, entry.tokenSize), std::string_view(url, entry.urlSize), entry.pinned,
          entry.grouped ? std::optional<std::string_view>(std::string_view(url + entry.urlSize, entry.groupSize))
                        : std::nullopt};
}

const BrowserTabView BrowserTabList::at(std::size_t index) const {
  if (index >= size()) throw std::out_of_range("BrowserTabList::at");
  return (*this)[index];
}

void BrowserTabList::push_back(const BrowserTabView& tab) {
  const std::size_t needed = text_.size() + textSize(tab);
  checkTextSize(needed);
  if (needed <= text_.capacity()) {
    // Appending moves nothing, so a view of this list stays valid meanwhile.
    entries_.push_back(append(text_, tab));
    return;
  }
  // The new block at least doubles, so a run of pushes copies the texts only now and then; with
  // capacity 100 and 120 bytes needed, 200 are reserved. The old block stays alive until the swap,
  // so a `tab` whose views point into this list is still read from valid memory.
  std::string grown;
  grown.reserve(std::max(needed, 2 * text_.capacity()));
  grown.append(text_);
  entries_.push_back(append(grown, tab));
  text_.swap(grown);
}

void BrowserTabList::replace(std::size_t index, const BrowserTabView& tab) {
  if (index >= size()) throw std::out_of_range("BrowserTabList::replace");
  // Rare (an edit, not a load): rebuilding keeps the texts in one tight block.
  // The views, `tab`'s too, may point into the old block, which assign keeps
  // until the new one is whole.
  std::vector<BrowserTabView> tabs(begin(), end());
  tabs[index] = tab;
  assign(tabs);
}

void BrowserTabList::clear() noexcept {
  text_.clear();
  entries_.clear();
}

bool operator==(const BrowserTabList& a, const BrowserTabList& b) {
  return std::ranges::equal(a, b);
}

void BrowserTabList::assign(std::span<const BrowserTabView> tabs) {
  std::size_t total = 0;
  for (const BrowserTabView& tab : tabs) total += textSize(tab);
  checkTextSize(total);
  std::string text;
  text.reserve(total);
  std::vector<Entry> entries;
  entries.reserve(tabs.size());
  for (const BrowserTabView& tab : tabs) entries.push_back(append(text, tab));
  // The members are replaced only after both new containers are complete, so views in `tabs` that
  // point into the old text stay readable during the build, and a throw from checkTextSize or
  // reserve leaves the list as it was.
  text_ = std::move(text);
  entries_ = std::move(entries);
}

std::size_t BrowserTabList::textSize(const BrowserTabView& tab) {
  return tab.token.size() + tab.url.size() + (tab.group ? tab.group->size() : 0);
}

BrowserTabList::Entry BrowserTabList::append(std::string& text, const BrowserTabView& tab) {
  // The casts cannot truncate because the total size was checked first. groupSize 0 with grouped
  // false tells a tab without a group apart from one whose group text is empty.
  const Entry entry{.offset = static_cast<std::uint32_t>(text.size()),
                    .tokenSize = static_cast<std::uint32_t>(tab.token.size()),
                    .urlSize = static_cast<std::uint32_t>(tab.url.size()),
                    .groupSize = tab.group ? static_cast<std::uint32_t>(tab.group->size()) : 0,
                    .pinned = tab.pinned,
                    .grouped = tab.group.has_value()};
  text.append(tab.token);
  text.append(tab.url);
  if (tab.group) text.append(*tab.group);
  return entry;
}

}  // namespace kadrel
