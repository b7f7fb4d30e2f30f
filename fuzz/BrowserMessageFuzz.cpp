// Decodes and validates one message as the host does for every frame from the
// browser. Refusal by the JSON reader or by validation is the expected outcome
// for most inputs; anything else escaping, a crash or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kadrel/Browser.hpp"
#include "kadrel/BrowserProtocolError.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    kadrel::fromJson<kadrel::BrowserMessage>(text).validateFromBrowser();
  } catch (const kadrel::JsonError&) {
  } catch (const kadrel::BrowserProtocolError&) {
  }
  return 0;
}
