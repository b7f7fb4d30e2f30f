#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kadrel/Json.hpp"

namespace kadrel {

// The native-messaging host manifest, in the format Google Chrome defines:
// which executable Chrome starts for the host `name` and which extension
// origins may start it.
struct HostManifest {
  std::string name;  // the host name (the bundle identifier)
  std::string description;
  std::string path;                         // file system path of the host executable
  std::string type;                         // "stdio"
  std::vector<std::string> allowedOrigins;  // "chrome-extension://<id>/"

  friend bool operator==(const HostManifest&, const HostManifest&) = default;
};

// {"name":..,"description":..,"path":..,"type":..,"allowed_origins":[..]};
// all five keys are required on reading, other keys are ignored.
std::string toJson(const HostManifest& manifest);
extern template HostManifest fromJson<HostManifest>(std::string_view json);

}  // namespace kadrel
