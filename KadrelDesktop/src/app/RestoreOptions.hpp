#pragma once
// The user's choices about how a restore treats windows; they come from the
// settings file, and each default is the behaviour without one.

#include "settings/Settings.hpp"

namespace kadrel::desktop {

struct RestoreOptions {
  // Pair the windows the matcher cannot tell apart (same application and
  // title) by role and by the least movement.
  bool pairIdenticalWindows = true;
  WorkspaceBehaviour workspaces = WorkspaceBehaviour::saved;

  friend bool operator==(const RestoreOptions&, const RestoreOptions&) = default;
};

}  // namespace kadrel::desktop
