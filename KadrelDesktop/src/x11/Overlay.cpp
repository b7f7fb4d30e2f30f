/*
 * Implements the X11 overlay window. create makes it lazily on the first show, and show, hide and
 * paint place, map, focus and draw it. Events reach the object through note, which turns keys,
 * wheel buttons, exposure, focus loss and XInput 2 motion and swipes on the window into
 * OverlayEvents queued in events_. deliver later hands that queue to the handler set by onEvent.
 * Smooth scrolling goes through scrolling_, which describe fills for each device the first time
 * its motion arrives, and keyboard mapping changes keep symbols_ current even while hidden.
 */
#include "x11/Overlay.hpp"

#include <cairo-xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace kadrel::desktop::x11 {
namespace {

// Key presses, buttons, exposure and focus changes on the window; the XInput 2 events are selected
// separately in selectInput.
constexpr std::uint32_t kEvents =
    XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_FOCUS_CHANGE;
// WM_CLASS: instance and class, each ending in a zero byte.
constexpr std::string_view kClass{"kadrel-strip\0Kadrel\0", 20};
constexpr std::string_view kTitle = "Kadrel scenes";

// Finds the visual type of the screen's root visual, which Cairo needs to draw on the window;
// nullptr if no depth lists it.
xcb_visualtype_t* visualOf(const xcb_screen_t& screen) {
  for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem > 0;
       xcb_depth_next(&depth)) {
    for (xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0;
         xcb_visualtype_next(&visual)) {
      if (visual.data->visual_id == screen.root_visual) return visual.data;
    }
  }
  return nullptr;
}

// Server timestamps count milliseconds: 1500 gives 1.5 seconds.
double seconds(xcb_timestamp_t time) { return time / 1000.0; }

// 16.16 fixed point: 98304 gives 1.5.
double fixed(xcb_input_fp1616_t value) { return value / 65536.0; }
// 32.32 fixed point: integral 2 with frac 2147483648 gives 2.5.
double fixed(xcb_input_fp3232_t value) { return value.integral + value.frac / 4294967296.0; }

// XInput 2 event types, and the bits that select them.
constexpr std::uint16_t kMotion = XCB_INPUT_MOTION;
constexpr std::uint16_t kSwipeBegin = XCB_INPUT_GESTURE_SWIPE_BEGIN;
constexpr std::uint16_t kSwipeUpdate = XCB_INPUT_GESTURE_SWIPE_UPDATE;
constexpr std::uint16_t kSwipeEnd = XCB_INPUT_GESTURE_SWIPE_END;

}  // namespace

// symbols_ is allocated here and freed in the destructor; no window exists until the first show.
X11Overlay::X11Overlay(Connection& connection, std::function<RootPoint()> origin)
    : connection_(connection), origin_(std::move(origin)), symbols_(xcb_key_symbols_alloc(connection.get())) {}

// The surface goes before the window it draws on; the flush sends the destroy request at once
// instead of leaving it queued.
X11Overlay::~X11Overlay() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  if (window_ != XCB_NONE) {
    xcb_destroy_window(connection_.get(), window_);
    xcb_flush(connection_.get());
  }
  xcb_key_symbols_free(symbols_);
}

void X11Overlay::create() {
  xcb_connection_t* connection = connection_.get();
  const xcb_screen_t& screen = connection_.screen();
  window_ = xcb_generate_id(connection);
  // Values in the order X requires, the ascending order of their CW bits: background pixel,
  // override-redirect on, event mask.
  const std::uint32_t values[] = {screen.black_pixel, 1, kEvents};
  // A 1x1 window at the root's corner; show gives it its real place and size.
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window_, screen.root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(kClass.size()), kClass.data());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, connection_.ewmh()._NET_WM_NAME,
                      connection_.atoms().utf8String, 8, static_cast<std::uint32_t>(kTitle.size()), kTitle.data());
  // Sized 1x1 like the window; show resizes it together with the window.
  surface_ = cairo_xcb_surface_create(connection, window_, visualOf(screen), 1, 1);
  selectInput();
}

