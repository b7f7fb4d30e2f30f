/*
 * Reads the RandR monitors of the root window into MonitorRecords, and checks that the server has
 * RandR 1.5, which the monitor request needs.
 */
#include "x11/Monitors.hpp"

#include <xcb/randr.h>

#include <vector>

namespace kadrel::desktop::x11 {

std::vector<MonitorRecord> readMonitors(Connection& connection) {
  xcb_connection_t* c = connection.get();
  // The 1 asks for active monitors only; a failed request gives an empty list.
  Reply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection.root(), 1), nullptr));
  if (!reply) return {};
  std::vector<MonitorRecord> monitors;
  // Every name request is sent before any reply is awaited, so all names cost one round trip
  // together; names[i] belongs to monitors[i].
  std::vector<xcb_get_atom_name_cookie_t> names;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
    // The name is left empty here and filled in by the second loop.
    monitors.push_back({{}, it.data->primary != 0, it.data->x, it.data->y, it.data->width, it.data->height});
    names.push_back(xcb_get_atom_name(c, it.data->name));
  }
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, names[i], nullptr));
    // A name that cannot be read stays empty.
    if (name) monitors[i].name.assign(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
  }
  return monitors;
}

bool hasMonitors(Connection& connection) {
  xcb_connection_t* c = connection.get();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
  if (extension == nullptr || extension->present == 0) return false;
  Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  // Holds for version 1.5 and later; a failed version query counts as no monitors.
  return version && (version->major_version > 1 || version->minor_version >= 5);
}

}  // namespace kadrel::desktop::x11
