#include "platform/RandomBytes.hpp"

#include <cerrno>
#include <system_error>

#if defined(__APPLE__)
#include <stdlib.h>
#else
#include <sys/random.h>
#endif

namespace kadrel::platform {

void fillRandom(void* buffer, std::size_t size) {
#if defined(__APPLE__)
  arc4random_buf(buffer, size);
#else
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
#endif
}

}  // namespace kadrel::platform
