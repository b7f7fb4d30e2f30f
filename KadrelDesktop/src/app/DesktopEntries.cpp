/*
 * Turns each desktop entry into lower-cased lookup keys once, then answers window-to-entry queries
 * by scanning those keys in the order GIO listed them. installed() gathers the entries from GIO's
 * application list. find() tries three tiers in turn: StartupWMClass equal to the class, then the
 * id stem equal to the class, then the id stem equal to the instance. For example, class "Firefox"
 * and instance "Navigator" become "firefox" and "navigator"; an entry with StartupWMClass
 * "firefox" wins over one whose id is "firefox.desktop".
 */
#include "app/DesktopEntries.hpp"

#include <gio/gdesktopappinfo.h>

#include <utility>

#include "text/Text.hpp"

namespace kadrel::desktop {
namespace {

constexpr std::string_view kSuffix = ".desktop";

// The suffix is cut before lower-casing, so "org.gnome.Terminal.desktop" becomes
// "org.gnome.terminal".
std::string idStem(std::string_view id) {
  if (id.ends_with(kSuffix)) id.remove_suffix(kSuffix.size());
  return text::lowercased(id);
}

}  // namespace

DesktopEntries::DesktopEntries(std::vector<Entry> entries) {
  entries_.reserve(entries.size());
  for (Entry& entry : entries) {
    // The stem is taken here because the next line moves entry.id away.
    std::string stem = idStem(entry.id);
    entries_.push_back(Keys{std::move(entry.id), text::lowercased(entry.startupWMClass), std::move(stem)});
  }
}

DesktopEntries DesktopEntries::installed() {
  std::vector<Entry> entries;
  GList* all = g_app_info_get_all();
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* info = static_cast<GAppInfo*>(item->data);
    // Entries that are not desktop-file app infos, or that have no id, are skipped.
    const char* id = G_IS_DESKTOP_APP_INFO(info) ? g_app_info_get_id(info) : nullptr;
    if (id == nullptr) continue;
    const char* wmClass = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info));
    entries.push_back(Entry{id, wmClass == nullptr ? "" : wmClass});
  }
  // Frees the list and unrefs every info; the id and class were already copied into std::string by
  // then.
  g_list_free_full(all, g_object_unref);
  return DesktopEntries(std::move(entries));
}

std::optional<std::string> DesktopEntries::find(std::string_view className, std::string_view instance) const {
  const std::string wantedClass = text::lowercased(className);
  const std::string wantedInstance = text::lowercased(instance);
  // Returns the id of the first entry that satisfies `matches`, in list order.
  const auto first = [&](auto matches) -> std::optional<std::string> {
    for (const Keys& entry : entries_) {
      if (matches(entry)) return entry.id;
    }
    return std::nullopt;
  };
  // With both names empty, nothing can match.
  if (wantedClass.empty() && wantedInstance.empty()) return std::nullopt;
  if (!wantedClass.empty()) {
    if (auto found = first([&](const Keys& e) { return !e.wmClass.empty() && e.wmClass == wantedClass; })) {
      return found;
    }
    if (auto found = first([&](const Keys& e) { return e.stem == wantedClass; })) return found;
  }
  if (wantedInstance.empty()) return std::nullopt;
  // Reached when no class was given or the class matched nothing.
  return first([&](const Keys& e) { return e.stem == wantedInstance; });
}

}  // namespace kadrel::desktop