void X11Overlay::selectInput() {
  xcb_connection_t* connection = connection_.get();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
  // Without XInput, inputOpcode_ stays 0 and note passes no generic event to noteInput.
  if (extension == nullptr || !extension->present) return;
  // Asking for 2.4 returns the server's version up to that; below 2 nothing is selected.
  Reply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 4), nullptr));
  if (!version || version->major_version < 2) return;
  inputOpcode_ = extension->major_opcode;
  // An event mask header followed by its mask words, the layout XISelectEvents reads; the header's
  // length counts the words that follow.
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits[2];
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 2}, {1U << kMotion, 0}};
  // Swipe gestures exist from 2.4 on; the end event's bit lies past 31, so it goes in the second
  // word.
  if (version->minor_version >= 4) {
    mask.bits[0] |= 1U << kSwipeBegin | 1U << kSwipeUpdate;
    mask.bits[1] |= 1U << (kSwipeEnd - 32);
  }
  // A server that turns the gestures down still gets asked for scrolling.
  if (Reply<xcb_generic_error_t> refused(
          xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, window_, 1, &mask.head)));
      refused) {
    // One mask word, with motion only.
    mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, {1U << kMotion, 0}};
    xcb_input_xi_select_events(connection, window_, 1, &mask.head);
  }
}

// Queries the device, collects its scroll classes as axes (valuator number, whether horizontal,
// increment per scroll step), reads its natural-scrolling property and hands both to scrolling_. A
// failed query leaves the axis list empty, and the device is still described.
void X11Overlay::describe(std::uint16_t source) {
  xcb_connection_t* connection = connection_.get();
  std::vector<ScrollValuators::Axis> axes;
  Reply<xcb_input_xi_query_device_reply_t> devices(
      xcb_input_xi_query_device_reply(connection, xcb_input_xi_query_device(connection, source), nullptr));
  if (devices) {
    for (auto info = xcb_input_xi_query_device_infos_iterator(devices.get()); info.rem > 0;
         xcb_input_xi_device_info_next(&info)) {
      for (auto device = xcb_input_xi_device_info_classes_iterator(info.data); device.rem > 0;
           xcb_input_device_class_next(&device)) {
        if (device.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL) continue;
        // A class of scroll type has the scroll class layout, so the cast reads its fields.
        const auto* scroll = reinterpret_cast<const xcb_input_scroll_class_t*>(device.data);
        axes.push_back(
            {scroll->number, scroll->scroll_type == XCB_INPUT_SCROLL_TYPE_HORIZONTAL, fixed(scroll->increment)});
      }
    }
  }
  // libinput's setting; other drivers scroll as the wheel does.
  constexpr std::string_view natural = "libinput Natural Scrolling Enabled";
  // only_if_exists is 1, so the atom is XCB_NONE when no driver has created the property, and the
  // setting then counts as off.
  Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(natural.size()), natural.data()), nullptr));
  bool naturally = false;
  if (atom && atom->atom != XCB_NONE) {
    // Offset 0 and a length of one 32-bit unit: enough for the first 8-bit item, whose nonzero
    // value means enabled.
    Reply<xcb_input_xi_get_property_reply_t> property(xcb_input_xi_get_property_reply(
        connection, xcb_input_xi_get_property(connection, source, 0, atom->atom, XCB_ATOM_ANY, 0, 1), nullptr));
    naturally = property && property->format == 8 && property->num_items > 0 &&
                *static_cast<const std::uint8_t*>(xcb_input_xi_get_property_items(property.get())) != 0;
  }
  scrolling_.describe(source, std::move(axes), naturally);
}

// Takes XInput 2 generic events already known to come from XInput; only those on the overlay
// window are used.
void X11Overlay::noteInput(const xcb_generic_event_t& event) {
  const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
  switch (generic.event_type) {
    case kMotion: {
      const auto& motion = reinterpret_cast<const xcb_input_motion_event_t&>(event);
      if (motion.event != window_) return;
      // The device is described once, on its first motion, before its values are read.
      if (!scrolling_.knows(motion.sourceid)) describe(motion.sourceid);
      // The motion event shares the button event's layout, so the button accessors read its
      // valuator mask and values.
      const std::uint32_t* mask = xcb_input_button_press_valuator_mask(&motion);
      const xcb_input_fp3232_t* values = xcb_input_button_press_axisvalues(&motion);
      std::vector<std::pair<std::uint16_t, double>> read;
      // Each set bit n of the mask means valuator n has a value, and values come in bit order, so
      // a bit's value sits at the count read so far: mask word 0b1010 gives valuator 1 from
      // values[0] and valuator 3 from values[1].
      for (int word = 0; word < motion.valuators_len; ++word) {
        for (int bit = 0; bit < 32; ++bit) {
          if ((mask[word] & (1U << bit)) != 0)
            read.emplace_back(static_cast<std::uint16_t>(word * 32 + bit), fixed(values[read.size()]));
        }
      }
      // scrolling_ decides whether these valuator values make a scroll event.
      if (std::optional<OverlayEvent> scroll = scrolling_.motion(motion.sourceid, read, seconds(motion.time)))
        events_.push_back(*scroll);
      return;
    }
    case kSwipeBegin:
    case kSwipeUpdate:
    case kSwipeEnd: {
      // The three swipe events share the fields used here, so all are read through the begin
      // layout.
      const auto& swipe = reinterpret_cast<const xcb_input_gesture_swipe_begin_event_t&>(event);
      if (swipe.event != window_) return;
      // A swipe's deltas are the fingers' own movement.
      if (generic.event_type == kSwipeEnd) {
        events_.push_back({.kind = OverlayEvent::scrollEnd, .time = seconds(swipe.time)});
      } else {
        // Begin and update both report their deltas as a scroll step.
        events_.push_back({.kind = OverlayEvent::scroll,
                           .dx = fixed(swipe.delta_x),
                           .dy = fixed(swipe.delta_y),
                           .inverted = true,
                           .time = seconds(swipe.time)});
      }
      return;
    }
    default: return;
  }
}

