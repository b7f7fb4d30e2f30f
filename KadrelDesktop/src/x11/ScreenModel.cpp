/*
 * Keeps a model of the X11 screen: the window manager's client lists on the root, the work area
 * and current desktop, the RandR monitors and screen size, and a record per listed window. note
 * only marks what an event makes stale, with staleRoot_ bits for the root and stale_ bits per
 * watched window; refresh then reads just those parts and returns Changes telling what the caller
 * must redo. The constructor selects the events and does the first refresh; after that every event
 * of the connection goes to note, and refresh follows a batch.
 */
#include "x11/ScreenModel.hpp"

#include <xcb/randr.h>

#include <algorithm>
#include <utility>

#include "x11/Monitors.hpp"

namespace kadrel::desktop::x11 {
namespace {

// For each client window: map, unmap, configure, reparent, gravity and destroy notices, and
// property changes.
constexpr std::uint32_t kClientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

bool contains(const std::vector<xcb_window_t>& windows, xcb_window_t window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

}  // namespace

// Merges a later refresh's changes into this one: a flag set by either stays set, onlyRenamed
// holds only if it held for both, and renamed windows are joined without duplicates.
void ScreenModel::Changes::add(const Changes& later) {
  displays = displays || later.displays;
  windows = windows || later.windows;
  onlyRenamed = onlyRenamed && later.onlyRenamed;
  for (xcb_window_t window : later.renamed) {
    if (!contains(renamed, window)) renamed.push_back(window);
  }
}

ScreenModel::ScreenModel(Connection& connection, bool monitors)
    : connection_(connection),
      monitors_(monitors),
      screenWidth_(connection.screen().width_in_pixels),
      screenHeight_(connection.screen().height_in_pixels),
      stackingOrder_(connection) {
  xcb_connection_t* c = connection.get();
  // Root configure notices give the screen size, substructure notices the changes of the root's
  // children, property notices the client lists and the work area.
  const std::uint32_t rootEvents =
      XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, connection.root(), XCB_CW_EVENT_MASK, &rootEvents);
  if (monitors_) {
    // RandR events are numbered from the extension's first event, which note needs to tell them
    // apart.
    randrBase_ = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
    xcb_randr_select_input(c, connection.root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
  }
  refresh();
}

void ScreenModel::note(const xcb_generic_event_t& event) {
  const xcb_window_t root = connection_.root();
  const std::uint8_t type = event.response_type & 0x7F;  // the top bit marks events sent by clients
  // RandR changes only mark the monitors stale; they are not passed to the stacking order.
  if (monitors_ && (type == randrBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrBase_ + XCB_RANDR_NOTIFY)) {
    staleRoot_ |= kMonitors;
    return;
  }
  // Every other event goes to the stacking order first, whether or not anything below keeps it.
  stackingOrder_.note(event);
  // Marks parts of a window stale only if it is watched; parts 0 means the event touches nothing
  // kept.
  const auto staleWindow = [&](xcb_window_t window, unsigned parts) {
    if (parts != 0 && watched_.contains(window)) stale_[window] |= parts;
  };
  switch (type) {
    case XCB_PROPERTY_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      // partOf gives the record parts the changed property belongs to.
      if (e.window != root) return staleWindow(e.window, partOf(connection_, e.atom));
      const xcb_ewmh_connection_t& ewmh = connection_.ewmh();
      if (e.atom == ewmh._NET_CLIENT_LIST || e.atom == ewmh._NET_CLIENT_LIST_STACKING) staleRoot_ |= kLists;
      if (e.atom == ewmh._NET_WORKAREA || e.atom == ewmh._NET_CURRENT_DESKTOP) staleRoot_ |= kWorkArea;
      return;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (e.window != root) return staleWindow(e.window, kGeometryPart);
      // The screen itself changed (also when monitors are redefined).
      screenWidth_ = e.width;
      screenHeight_ = e.height;
      staleRoot_ |= kMonitors;
      return;
    }
    case XCB_MAP_NOTIFY:
      return staleWindow(reinterpret_cast<const xcb_map_notify_event_t&>(event).window, kGeometryPart | kStatePart);
    case XCB_UNMAP_NOTIFY:
      return staleWindow(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window, kGeometryPart | kStatePart);
    case XCB_REPARENT_NOTIFY:
      return staleWindow(reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window, kGeometryPart);
    case XCB_GRAVITY_NOTIFY:
      return staleWindow(reinterpret_cast<const xcb_gravity_notify_event_t&>(event).window, kGeometryPart);
    case XCB_DESTROY_NOTIFY: {
      // Ids are reused: a window listed later with this id is a new one.
      const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
      if (watched_.contains(window)) {
        forget(window);
        // forgotten_ makes the next refresh report the windows changed, even when the lists read
        // back the same.
        forgotten_ = true;
        staleRoot_ |= kLists;
      }
      return;
    }
    default: return;  // errors about windows that have gone, and events nothing here keeps
  }
}

// Snapshots the order, origin and desktop, reads the stale root parts, rebuilds the order, rereads
// the stale windows and recomputes the layout, then compares each against the snapshot to build
// the Changes.
ScreenModel::Changes ScreenModel::refresh() {
  Changes changes;
  const std::vector<xcb_window_t> orderedBefore = ordered_;
  const RootPoint originBefore = layout_.origin;
  // Taken before readRoot, which clears staleRoot_.
  const bool listsStale = (staleRoot_ & kLists) != 0;
  const std::size_t desktopBefore = currentDesktop_;
  if (staleRoot_ != 0) readRoot();
  if (listsStale || stackingOrder_.stale()) {
    // Both lists should hold the same windows, but xfwm4 publishes the
    // stacking list only once it restacks something: the managed windows are
    // those either list holds, in the server's order where it is known.
    std::vector<xcb_window_t> managed = stacking_;
    const std::unordered_set<xcb_window_t> stacked(stacking_.begin(), stacking_.end());
    for (xcb_window_t window : clients_) {
      if (!stacked.contains(window)) managed.push_back(window);
    }
    // Without an order from the stacking order, the merged list is used as it stands.
    ordered_ = stackingOrder_.order(managed).value_or(std::move(managed));
  }

  if (!stale_.empty()) {
    // Records from before the reread, for the stale windows that had one.
    std::unordered_map<xcb_window_t, WindowRecord> before;
    for (const auto& [window, parts] : stale_) {
      if (const auto record = records_.find(window); record != records_.end()) before.emplace(*record);
    }
    // stale_ is taken out and emptied, so the next refresh starts with no stale windows.
    const std::unordered_map<xcb_window_t, unsigned> stale = std::exchange(stale_, {});
    // Windows that readWindowParts returns stop being watched.
    for (xcb_window_t window : readWindowParts(connection_, stale, records_)) watched_.erase(window);
    for (const auto& [window, parts] : stale) {
      const auto now = records_.find(window);
      const auto old = before.find(window);
      if (now == records_.end() || old == before.end()) {
        // Opened or closed: the windows listed change.
        changes.windows = true;
        changes.onlyRenamed = false;
        continue;
      }
      if (now->second == old->second) continue;
      // Extent changes are listed even for windows that are not arranged.
      if (now->second.extents != old->second.extents) changes.newExtents.push_back(window);
      // A dock's record matters for its strut only, which the layout shows.
      if (!now->second.arranged && !old->second.arranged) continue;
      changes.windows = true;
      // The old record with only the title replaced: if it equals the new one, the title alone
      // changed.
      WindowRecord retitled = old->second;
      retitled.title = now->second.title;
      if (retitled == now->second) {
        changes.renamed.push_back(window);
      } else {
        changes.onlyRenamed = false;
      }
    }
  }

  DisplayLayout layout = computeLayout();
  if (layout != layout_) {
    changes.displays = true;
    layout_ = std::move(layout);
  }
  // Another desktop shown changes which windows count as minimised.
  if (std::exchange(forgotten_, false) || ordered_ != orderedBefore || layout_.origin != originBefore ||
      currentDesktop_ != desktopBefore) {
    changes.windows = true;
    changes.onlyRenamed = false;
  }
  return changes;
}

void ScreenModel::readRoot() {
  // Taken and cleared at once; bits set by events noted later stay for the next read.
  const unsigned parts = std::exchange(staleRoot_, 0);
  const xcb_ewmh_connection_t& ewmh = connection_.ewmh();
  const xcb_window_t root = connection_.root();
  // Every property request goes out before any reply is awaited, so they share one round trip; the
  // monitors are read in between.
  xcb_get_property_cookie_t clients{}, stacking{}, workArea{}, desktop{};
  if (parts & kLists) {
    // 65536 is the length limit in 32-bit units.
    clients = connection_.requestProperty(root, ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 65536);
    stacking = connection_.requestProperty(root, ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 65536);
  }
  if (parts & kWorkArea) {
    workArea = connection_.requestProperty(root, ewmh._NET_WORKAREA, XCB_ATOM_CARDINAL, 65536);
    desktop = connection_.requestProperty(root, ewmh._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
  }
  if ((parts & kMonitors) && monitors_) monitorRecords_ = readMonitors(connection_);
  if (parts & kWorkArea) {
    workAreas_ = cardinals(connection_.property(workArea).get());
    const std::vector<std::uint32_t> current = cardinals(connection_.property(desktop).get());
    // No current desktop reads as desktop 0.
    currentDesktop_ = current.empty() ? 0 : current.front();
  }
  if (parts & kLists) {
    clients_ = cardinals(connection_.property(clients).get());
    stacking_ = cardinals(connection_.property(stacking).get());
    std::vector<xcb_window_t> listed = clients_;
    listed.insert(listed.end(), stacking_.begin(), stacking_.end());
    // Both lists are tracked together; a window in both counts once.
    track(listed);
  }
}

// Makes watched_ the set of listed windows: unwatches those no longer listed and watches new ones,
// marking every part of a new window stale so the next read fetches its whole record.
void ScreenModel::track(const std::vector<xcb_window_t>& listed) {
  const std::unordered_set<xcb_window_t> now(listed.begin(), listed.end());
  std::vector<xcb_window_t> gone;
  for (xcb_window_t window : watched_) {
    if (!now.contains(window)) gone.push_back(window);
  }
  for (xcb_window_t window : gone) {
    // A withdrawn window may live on; its events are no longer ours.
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, &none);
    forget(window);
  }
  for (xcb_window_t window : now) {
    // Selecting before reading: a change made after the read is announced.
    // Selecting on a window that has just closed only yields an error event.
    if (watched_.insert(window).second) {
      xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, &kClientEvents);
      stale_[window] = kAllParts;
    }
  }
}

