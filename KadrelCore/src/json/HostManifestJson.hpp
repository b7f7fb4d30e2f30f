/*
 * Maps the host manifest to a JSON object; allowedOrigins goes under the snake_case key
 * allowed_origins, and the other four keys match their members.
 */
#pragma once

#include "json/Codec.hpp"
#include "kadrel/HostManifest.hpp"

namespace kadrel::json {

template <>
struct Codec<HostManifest> : RecordCodec<HostManifest> {
  static constexpr auto fields =
      std::tuple{Field{"name", &HostManifest::name}, Field{"description", &HostManifest::description},
                 Field{"path", &HostManifest::path}, Field{"type", &HostManifest::type},
                 Field{"allowed_origins", &HostManifest::allowedOrigins}};
};

}  // namespace kadrel::json
