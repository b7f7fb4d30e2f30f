#pragma once
// Which open window is which saved window of a scene: the core's matcher,
// which refuses to guess, then the pairing of identical windows over what it
// left. The one place a restore, a switch and auto-save pair windows.

#include <map>
#include <string>
#include <vector>

#include <kadrel/Scene.hpp>
#include <kadrel/Uuid.hpp>

#include "app/RestoreOptions.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

struct WindowPairs {
  std::map<Uuid, std::string> pairs;  // saved window id -> window key
  std::vector<std::string> details;   // how windows beyond the matcher's were paired
};

WindowPairs pairWindows(const Scene& scene, const std::vector<WindowInfo>& open, const RestoreOptions& options);

}  // namespace kadrel::desktop
