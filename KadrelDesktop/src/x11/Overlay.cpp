#include "x11/Overlay.hpp"

#include <cairo-xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace kadrel::desktop::x11 {
namespace {

constexpr std::uint32_t kEvents =
    XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_FOCUS_CHANGE;
// WM_CLASS: instance and class, each ending in a zero byte.
constexpr std::string_view kClass{"kadrel-strip\0Kadrel\0", 20};
constexpr std::string_view kTitle = "Kadrel scenes";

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

double seconds(xcb_timestamp_t time) { return time / 1000.0; }

}  // namespace

X11Overlay::X11Overlay(Connection& connection, std::function<RootPoint()> origin)
    : connection_(connection), origin_(std::move(origin)), symbols_(xcb_key_symbols_alloc(connection.get())) {}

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
  const std::uint32_t values[] = {screen.black_pixel, 1, kEvents};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window_, screen.root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(kClass.size()), kClass.data());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, connection_.ewmh()._NET_WM_NAME,
                      connection_.atoms().utf8String, 8, static_cast<std::uint32_t>(kTitle.size()), kTitle.data());
  surface_ = cairo_xcb_surface_create(connection, window_, visualOf(screen), 1, 1);
}

void X11Overlay::show(const Rect& area) {
  if (window_ == XCB_NONE) create();
  xcb_connection_t* connection = connection_.get();
  const RootPoint origin = origin_();
  width_ = std::max(1, static_cast<int>(std::lround(area.width)));
  height_ = std::max(1, static_cast<int>(std::lround(area.height)));
  const std::uint32_t geometry[] = {
      static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(area.x) + origin.x)),
      static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(area.y) + origin.y)),
      static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_), XCB_STACK_MODE_ABOVE};
  xcb_configure_window(connection, window_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT |
                           XCB_CONFIG_WINDOW_STACK_MODE,
                       geometry);
  cairo_xcb_surface_set_size(surface_, width_, height_);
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
  connection_.throwIfBroken();
}

void X11Overlay::hide() {
  if (!shown_) return;
  shown_ = false;
  xcb_connection_t* connection = connection_.get();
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
  events_.clear();
  xcb_flush(connection);
  connection_.throwIfBroken();
}

void X11Overlay::paint(const std::function<void(cairo_t*)>& paint) {
  if (!shown_) return;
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
  cairo_surface_flush(surface_);
  xcb_flush(connection_.get());
  connection_.throwIfBroken();
}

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
  const auto type = event.response_type & ~0x80;
  if (type == XCB_MAPPING_NOTIFY) {
    auto mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
    xcb_refresh_keyboard_mapping(symbols_, &mapping);
    return;
  }
  if (!shown_) return;
  switch (type) {
    case XCB_KEY_PRESS: {
      const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
      if (press.event != window_) return;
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

void X11Overlay::deliver() {
  while (!events_.empty()) {
    const OverlayEvent event = events_.front();
    events_.pop_front();
    if (handler_) handler_(event);
  }
}

}  // namespace kadrel::desktop::x11
