// Judges one message both ways the system does: the host's check of the raw
// frame (BrowserMessageCheck) and the records of the public API (decode, then
// validateFromBrowser). Refusal is the expected outcome for most inputs; the
// two ways disagreeing, anything else escaping, a crash or a hang is a fault.
// The same input is also asked the host's question about requests.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "browser/BrowserMessageCheck.hpp"
#include "kadrel/Browser.hpp"
#include "kadrel/BrowserProtocolError.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool recordPasses = false;
  bool recordForwardable = false;
  try {
    const kadrel::BrowserMessage message = kadrel::fromJson<kadrel::BrowserMessage>(text);
    recordForwardable = message.version == 1 && message.type == "request" &&
                        kadrel::BrowserMessage::isRequestCommand(message.command.value_or(""));
    message.validateFromBrowser();
    recordPasses = true;
  } catch (const kadrel::JsonError&) {
  } catch (const kadrel::BrowserProtocolError&) {
  }
  const simdjson::padded_string padded(text);
  if (kadrel::BrowserMessageCheck::passesFromBrowser(padded) != recordPasses) __builtin_trap();
  if (kadrel::BrowserMessageCheck::isForwardableRequest(padded) != recordForwardable) __builtin_trap();
  return 0;
}
