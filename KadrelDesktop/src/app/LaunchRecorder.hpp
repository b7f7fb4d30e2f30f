#pragma once
// How to start a window's application again, found when a scene is
// recorded: the application's desktop entry when one matches its WM_CLASS,
// else the command line and working folder of the window's process, read
// from /proc, for the user's own processes only (another user's command line
// is not ours to record or run).

#include <cstdint>
#include <filesystem>
#include <optional>

#include <kadrel/WindowLaunch.hpp>

#include "app/DesktopEntries.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

// Nothing when neither way is known, or the command line would not make a
// valid record (too long, say).
std::optional<WindowLaunch> launchOf(const WindowInfo& window, const DesktopEntries& entries,
                                     const std::filesystem::path& processes = "/proc");

// The command line and working folder of process `pid` when it runs as this
// user; nothing for another user's process, one that has ended, or one whose
// command line is empty (a kernel thread) or not a valid record.
std::optional<WindowLaunch> processLaunch(std::int32_t pid, const std::filesystem::path& processes = "/proc");

}  // namespace kadrel::desktop
