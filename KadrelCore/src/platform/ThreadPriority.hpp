#pragma once

namespace kadrel::platform {

// Makes the calling thread, and it alone, yield the processor to the
// process's other threads when they want it: nice 10 on Linux, the
// background band on macOS. For threads of slow work whose waiting matters
// less than the responsiveness of a main loop. Best effort: a refusal by the
// system leaves the priority as it was.
void lowerThisThreadsPriority() noexcept;

}  // namespace kadrel::platform
