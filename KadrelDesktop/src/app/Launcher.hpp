#pragma once
// Starts a recorded application again: through its desktop entry (GIO
// launches it as the desktop would), or else by running the recorded
// command line directly, never through a shell, in the recorded working
// folder when it still exists (the home folder otherwise). What it starts
// runs in a session of its own with its output discarded, and is left
// running when the launcher goes; the launcher reaps the processes it
// started directly once they end, so none lingers as a zombie.
//
// Threading: the main thread only. Errors: a start that fails is answered
// with a sentence for people; nothing throws.

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>

#include <kadrel/WindowLaunch.hpp>

namespace kadrel::desktop {

class Launcher {
 public:
  struct Started {
    bool ok = false;
    pid_t pid = 0;        // the process started from a command line; 0 for a desktop entry
    std::string failure;  // when not ok: what went wrong, a sentence naming the remedy
  };

  Launcher() = default;
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Starts the application `launch` records; `appName` names it in a failure.
  Started start(const WindowLaunch& launch, const std::string& appName);

  // Whether `pid`, which this launcher started, still runs (reaping it when
  // it has ended).
  bool running(pid_t pid);

  // Reaps every process this launcher started that has ended.
  void reap();

 private:
  std::set<pid_t> children_;
};

}  // namespace kadrel::desktop
