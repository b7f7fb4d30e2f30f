// Decodes one local command request body as the application's transport
// does for every client. Refusal with LocalCommandError is the expected
// outcome for most inputs; anything else escaping, a crash or a hang is a
// fault. An accepted request must encode and decode to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kadrel/LocalCommandError.hpp"
#include "kadrel/LocalCommandRequest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const kadrel::LocalCommandRequest request = kadrel::LocalCommandRequest::decode(std::span(data, size));
    if (kadrel::LocalCommandRequest::decode(kadrel::toJson(request)) != request) std::abort();
  } catch (const kadrel::LocalCommandError&) {
  }
  return 0;
}
