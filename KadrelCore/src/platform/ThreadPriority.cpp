#include "platform/ThreadPriority.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace kadrel::platform {

void lowerThisThreadsPriority() noexcept {
#if defined(__APPLE__)
  ::setpriority(PRIO_DARWIN_THREAD, 0, PRIO_DARWIN_BG);
#else
  // On Linux a thread's nice value is its own, set through its thread id.
  constexpr int kNiceness = 10;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNiceness);
#endif
}

}  // namespace kadrel::platform
