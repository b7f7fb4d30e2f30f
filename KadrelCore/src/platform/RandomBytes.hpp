#pragma once

#include <cstddef>

namespace kadrel::platform {

// Fills `size` bytes with output of the operating system's cryptographic
// random source. Throws std::system_error when the source fails.
void fillRandom(void* buffer, std::size_t size);

}  // namespace kadrel::platform
