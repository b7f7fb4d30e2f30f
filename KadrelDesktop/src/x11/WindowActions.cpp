/*
 * Turns the application's window actions into client messages to the root window for the window
 * manager. The actions are state removal with a move-resize, iconifying, moving to a desktop, and
 * activation with a raise. Every function only sends its messages and reads no replies.
 */
#include "x11/WindowActions.hpp"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <vector>

namespace kadrel::desktop::x11 {

MoveResizeSent requestMoveResize(Connection& connection, xcb_window_t window, const WindowRecord& record,
                                 const Rect& frame, RootPoint origin) {
  xcb_ewmh_connection_t& ewmh = connection.ewmh();
  const std::vector<std::uint32_t>& states = record.states;
  // Checks the states cached in `record`; nothing is asked of the server.
  const auto has = [&](xcb_atom_t state) { return std::find(states.begin(), states.end(), state) != states.end(); };
  const int screen = connection.screenNumber();
  bool removed = false;
  // One message removes both maximised states, whichever of them is set.
  if (has(ewmh._NET_WM_STATE_MAXIMIZED_VERT) || has(ewmh._NET_WM_STATE_MAXIMIZED_HORZ)) {
    removed = true;
    xcb_ewmh_request_change_wm_state(&ewmh, screen, window, XCB_EWMH_WM_STATE_REMOVE, ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                                     ewmh._NET_WM_STATE_MAXIMIZED_HORZ, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  }
  if (has(ewmh._NET_WM_STATE_FULLSCREEN)) {
    removed = true;
    xcb_ewmh_request_change_wm_state(&ewmh, screen, window, XCB_EWMH_WM_STATE_REMOVE, ewmh._NET_WM_STATE_FULLSCREEN,
                                     XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  }
  // Turns the wanted outer frame into a client request using the record's extents and border;
  // those same extents are returned, so the caller can tell later whether the manager changed
  // them.
  const MoveResizeRequest request = moveResizeRequest(frame, record.extents, record.client.border, origin);
  // All four of x, y, width and height are flagged, so the manager takes the whole rectangle.
  // Example: an x of -10 travels as 0xFFFFFFF6 and is read back as signed.
  const auto flags = static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(
      XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y | XCB_EWMH_MOVERESIZE_WINDOW_WIDTH |
      XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
  // The protocol carries signed positions in unsigned 32-bit fields.
  xcb_ewmh_request_moveresize_window(&ewmh, screen, window, XCB_GRAVITY_NORTH_WEST, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                     flags, static_cast<std::uint32_t>(request.x),
                                     static_cast<std::uint32_t>(request.y), static_cast<std::uint32_t>(request.width),
                                     static_cast<std::uint32_t>(request.height));
  return {removed, record.extents};
}

void requestMinimize(Connection& connection, xcb_window_t window) {
  // Zero-initialised, so the unused data words are 0.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = connection.atoms().wmChangeState;
  message.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
  // Sent to the root, not to the window, with the substructure masks, where ICCCM has managers
  // listen for WM_CHANGE_STATE; propagation is off.
  xcb_send_event(connection.get(), 0, connection.root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

void requestDesktop(Connection& connection, xcb_window_t window, std::uint32_t desktop) {
  xcb_ewmh_request_change_wm_desktop(&connection.ewmh(), connection.screenNumber(), window, desktop,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
}

void requestActivate(Connection& connection, xcb_window_t window) {
  // The request carries no timestamp and names no currently active window.
  xcb_ewmh_request_change_active_window(&connection.ewmh(), connection.screenNumber(), window,
                                        XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
  // Activating need not raise: icewm focuses the window where it lies. A
  // restack to the top makes every manager raise it.
  xcb_ewmh_request_restack_window(&connection.ewmh(), connection.screenNumber(), window, XCB_NONE,
                                  XCB_STACK_MODE_ABOVE);
}

}  // namespace kadrel::desktop::x11
