/*
 * Reads chosen properties of many windows at once and turns them into records and WindowInfo.
 * Callers mark each window's stale parts as bit masks, and partOf maps a changed property to its
 * bit. readWindowParts sends every window's requests through request, then collects all replies
 * through receive, so a batch costs one round trip. A window whose property, geometry or position
 * reply fails is dropped from `records` and returned as closed. windowInfo derives the public
 * description from a record, the root origin and the current desktop.
 */
#include "x11/Windows.hpp"

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <limits>

#include "text/Text.hpp"
#include "x11/ApplicationIdentity.hpp"
#include "x11/TextProperty.hpp"

namespace kadrel::desktop::x11 {
namespace {

// The requests for one window's stale parts, sent together with every other
// window's and answered together, so a batch costs one round trip.
struct Pending {
  xcb_window_t window = XCB_NONE;
  // A bit mask of the k…Part values requested; the cookies of parts not requested stay zero and
  // are never read.
  unsigned parts = 0;
  xcb_get_property_cookie_t type{}, pid{}, wmClass{}, role{}, netName{}, name{}, netState{}, wmState{}, extents{},
      strutPartial{}, strut{}, desktop{};
  xcb_res_query_client_ids_cookie_t client{};  // the X client's pid, for windows that do not state one
  // Set only when X-Resource is present, so receive reads the client-id reply only when it was
  // asked for.
  bool askedClient = false;
  xcb_get_geometry_cookie_t geometry{};
  xcb_translate_coordinates_cookie_t position{};
};

Pending request(Connection& connection, xcb_window_t window, unsigned parts) {
  xcb_connection_t* c = connection.get();
  xcb_ewmh_connection_t& ewmh = connection.ewmh();
  const Atoms& atoms = connection.atoms();
  // Each property is asked with a length of 1024 unless its part passes its own.
  const auto get = [&](xcb_atom_t property, xcb_atom_t type, std::uint32_t length = 1024) {
    return connection.requestProperty(window, property, type, length);
  };
  Pending p{window, parts};
  if (parts & kTypePart) p.type = get(ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 64);
  if (parts & kPidPart) {
    p.pid = get(ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 1);
    // Toolkits such as Xt set no _NET_WM_PID; the server knows the pid of
    // a local client. xcb keeps the extension's answer after the first ask.
    const xcb_query_extension_reply_t* resources = xcb_get_extension_data(c, &xcb_res_id);
    if (resources != nullptr && resources->present) {
      // Asks for the local pid of the client that owns `window`.
      const xcb_res_client_id_spec_t asked{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      p.client = xcb_res_query_client_ids(c, 1, &asked);
      p.askedClient = true;
    }
  }
  if (parts & kClassPart) p.wmClass = get(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  if (parts & kRolePart) p.role = get(atoms.wmWindowRole, XCB_ATOM_ANY);
  if (parts & kTitlePart) {
    p.netName = get(ewmh._NET_WM_NAME, atoms.utf8String);
    // Both titles are requested, and title() prefers _NET_WM_NAME.
    p.name = get(XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
  }
  if (parts & kStatePart) {
    p.netState = get(ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 64);
    p.wmState = get(atoms.wmState, atoms.wmState, 2);
  }
  if (parts & kExtentsPart) p.extents = get(ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4);
  if (parts & kGeometryPart) {
    p.geometry = xcb_get_geometry(c, window);
    // The window's origin translated into root coordinates, since the geometry reply gives a
    // position relative to the parent.
    p.position = xcb_translate_coordinates(c, window, connection.root(), 0, 0);
  }
  if (parts & kStrutPart) {
    p.strutPartial = get(ewmh._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 12);
    p.strut = get(ewmh._NET_WM_STRUT, XCB_ATOM_CARDINAL, 4);
  }
  if (parts & kDesktopPart) p.desktop = get(ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 1);
  return p;
}

// The pid in an X-Resource answer about one window's client, if it has one.
std::vector<std::uint32_t> clientPid(const xcb_res_query_client_ids_reply_t& reply) {
  // Takes the first id entry that carries a local pid with at least one value; empty when the
  // server reports none.
  for (auto ids = xcb_res_query_client_ids_ids_iterator(&reply); ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
    if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
        xcb_res_client_id_value_value_length(ids.data) >= 1) {
      return {*xcb_res_client_id_value_value(ids.data)};
    }
  }
  return {};
}

std::string title(const xcb_get_property_reply_t* netName, const xcb_get_property_reply_t* name) {
  // A non-empty _NET_WM_NAME wins; otherwise WM_NAME is read only when it is stored as 8-bit text.
  if (std::string text = bytes(netName); !text.empty()) return kadrel::text::validUtf8(text);
  if (name == nullptr || name->format != 8) return {};
  // WM_NAME is Latin-1 when typed STRING; UTF8_STRING (and anything else,
  // such as COMPOUND_TEXT, which is ASCII for the common texts) is read as
  // UTF-8 and repaired where it is not.
  return name->type == XCB_ATOM_STRING ? utf8FromLatin1(bytes(name)) : kadrel::text::validUtf8(bytes(name));
}

// Reads the replies of `p` into `record`; false when the window has gone (a
// property request about a closed window answers with an error).
bool receive(Connection& connection, const Pending& p, WindowRecord& record) {
  xcb_connection_t* c = connection.get();
  const xcb_ewmh_connection_t& ewmh = connection.ewmh();
  bool open = true;
  // Every property reply goes through here, so any failed reply marks the window as closed.
  const auto property = [&](xcb_get_property_cookie_t cookie) {
    auto reply = connection.property(cookie);
    if (!reply) open = false;
    return reply;
  };
  if (p.parts & kTypePart) {
    const std::vector<std::uint32_t> types = cardinals(property(p.type).get());
    record.arranged = std::none_of(types.begin(), types.end(), [&](std::uint32_t t) {
      return t == ewmh._NET_WM_WINDOW_TYPE_DOCK || t == ewmh._NET_WM_WINDOW_TYPE_DESKTOP;
    });
  }
  if (p.parts & kPidPart) {
    std::vector<std::uint32_t> pids = cardinals(property(p.pid).get());
    if (p.askedClient) {
      // The reply is read even when _NET_WM_PID gave a pid, so every request sent is collected;
      // the server's pid only fills in a missing one.
      Reply<xcb_res_query_client_ids_reply_t> client(xcb_res_query_client_ids_reply(c, p.client, nullptr));
      if (pids.empty() && client) pids = clientPid(*client);
    }
    // A pid above INT32_MAX becomes 0, as does a missing one.
    record.pid = !pids.empty() && pids.front() <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
                     ? static_cast<std::int32_t>(pids.front())
                     : 0;
  }
  if (p.parts & kClassPart) {
    // WM_CLASS is "instance\0class\0".
    const std::string classes = bytes(property(p.wmClass).get());
    // Example: "xterm\0XTerm\0" gives instance "xterm" and class "XTerm"; a value with no NUL is
    // all instance, with an empty class.
    const std::string instance = classes.substr(0, classes.find('\0'));
    std::string className;
    if (const std::size_t split = classes.find('\0'); split != std::string::npos) {
      className = classes.substr(split + 1);
      className = className.substr(0, className.find('\0'));
    }
    ApplicationIdentity identity =
        applicationIdentity(kadrel::text::validUtf8(instance), kadrel::text::validUtf8(className));
    record.bundleID = std::move(identity.bundleID);
    record.appName = std::move(identity.appName);
    record.instance = kadrel::text::validUtf8(instance);
  }
  if (p.parts & kRolePart) {
    // Some toolkits type the role UTF8_STRING; an empty role names nothing.
    record.identifier.reset();
    // A role that starts with NUL counts as empty; any other role is cut at its first NUL.
    if (std::string text = bytes(property(p.role).get()); !text.empty() && text.front() != '\0') {
      record.identifier = kadrel::text::validUtf8(text.substr(0, text.find('\0')));
    }
  }
  if (p.parts & kTitlePart) {
    const auto netName = property(p.netName);
    const auto name = property(p.name);
    record.title = title(netName.get(), name.get());
  }
  if (p.parts & kStatePart) {
    // The full _NET_WM_STATE list is kept, as requestMoveResize reads it; hidden comes from that
    // list and iconic from WM_STATE's first value.
    record.states = cardinals(property(p.netState).get());
    const std::vector<std::uint32_t> icccmState = cardinals(property(p.wmState).get());
    record.hidden =
        std::find(record.states.begin(), record.states.end(), ewmh._NET_WM_STATE_HIDDEN) != record.states.end();
    record.iconic = !icccmState.empty() && icccmState.front() == XCB_ICCCM_WM_STATE_ICONIC;
  }
  if (p.parts & kExtentsPart) {
    const std::vector<std::uint32_t> values = cardinals(property(p.extents).get());
    // Fewer than four values, for example no _NET_FRAME_EXTENTS yet, give default extents.
    record.extents = values.size() < 4 ? FrameExtents{} : FrameExtents{values[0], values[1], values[2], values[3]};
  }
  if (p.parts & kGeometryPart) {
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
    Reply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, p.position, nullptr));
    // Both replies are needed; if either fails, the window is treated as closed.
    if (geometry && position) {
      record.client = {position->dst_x, position->dst_y, geometry->width, geometry->height, geometry->border_width};
    } else {
      open = false;
    }
  }
  if (p.parts & kStrutPart) {
    record.strutPartial = cardinals(property(p.strutPartial).get());
    record.strut = cardinals(property(p.strut).get());
  }
  if (p.parts & kDesktopPart) {
    const std::vector<std::uint32_t> desktop = cardinals(property(p.desktop).get());
    // A missing _NET_WM_DESKTOP leaves the desktop unknown rather than 0.
    record.desktop = desktop.empty() ? std::nullopt : std::optional<std::uint32_t>(desktop.front());
  }
  return open;
}

}  // namespace

// Gives the part that a changed property makes stale, or 0 for a property no part reads; geometry
// has no property and is never returned.
unsigned partOf(const Connection& connection, xcb_atom_t property) {
  const xcb_ewmh_connection_t& ewmh = connection.ewmh();
  const Atoms& atoms = connection.atoms();
  if (property == ewmh._NET_WM_NAME || property == XCB_ATOM_WM_NAME) return kTitlePart;
  if (property == ewmh._NET_WM_STATE || property == atoms.wmState) return kStatePart;
  if (property == ewmh._NET_FRAME_EXTENTS) return kExtentsPart;
  if (property == ewmh._NET_WM_STRUT_PARTIAL || property == ewmh._NET_WM_STRUT) return kStrutPart;
  if (property == XCB_ATOM_WM_CLASS) return kClassPart;
  if (property == atoms.wmWindowRole) return kRolePart;
  if (property == ewmh._NET_WM_PID) return kPidPart;
  if (property == ewmh._NET_WM_WINDOW_TYPE) return kTypePart;
  if (property == ewmh._NET_WM_DESKTOP) return kDesktopPart;
  return 0;
}

std::vector<xcb_window_t> readWindowParts(Connection& connection,
                                          const std::unordered_map<xcb_window_t, unsigned>& stale,
                                          std::unordered_map<xcb_window_t, WindowRecord>& records) {
  std::vector<Pending> pending;
  pending.reserve(stale.size());
  // A window with no stale part sends nothing and gets no record.
  for (const auto& [window, parts] : stale) {
    if (parts != 0) pending.push_back(request(connection, window, parts));
  }
  std::vector<xcb_window_t> closed;
  for (const Pending& p : pending) {
    // records[] creates a record for a window not seen before, and a closed window's record is
    // erased again.
    if (!receive(connection, p, records[p.window])) {
      records.erase(p.window);
      closed.push_back(p.window);
    }
  }
  return closed;
}

WindowInfo windowInfo(xcb_window_t window, const WindowRecord& record, RootPoint origin, std::int64_t stackingIndex,
                      std::uint32_t currentDesktop) {
  // A window counts as elsewhere only when it sits on one specific desktop other than the current
  // one; an unknown desktop or every desktop never counts.
  const bool elsewhere = record.desktop && *record.desktop != kEveryDesktop && *record.desktop != currentDesktop;
  std::optional<std::int64_t> workspace;
  if (record.desktop) {
    // kEveryDesktop maps to WindowInfo::kEveryWorkspace, and every other number passes through.
    workspace = *record.desktop == kEveryDesktop ? WindowInfo::kEveryWorkspace : std::int64_t{*record.desktop};
  }
  // The boolean is hidden, or Iconic while not elsewhere. Example: desktop 2, current 0, Iconic
  // and not hidden gives elsewhere true, so false.
  return {window,
          record.pid,
          record.bundleID,
          record.appName,
          record.identifier,
          record.title,
          outerFrame(record.client, record.extents, origin),
          record.hidden || (record.iconic && !elsewhere),
          stackingIndex,
          record.instance,
          workspace};
}

}  // namespace kadrel::desktop::x11
