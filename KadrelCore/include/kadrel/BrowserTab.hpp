#pragma once

// The tabs of a browser window. A window keeps its tabs' texts together in
// one block rather than three strings per tab: a browser user's scene file
// holds tens of thousands of tabs, and one allocation per text made loading
// and freeing them cost more than reading the file.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrel {

struct BrowserTabView;

// One tab of a browser window, owning its texts. Tokens are UUID texts once
// validated.
struct BrowserTab {
  std::string token;
  std::string url;
  bool pinned = false;
  std::optional<std::string> group = std::nullopt;  // token of the BrowserGroup holding the tab

  BrowserTabView view() const;

  friend bool operator==(const BrowserTab&, const BrowserTab&) = default;
};

// One tab as views of texts held elsewhere: a BrowserTabList's (valid until
// the list is changed or destroyed) or a parsed message's.
struct BrowserTabView {
  std::string_view token;
  std::string_view url;
  bool pinned = false;
  std::optional<std::string_view> group = std::nullopt;

  BrowserTab owned() const;

  friend bool operator==(const BrowserTabView&, const BrowserTabView&) = default;
  friend bool operator==(const BrowserTabView& view, const BrowserTab& tab) { return view == tab.view(); }
};

inline BrowserTabView BrowserTab::view() const {
  return {token, url, pinned, group ? std::optional<std::string_view>(*group) : std::nullopt};
}

inline BrowserTab BrowserTabView::owned() const {
  return {std::string(token), std::string(url), pinned,
          group ? std::optional<std::string>(std::string(*group)) : std::nullopt};
}

// The tabs of one window, in the window's order, read as BrowserTabViews.
// Two lists are equal when their tabs are, position by position.
class BrowserTabList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = BrowserTabView;
    using difference_type = std::ptrdiff_t;
    using reference = const BrowserTabView;
    using pointer = void;

    const_iterator() = default;
    const BrowserTabView operator*() const { return (*list_)[index_]; }
    const BrowserTabView operator[](difference_type n) const { return (*list_)[index_ + static_cast<std::size_t>(n)]; }
    const_iterator& operator++() { return ++index_, *this; }
    const_iterator operator++(int) { return {list_, index_++}; }
    const_iterator& operator--() { return --index_, *this; }
    const_iterator operator--(int) { return {list_, index_--}; }
    const_iterator& operator+=(difference_type n) { return index_ += static_cast<std::size_t>(n), *this; }
    const_iterator& operator-=(difference_type n) { return index_ -= static_cast<std::size_t>(n), *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

   private:
    friend class BrowserTabList;
    const_iterator(const BrowserTabList* list, std::size_t index) : list_(list), index_(index) {}
    const BrowserTabList* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = BrowserTabView;
  using size_type = std::size_t;

  BrowserTabList() = default;
  BrowserTabList(std::initializer_list<BrowserTab> tabs);
  explicit BrowserTabList(std::span<const BrowserTab> tabs);
  explicit BrowserTabList(std::span<const BrowserTabView> tabs);

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  // Tabs come as const views, so that `tabs[0].url = …`, which could change
  // nothing, does not compile; edit() and replace() change a tab.
  const BrowserTabView operator[](std::size_t index) const;
  // Throws std::out_of_range past the end.
  const BrowserTabView at(std::size_t index) const;
  const BrowserTabView front() const { return (*this)[0]; }
  const BrowserTabView back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // `tab` may be a view of this very list. Throws std::length_error when the
  // window's texts would pass 4 GiB.
  void push_back(const BrowserTabView& tab);
  void push_back(const BrowserTab& tab) { push_back(tab.view()); }
  // Puts `tab` in place of the tab at `index`; throws std::out_of_range past the end.
  void replace(std::size_t index, const BrowserTabView& tab);
  void replace(std::size_t index, const BrowserTab& tab) { replace(index, tab.view()); }
  // Has `change` edit a copy of the tab at `index`, which then replaces it:
  //   tabs.edit(0, [](BrowserTab& tab) { tab.pinned = true; });
  template <class Change>
  void edit(std::size_t index, Change change) {
    BrowserTab tab = at(index).owned();
    change(tab);
    replace(index, tab);
  }
  void clear() noexcept;

  friend bool operator==(const BrowserTabList& a, const BrowserTabList& b);

 private:
  // Where one tab's texts sit in text_: token, address and group, in a row.
  // A window's texts are far below 4 GiB, which push_back checks.
  struct Entry {
    std::uint32_t offset = 0;
    std::uint32_t tokenSize = 0;
    std::uint32_t urlSize = 0;
    std::uint32_t groupSize = 0;
    bool pinned = false;
    bool grouped = false;
  };

  void assign(std::span<const BrowserTabView> tabs);
  static std::size_t textSize(const BrowserTabView& tab);
  static Entry append(std::string& text, const BrowserTabView& tab);

  std::string text_;
  std::vector<Entry> entries_;
};

}  // namespace kadrel
