#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kadrel::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest of `bytes`, in one pass (OpenSSL libcrypto).
Sha256Digest sha256(std::span<const std::uint8_t> bytes);

}  // namespace kadrel::platform
