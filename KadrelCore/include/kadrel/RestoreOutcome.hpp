#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kadrel/Json.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel {

// The overall result of one scene restore.
enum class RestoreState {
  completed,
  partial,
  failed,
};

// What one scene restore achieved. The application builds it with the
// fifteen-value constructor, which derives `state`; a record read from JSON
// keeps the state it was written with.
struct RestoreOutcome {
  Uuid operationID;  // the request that started the restore
  Uuid sceneID;
  RestoreState state = RestoreState::failed;
  std::int64_t total = 0;     // windows the restore had to place
  std::int64_t restored = 0;  // windows placed
  std::int64_t failed = 0;    // windows that could not be placed
  std::int64_t skipped = 0;   // windows left out
  bool associationComplete = false;
  bool focusRestored = false;
  bool interrupted = false;
  // Optional only so that records written without them still read; the
  // constructor always fills them.
  std::optional<std::int64_t> minimized = std::nullopt;       // minimized while clearing the screen
  std::optional<std::int64_t> clearingFailed = std::nullopt;  // could not be cleared away
  std::optional<bool> clearingComplete = std::nullopt;
  std::optional<std::int64_t> wallpaperRestored = std::nullopt;  // displays
  std::optional<std::int64_t> wallpaperFailed = std::nullopt;    // displays
  std::vector<std::string> details;                              // free-form lines for the user

  RestoreOutcome() = default;

  // `completed` when every window was placed and nothing failed, was skipped,
  // interrupted or left uncleared (minimized windows do not count); else
  // `failed` when neither a window nor a wallpaper was restored; else `partial`.
  RestoreOutcome(Uuid operationID, Uuid sceneID, std::int64_t total, std::int64_t restored, std::int64_t failed,
                 std::int64_t skipped, bool associationComplete, bool focusRestored, bool interrupted,
                 std::int64_t minimized, std::int64_t clearingFailed, bool clearingComplete,
                 std::int64_t wallpaperRestored, std::int64_t wallpaperFailed, std::vector<std::string> details);

  // This outcome without its detail lines.
  RestoreOutcome summary() const;

  friend bool operator==(const RestoreOutcome&, const RestoreOutcome&) = default;
};

std::string toJson(const RestoreOutcome& outcome);
extern template RestoreOutcome fromJson<RestoreOutcome>(std::string_view json);

}  // namespace kadrel
