#pragma once

#include <cstddef>
#include <string>

namespace kadrel::platform {

// Fills `size` bytes with output of the operating system's cryptographic
// random source. Throws std::system_error when the source fails.
void fillRandom(void* buffer, std::size_t size);

// Sixteen random bytes as upper-case text in the 8-4-4-4-12 form of a random
// (version 4) UUID, for names that must not collide, such as temporary files.
// Throws std::system_error when the source fails.
std::string randomUuidText();

}  // namespace kadrel::platform
