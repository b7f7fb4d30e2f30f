#pragma once
// The user's choices about how a restore treats windows; they come from the
// settings file, and each default is the behaviour without one.

namespace kadrel::desktop {

struct RestoreOptions {
  enum class Workspaces {
    saved,    // each window goes back to the workspace it was recorded on
    current,  // each window comes to the workspace shown now
  };

  // Pair the windows the matcher cannot tell apart (same application and
  // title) by role and by the least movement.
  bool pairIdenticalWindows = true;
  Workspaces workspaces = Workspaces::saved;

  friend bool operator==(const RestoreOptions&, const RestoreOptions&) = default;
};

}  // namespace kadrel::desktop
