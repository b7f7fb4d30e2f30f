// Decodes arbitrary bytes as a native-messaging host manifest. A refusal must
// be a JsonError; a manifest that decodes must survive being written in both
// the compact and the pretty, key-sorted form and read back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/Writer.hpp"
#include "kadrel/HostManifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kadrel::HostManifest manifest;
  try {
    manifest = kadrel::fromJson<kadrel::HostManifest>(input);
  } catch (const kadrel::JsonError&) {
    return 0;
  }
  const std::string compact = kadrel::toJson(manifest);
  if (kadrel::fromJson<kadrel::HostManifest>(compact) != manifest) std::abort();
  if (kadrel::fromJson<kadrel::HostManifest>(kadrel::json::prettySorted(compact)) != manifest) std::abort();
  return 0;
}
