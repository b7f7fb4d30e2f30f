#include "x11/Monitors.hpp"

#include <xcb/randr.h>

#include <optional>
#include <vector>

namespace kadrel::desktop::x11 {
namespace {

std::vector<MonitorRecord> readMonitors(Connection& connection) {
  xcb_connection_t* c = connection.get();
  Reply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection.root(), 1), nullptr));
  if (!reply) return {};
  std::vector<MonitorRecord> monitors;
  std::vector<xcb_get_atom_name_cookie_t> names;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
    monitors.push_back({{}, it.data->primary != 0, it.data->x, it.data->y, it.data->width, it.data->height});
    names.push_back(xcb_get_atom_name(c, it.data->name));
  }
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, names[i], nullptr));
    if (name) monitors[i].name.assign(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
  }
  return monitors;
}

}  // namespace

bool hasMonitors(Connection& connection) {
  xcb_connection_t* c = connection.get();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
  if (extension == nullptr || extension->present == 0) return false;
  Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  return version && (version->major_version > 1 || version->minor_version >= 5);
}

DisplayLayout readDisplayLayout(Connection& connection, bool monitors) {
  xcb_ewmh_connection_t& ewmh = connection.ewmh();
  const xcb_window_t root = connection.root();
  const auto clientsCookie = connection.requestProperty(root, ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 65536);
  const auto workAreaCookie = connection.requestProperty(root, ewmh._NET_WORKAREA, XCB_ATOM_CARDINAL, 65536);
  const auto desktopCookie = connection.requestProperty(root, ewmh._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
  const std::vector<MonitorRecord> records = monitors ? readMonitors(connection) : std::vector<MonitorRecord>{};

  const std::int64_t width = connection.screen().width_in_pixels;
  const std::int64_t height = connection.screen().height_in_pixels;

  // Struts of every managed window: docks and panels are managed too.
  const std::vector<std::uint32_t> clients = cardinals(connection.property(clientsCookie).get());
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> strutCookies;
  for (std::uint32_t window : clients) {
    strutCookies.emplace_back(connection.requestProperty(window, ewmh._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 12),
                              connection.requestProperty(window, ewmh._NET_WM_STRUT, XCB_ATOM_CARDINAL, 4));
  }
  std::vector<Strut> struts;
  for (const auto& [partialCookie, plainCookie] : strutCookies) {
    const std::vector<std::uint32_t> partial = cardinals(connection.property(partialCookie).get());
    const std::vector<std::uint32_t> plain = cardinals(connection.property(plainCookie).get());
    if (partial.size() >= 12) {
      Strut strut;
      for (std::size_t i = 0; i < 12; ++i) strut.values[i] = partial[i];
      struts.push_back(strut);
    } else if (plain.size() >= 4) {
      struts.push_back(Strut::fromStrut(plain[0], plain[1], plain[2], plain[3], width, height));
    }
  }

  std::optional<Rect> workArea;
  const std::vector<std::uint32_t> areas = cardinals(connection.property(workAreaCookie).get());
  const std::vector<std::uint32_t> desktop = cardinals(connection.property(desktopCookie).get());
  const std::size_t index = desktop.empty() ? 0 : desktop.front();
  if (areas.size() >= 4 * (index + 1)) {
    const std::uint32_t* area = &areas[4 * index];
    workArea = Rect{static_cast<double>(area[0]), static_cast<double>(area[1]), static_cast<double>(area[2]),
                    static_cast<double>(area[3])};
  }
  return layoutDisplays(records, width, height, struts, workArea);
}

}  // namespace kadrel::desktop::x11
