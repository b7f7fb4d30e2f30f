/*
 * Declares the JSON forms of the browser bridge's records: tabs, tab groups, window snapshots,
 * per-window results and the messages that carry them. Most are field lists read and written by
 * RecordCodec, so each list must name every field of its record, in declaration order, or the
 * build fails. Tab lists are the exception. They are read as views into the parsed document and
 * then handed to BrowserTabList as one span.
 */
#pragma once

#include <span>
#include <vector>

#include "json/Codec.hpp"
#include "json/GeometryJson.hpp"
#include "kadrel/Browser.hpp"

namespace kadrel::json {

// Each key is the JSON member name. A member of std::optional type may be missing or null. Every
// other key is required, and a missing one fails the read with the key in its path.
template <>
struct Codec<BrowserTab> : RecordCodec<BrowserTab> {
  static constexpr auto fields = std::tuple{Field{"token", &BrowserTab::token}, Field{"url", &BrowserTab::url},
                                            Field{"pinned", &BrowserTab::pinned}, Field{"group", &BrowserTab::group}};
};

// The same form as a BrowserTab; its texts point into the parsed document.
template <>
struct Codec<BrowserTabView> : RecordCodec<BrowserTabView> {
  using T = BrowserTabView;
  static constexpr auto fields =
      std::tuple{Field{"token", &T::token}, Field{"url", &T::url}, Field{"pinned", &T::pinned}, Field{"group", &T::group}};
};

// An array of tabs, read and written as a std::vector<BrowserTab> is.
template <>
struct Codec<BrowserTabList> {
  // The buffered views are valid only while the document lives and until the next read on the same
  // thread clears the buffer.
  static BrowserTabList read(Element e) {
    // The views are gathered first so that the list's text is allocated once,
    // at its final size; they point into the document, which outlives them.
    // A buffer of the thread's, not one per list: a short-lived block
    // between the records measurably slowed the loads of whole files.
    thread_local std::vector<BrowserTabView> views;
    // Clearing keeps the buffer's capacity, so later reads on the thread allocate only when a list
    // is longer than any read before it.
    views.clear();
    // A malformed tab fails the whole list, and readElements puts the tab's array index before the
    // error's path.
    readElements(readArray(e), [](Element item) { views.push_back(Codec<BrowserTabView>::read(item)); });
    return BrowserTabList(std::span<const BrowserTabView>(views));
  }
  // Each tab is written as a view with the BrowserTabView codec, giving the same keys and array
  // shape a std::vector<BrowserTab> would.
  static void write(Writer& w, const BrowserTabList& tabs) {
    w.beginArray();
    for (const BrowserTabView tab : tabs) Codec<BrowserTabView>::write(w, tab);
    w.endArray();
  }
};

template <>
struct Codec<BrowserGroup> : RecordCodec<BrowserGroup> {
  static constexpr auto fields =
      std::tuple{Field{"token", &BrowserGroup::token}, Field{"title", &BrowserGroup::title},
                 Field{"color", &BrowserGroup::color}, Field{"collapsed", &BrowserGroup::collapsed}};
};

template <>
struct Codec<BrowserWindowSnapshot> : RecordCodec<BrowserWindowSnapshot> {
  using S = BrowserWindowSnapshot;
  static constexpr auto fields = std::tuple{Field{"profileID", &S::profileID},
                                            Field{"token", &S::token},
                                            Field{"title", &S::title},
                                            Field{"frame", &S::frame},
                                            Field{"tabs", &S::tabs},
                                            Field{"groups", &S::groups},
                                            Field{"selectedIndex", &S::selectedIndex},
                                            Field{"preferredFocus", &S::preferredFocus},
                                            Field{"focusTimestamp", &S::focusTimestamp}};
};

template <>
struct Codec<BrowserWindowResult> : RecordCodec<BrowserWindowResult> {
  using R = BrowserWindowResult;
  static constexpr auto fields = std::tuple{Field{"token", &R::token}, Field{"ok", &R::ok}, Field{"reason", &R::reason},
                                            Field{"snapshot", &R::snapshot}};
};

template <>
struct Codec<BrowserMessage> : RecordCodec<BrowserMessage> {
  using M = BrowserMessage;
  // Any member declared std::optional is written only when it holds a value, and is read as absent
  // when missing or null.
  static constexpr auto fields = std::tuple{Field{"version", &M::version},
                                            Field{"type", &M::type},
                                            Field{"id", &M::id},
                                            Field{"profileID", &M::profileID},
                                            Field{"command", &M::command},
                                            Field{"windows", &M::windows},
                                            Field{"results", &M::results},
                                            Field{"error", &M::error},
                                            Field{"focusToken", &M::focusToken},
                                            Field{"bindingToken", &M::bindingToken},
                                            Field{"deadline", &M::deadline},
                                            Field{"animate", &M::animate},
                                            Field{"cancellationID", &M::cancellationID}};
};

}  // namespace kadrel::json