// Creates the window on first use, places it at area shifted by the root origin, raises it, maps
// it if hidden and gives it the focus; it may be called again while shown to move or resize it.
void X11Overlay::show(const Rect& area) {
  if (window_ == XCB_NONE) create();
  xcb_connection_t* connection = connection_.get();
  const RootPoint origin = origin_();
  // Sizes are rounded and kept at least 1, since X refuses zero-sized windows: a width of 0.3
  // gives 1.
  width_ = std::max(1, static_cast<int>(std::lround(area.width)));
  height_ = std::max(1, static_cast<int>(std::lround(area.height)));
  // area is relative to the global origin; adding origin_ gives root coordinates, which may be
  // negative and go to the server as their 32-bit pattern. An x of 10.4 with an origin x of -1920
  // gives -1910.
  const std::uint32_t geometry[] = {
      static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(area.x) + origin.x)),
      static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(area.y) + origin.y)),
      static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_), XCB_STACK_MODE_ABOVE};
  xcb_configure_window(connection, window_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT |
                           XCB_CONFIG_WINDOW_STACK_MODE,
                       geometry);
  // The Cairo surface is told the new size, since it does not follow the window by itself.
  cairo_xcb_surface_set_size(surface_, width_, height_);
  // The focus holder is remembered only when going from hidden to shown, so showing again while
  // shown keeps the window that had the focus before the overlay.
  if (!shown_) {
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    focusBefore_ = focus ? focus->focus : XCB_NONE;
    xcb_map_window(connection, window_);
    shown_ = true;
  }
  // An override-redirect window is viewable once mapped, so the focus can
  // follow in the same batch.
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
  xcb_flush(connection);
  // A broken connection surfaces as an exception after the flush.
  connection_.throwIfBroken();
}

void X11Overlay::hide() {
  // Does nothing when already hidden.
  if (!shown_) return;
  shown_ = false;
  xcb_connection_t* connection = connection_.get();
  // The focus is read before unmapping, while it can still be on the overlay; if it has moved
  // elsewhere meanwhile, it is left there.
  Reply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_unmap_window(connection, window_);
  if (focus && focus->focus == window_) {
    // Back to where it was; a window closed since gives an error that is
    // ignored, and the focus goes to the pointer's window as it would.
    const bool before = focusBefore_ != XCB_NONE && focusBefore_ != XCB_INPUT_FOCUS_POINTER_ROOT;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT,
                        before ? focusBefore_ : static_cast<xcb_window_t>(XCB_INPUT_FOCUS_POINTER_ROOT),
                        XCB_CURRENT_TIME);
  }
  // Events queued while shown are dropped, so none reach the handler after hiding.
  events_.clear();
  xcb_flush(connection);
  connection_.throwIfBroken();
}

void X11Overlay::paint(const std::function<void(cairo_t*)>& paint) {
  // Does nothing while hidden.
  if (!shown_) return;
  // Colour-only content gives a frame without alpha; the SOURCE operator below replaces the
  // window's pixels instead of blending over them.
  cairo_surface_t* frame = cairo_surface_create_similar(surface_, CAIRO_CONTENT_COLOR, width_, height_);
  cairo_t* context = cairo_create(frame);
  paint(context);
  cairo_destroy(context);
  cairo_t* window = cairo_create(surface_);
  cairo_set_source_surface(window, frame, 0, 0);
  cairo_set_operator(window, CAIRO_OPERATOR_SOURCE);
  cairo_paint(window);
  cairo_destroy(window);
  cairo_surface_destroy(frame);
  // Cairo's pending drawing goes to the connection before xcb_flush sends it.
  cairo_surface_flush(surface_);
  xcb_flush(connection_.get());
  connection_.throwIfBroken();
}

