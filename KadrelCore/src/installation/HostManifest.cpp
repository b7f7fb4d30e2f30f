/*
 * Converts a HostManifest to and from JSON text through the codec's encode and decode.
 */
#include "kadrel/HostManifest.hpp"

#include "json/HostManifestJson.hpp"

namespace kadrel {

std::string toJson(const HostManifest& manifest) { return json::encode(manifest); }

template <>
HostManifest fromJson<HostManifest>(std::string_view text) {
  return json::decode<HostManifest>(text);
}

}  // namespace kadrel