// Drops a window from every per-window store and from the stacking order.
void ScreenModel::forget(xcb_window_t window) {
  stackingOrder_.forget(window);
  watched_.erase(window);
  records_.erase(window);
  stale_.erase(window);
}

// Collects the struts and the current desktop's work area and lays out the monitors with them.
DisplayLayout ScreenModel::computeLayout() const {
  // Struts of every managed window: docks and panels are managed too.
  std::vector<Strut> struts;
  for (xcb_window_t window : clients_) {
    const WindowRecord* record = find(window);
    if (record == nullptr) continue;
    // The 12 values of _NET_WM_STRUT_PARTIAL are used when present, else the four of
    // _NET_WM_STRUT, widened with the screen size.
    if (record->strutPartial.size() >= 12) {
      Strut strut;
      std::copy_n(record->strutPartial.begin(), 12, strut.values.begin());
      struts.push_back(strut);
    } else if (const auto& plain = record->strut; plain.size() >= 4) {
      struts.push_back(Strut::fromStrut(plain[0], plain[1], plain[2], plain[3], screenWidth_, screenHeight_));
    }
  }
  std::optional<Rect> workArea;
  // _NET_WORKAREA holds four cardinals per desktop: desktop 2 needs at least 12 and uses values 8
  // to 11. Too few gives no work area.
  if (workAreas_.size() >= 4 * (currentDesktop_ + 1)) {
    const std::uint32_t* area = &workAreas_[4 * currentDesktop_];
    workArea = Rect{static_cast<double>(area[0]), static_cast<double>(area[1]), static_cast<double>(area[2]),
                    static_cast<double>(area[3])};
  }
  return layoutDisplays(monitorRecords_, screenWidth_, screenHeight_, struts, workArea);
}

// Arranged windows with records, in the order of ordered_; each gets its index among the windows
// returned.
std::vector<WindowInfo> ScreenModel::windows() const {
  std::vector<WindowInfo> windows;
  windows.reserve(ordered_.size());
  for (xcb_window_t window : ordered_) {
    const WindowRecord* record = find(window);
    if (record == nullptr || !record->arranged) continue;
    windows.push_back(windowInfo(window, *record, layout_.origin, static_cast<std::int64_t>(windows.size()),
                                 static_cast<std::uint32_t>(currentDesktop_)));
  }
  return windows;
}

// nullptr when the window has no record.
const WindowRecord* ScreenModel::find(xcb_window_t window) const {
  const auto record = records_.find(window);
  return record == records_.end() ? nullptr : &record->second;
}

}  // namespace kadrel::desktop::x11
