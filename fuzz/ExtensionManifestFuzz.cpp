// Feeds arbitrary bytes to the checks of an extension's manifest and to the
// strict Base64 decoder behind its key. A refusal must be an
// InstallationError or a JsonError; whatever Base64 decodes must encode back
// to exactly the same text.

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installation/ExtensionVerification.hpp"
#include "kadrel/BuildSettings.hpp"
#include "kadrel/InstallationError.hpp"
#include "kadrel/Json.hpp"
#include "platform/Base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    kadrel::ExtensionVerification::validateManifest(kadrel::BuildSettings::extensionIdentifier, input);
  } catch (const kadrel::InstallationError&) {
  } catch (const kadrel::JsonError&) {
  }

  if (const auto bytes = kadrel::platform::decodeBase64(input)) {
    std::string encoded(4 * ((bytes->size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), bytes->data(),
                                       static_cast<int>(bytes->size()));
    if (std::string_view(encoded.data(), static_cast<std::size_t>(length)) != input) std::abort();
  }
  return 0;
}
