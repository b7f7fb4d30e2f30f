/*
 * Maps a dashboard monitor preference to a JSON object through RecordCodec, with the keys follow
 * and selectedID bound to their members.
 */
#pragma once

#include "json/Codec.hpp"
#include "kadrel/DashboardMonitorPreference.hpp"

namespace kadrel::json {

template <>
struct Codec<DashboardMonitorPreference> : RecordCodec<DashboardMonitorPreference> {
  static constexpr auto fields = std::tuple{Field{"follow", &DashboardMonitorPreference::follow},
                                            Field{"selectedID", &DashboardMonitorPreference::selectedID}};
};

}  // namespace kadrel::json
