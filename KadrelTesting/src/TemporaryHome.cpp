/*
 * Builds one variables_ entry per variable: HOME points at the fresh folder_, and each XDG and
 * socket-folder variable gets no value.
 */
#include "kadrel/testing/TemporaryHome.hpp"

namespace kadrel::testing {

TemporaryHome::TemporaryHome() {
  variables_.emplace_back("HOME", folder_.path().string());
  for (const char* name :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "KADREL_SOCKET_DIR"}) {
    variables_.emplace_back(name, std::nullopt);
  }
}

}  // namespace kadrel::testing
