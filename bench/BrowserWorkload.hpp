#pragma once

// The browser windows of the benchmarks: what a browser user's windows hold,
// a pinned tab, four groups of four tabs and loose tabs after them, with long
// page addresses, many percent-escaped, and titles that are not ASCII.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kadrel/Browser.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel::bench {

inline std::string pageURL(std::size_t window, std::size_t tab) {
  switch (tab % 4) {
    case 0:
      return "https://docs.example.com/spaces/engineering/pages/" + std::to_string(window * 1000 + tab) +
             "/Release+planning+%E2%80%93+Q3?src=contextnavpagetreemode&focusedCommentId=" + std::to_string(tab) +
             "#comment-thread";
    case 1:
      return "http://news.example.org/world/europe/2024/06/12/elections-results-live-updates.html?utm_source=feed"
             "&utm_medium=rss&ref=" +
             std::to_string(window);
    case 2:
      return "https://www.example.com/search?q=%E6%9D%B1%E4%BA%AC+%E5%A4%A9%E6%B0%97&hl=ja&source=hp&ei=" +
             std::to_string(window * 31 + tab) + "&oq=tokyo+weather&gs_lcp=Cgdnd3Mtd2l6EAMyBQgAEIAE";
    default:
      return "file:///Users/camille/Documents/Projets/R%C3%A9sum%C3%A9s/rapport-annuel-" + std::to_string(tab) + ".pdf";
  }
}

// Window `index` of `profile` with `tabCount` tabs (at least 17): the first
// pinned, the next sixteen in four groups, the rest loose.
inline BrowserWindowSnapshot browserWindow(const std::string& profile, std::size_t index, std::size_t tabCount,
                                           Rect frame) {
  BrowserWindowSnapshot snapshot{
      .profileID = profile,
      .token = Uuid::random().text(),
      .title = "Rapport annuel – Überblick · 東京の天気 " + std::to_string(index),
      .frame = frame,
      .tabs = {},
      .groups = {},
      .selectedIndex = static_cast<std::int64_t>(index % tabCount),
      .preferredFocus = index == 0,
      .focusTimestamp = 1.7e9 + static_cast<double>(index),
  };
  const char* const titles[] = {"Recherche", "Café & Ärger", "買い物リスト", "Release 🚀"};
  for (std::size_t group = 0; group < 4; ++group) {
    snapshot.groups.push_back(BrowserGroup{Uuid::random().text(), titles[group],
                                           std::string(BrowserGroupColor::all[(index + group) % 9]), group == 3});
  }
  for (std::size_t tab = 0; tab < tabCount; ++tab) {
    std::optional<std::string> group;
    if (tab >= 1 && tab < 17) group = snapshot.groups[(tab - 1) / 4].token;
    snapshot.tabs.push_back(BrowserTab{Uuid::random().text(), pageURL(index, tab), tab == 0, group});
  }
  return snapshot;
}

}  // namespace kadrel::bench
