#include "x11/Windows.hpp"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <limits>

#include "text/Text.hpp"
#include "x11/TextProperty.hpp"

namespace kadrel::desktop::x11 {
namespace {

// The requests for one window, sent together and answered together, so that
// reading N windows costs one round trip rather than N times ten.
struct Pending {
  xcb_window_t window;
  xcb_get_property_cookie_t type, pid, wmClass, role, netName, name, netState, wmState, extents;
  xcb_get_geometry_cookie_t geometry;
  xcb_translate_coordinates_cookie_t position;
};

FrameExtents extentsFrom(const std::vector<std::uint32_t>& values) {
  if (values.size() < 4) return {};
  return {values[0], values[1], values[2], values[3]};
}

std::string title(const xcb_get_property_reply_t* netName, const xcb_get_property_reply_t* name) {
  if (std::string text = bytes(netName); !text.empty()) return kadrel::text::validUtf8(text);
  if (name == nullptr || name->format != 8) return {};
  // WM_NAME is Latin-1 when typed STRING; UTF8_STRING (and anything else,
  // such as COMPOUND_TEXT, which is ASCII for the common texts) is read as
  // UTF-8 and repaired where it is not.
  return name->type == XCB_ATOM_STRING ? utf8FromLatin1(bytes(name)) : kadrel::text::validUtf8(bytes(name));
}

}  // namespace

std::vector<xcb_window_t> clientStacking(Connection& connection) {
  return cardinals(connection
                       .property(connection.requestProperty(
                           connection.root(), connection.ewmh()._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 65536))
                       .get());
}

std::vector<WindowInfo> readWindows(Connection& connection, RootPoint origin) {
  xcb_connection_t* c = connection.get();
  xcb_ewmh_connection_t& ewmh = connection.ewmh();
  const Atoms& atoms = connection.atoms();
  const xcb_window_t root = connection.root();

  std::vector<Pending> pending;
  for (xcb_window_t window : clientStacking(connection)) {
    const auto get = [&](xcb_atom_t property, xcb_atom_t type, std::uint32_t length = 1024) {
      return connection.requestProperty(window, property, type, length);
    };
    pending.push_back({window, get(ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 64),
                       get(ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 1), get(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
                       get(atoms.wmWindowRole, XCB_ATOM_ANY), get(ewmh._NET_WM_NAME, atoms.utf8String),
                       get(XCB_ATOM_WM_NAME, XCB_ATOM_ANY), get(ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 64),
                       get(atoms.wmState, atoms.wmState, 2), get(ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4),
                       xcb_get_geometry(c, window), xcb_translate_coordinates(c, window, root, 0, 0)});
  }

  std::vector<WindowInfo> windows;
  for (const Pending& p : pending) {
    const auto type = connection.property(p.type);
    const auto pid = connection.property(p.pid);
    const auto wmClass = connection.property(p.wmClass);
    const auto role = connection.property(p.role);
    const auto netName = connection.property(p.netName);
    const auto name = connection.property(p.name);
    const auto netState = connection.property(p.netState);
    const auto wmState = connection.property(p.wmState);
    const auto extents = connection.property(p.extents);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
    Reply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, p.position, nullptr));
    if (!geometry || !position) continue;  // closed meanwhile

    const std::vector<std::uint32_t> types = cardinals(type.get());
    if (std::any_of(types.begin(), types.end(), [&](std::uint32_t t) {
          return t == ewmh._NET_WM_WINDOW_TYPE_DOCK || t == ewmh._NET_WM_WINDOW_TYPE_DESKTOP;
        })) {
      continue;
    }

    WindowInfo info;
    info.id = p.window;
    const std::vector<std::uint32_t> pids = cardinals(pid.get());
    if (!pids.empty() && pids.front() <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      info.pid = static_cast<std::int32_t>(pids.front());
    }
    // WM_CLASS is "instance\0class\0".
    const std::string classes = bytes(wmClass.get());
    const std::string instance = classes.substr(0, classes.find('\0'));
    std::string className;
    if (const std::size_t split = classes.find('\0'); split != std::string::npos) {
      className = classes.substr(split + 1);
      className = className.substr(0, className.find('\0'));
    }
    info.bundleID = kadrel::text::validUtf8(className.empty() ? instance : className);
    info.appName = info.bundleID;
    // Some toolkits type the role UTF8_STRING; an empty role names nothing.
    if (std::string text = bytes(role.get()); !text.empty() && text.front() != '\0') {
      info.identifier = kadrel::text::validUtf8(text.substr(0, text.find('\0')));
    }
    info.title = title(netName.get(), name.get());
    info.frame =
        outerFrame({position->dst_x, position->dst_y, geometry->width, geometry->height, geometry->border_width},
                   extentsFrom(cardinals(extents.get())), origin);
    const std::vector<std::uint32_t> states = cardinals(netState.get());
    const std::vector<std::uint32_t> icccmState = cardinals(wmState.get());
    info.minimized = std::find(states.begin(), states.end(), ewmh._NET_WM_STATE_HIDDEN) != states.end() ||
                     (!icccmState.empty() && icccmState.front() == XCB_ICCCM_WM_STATE_ICONIC);
    info.stackingIndex = static_cast<std::int64_t>(windows.size());
    windows.push_back(std::move(info));
  }
  return windows;
}

FrameExtents frameExtents(Connection& connection, xcb_window_t window) {
  return extentsFrom(cardinals(
      connection
          .property(connection.requestProperty(window, connection.ewmh()._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4))
          .get()));
}

}  // namespace kadrel::desktop::x11