// The pointer in global coordinates, or nothing if it is on another screen or the query fails; a
// broken connection throws before either.
std::optional<ScreenPoint> X11Overlay::pointer() {
  xcb_connection_t* connection = connection_.get();
  Reply<xcb_query_pointer_reply_t> reply(
      xcb_query_pointer_reply(connection, xcb_query_pointer(connection, connection_.root()), nullptr));
  connection_.throwIfBroken();
  if (!reply || !reply->same_screen) return std::nullopt;
  const RootPoint origin = origin_();
  return ScreenPoint{static_cast<double>(reply->root_x - origin.x), static_cast<double>(reply->root_y - origin.y)};
}

void X11Overlay::onEvent(std::function<void(const OverlayEvent&)> handle) { handler_ = std::move(handle); }

void X11Overlay::note(const xcb_generic_event_t& event) {
  // The response type without the bit that marks events sent by clients.
  const auto type = event.response_type & ~0x80;
  // Mapping changes are taken even while hidden, so keysyms are right when the overlay next shows.
  if (type == XCB_MAPPING_NOTIFY) {
    auto mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
    xcb_refresh_keyboard_mapping(symbols_, &mapping);
    return;
  }
  if (!shown_) return;
  // inputOpcode_ 0 means XInput 2 was not selected, so no generic event is taken as its.
  if (type == XCB_GE_GENERIC && inputOpcode_ != 0 &&
      reinterpret_cast<const xcb_ge_generic_event_t&>(event).extension == inputOpcode_)
    return noteInput(event);
  switch (type) {
    case XCB_KEY_PRESS: {
      const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
      if (press.event != window_) return;
      // Column 0 gives the keysym without modifiers; keycodes with no symbol are dropped.
      const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols_, press.detail, 0);
      if (keysym != XCB_NO_SYMBOL)
        events_.push_back({.kind = OverlayEvent::key, .keysym = keysym, .time = seconds(press.time)});
      return;
    }
    case XCB_BUTTON_PRESS: {
      const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
      if (press.event != window_) return;
      OverlayEvent reported{.kind = OverlayEvent::wheel,
                            .x = double(press.event_x),
                            .y = double(press.event_y),
                            .time = seconds(press.time)};
      // Button 1 is a click, 4 and 5 a wheel step up and down, 6 and 7 left and right; other
      // buttons are ignored. Wheel steps carry the pointer position as clicks do.
      switch (press.detail) {
        case 1: reported.kind = OverlayEvent::click; break;
        case 4: reported.dy = -1; break;
        case 5: reported.dy = 1; break;
        case 6: reported.dx = -1; break;
        case 7: reported.dx = 1; break;
        default: return;
      }
      events_.push_back(reported);
      return;
    }
    case XCB_EXPOSE: {
      const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
      // count is the number of expose events still to follow; waiting for 0 gives one exposed
      // event per series.
      if (expose.window == window_ && expose.count == 0) events_.push_back({.kind = OverlayEvent::exposed});
      return;
    }
    case XCB_FOCUS_OUT: {
      const auto& focus = reinterpret_cast<const xcb_focus_out_event_t&>(event);
      // A grab starting (a shortcut pressed) moves no focus for good; nor
      // does the focus moving within the window.
      if (focus.event != window_ || focus.mode == XCB_NOTIFY_MODE_GRAB || focus.mode == XCB_NOTIFY_MODE_UNGRAB ||
          focus.detail == XCB_NOTIFY_DETAIL_INFERIOR || focus.detail == XCB_NOTIFY_DETAIL_POINTER)
        return;
      events_.push_back({.kind = OverlayEvent::focusLost});
      return;
    }
    default: return;
  }
}

// Each event is copied and popped before the handler runs, so a handler that notes more events or
// hides (clearing the queue) leaves the loop consistent; events it adds are delivered in this same
// call.
void X11Overlay::deliver() {
  while (!events_.empty()) {
    const OverlayEvent event = events_.front();
    events_.pop_front();
    if (handler_) handler_(event);
  }
}

}  // namespace kadrel::desktop::x11
