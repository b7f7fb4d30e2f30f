/*
 * Computes a SHA-256 digest in one OpenSSL call, throwing rather than returning a digest that
 * failed or came back short.
 */
#include "platform/Sha256.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace kadrel::platform {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-256 digest unavailable");
  }
  return digest;
}

}  // namespace kadrel::platform
