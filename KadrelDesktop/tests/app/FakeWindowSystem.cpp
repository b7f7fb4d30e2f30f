/*
 * Simulates a window system in memory for the application's tests, holding windows keyed by id
 * along with displays, wallpapers and counters that tests read. Each mutation notes what kind of
 * change happened and bumps an eventfd, so whatever polls that descriptor can call
 * dispatchPending. dispatchPending folds every change since the last dispatch into at most one
 * displays change and one windows change. The `can` flags block nothing: a request beyond them
 * still takes effect but increments beyondCapabilities, so tests can assert it was never made.
 * While lagging, minimise requests are queued until catchUp applies them.
 */
#include "FakeWindowSystem.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <kadrel/WallpaperFailure.hpp>

namespace kadrel::desktop::testing {

// The counter starts at zero and is non-blocking, so the read in dispatchPending returns at once
// when nothing was signalled; if the descriptor cannot be made, construction throws.
FakeWindowSystem::FakeWindowSystem() : events_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (events_ < 0) throw std::runtime_error("eventfd");
}

FakeWindowSystem::~FakeWindowSystem() { ::close(events_); }

void FakeWindowSystem::signal(Change change) {
  // For example, renaming 5 and then 7 before a dispatch yields renamed {5, 7}, while a rename
  // followed by a move clears the list so the change counts as a general one.
  if (change.kind == Change::windows) {
    // The windows changed as renames only while every change since the last
    // dispatch was a rename.
    if (!std::exchange(windowsChanged_, true)) {
      renamed_ = change.renamed;
    } else if (change.renamed.empty() || renamed_.empty()) {
      renamed_.clear();
    } else {
      renamed_.insert(renamed_.end(), change.renamed.begin(), change.renamed.end());
    }
  } else {
    displaysChanged_ = true;
  }
  // Adds one to the eventfd counter, and the read in dispatchPending resets it to zero, so any
  // number of signals wakes the poller only once.
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(events_, &one, sizeof one);
}

void FakeWindowSystem::dispatchPending(const std::function<void(Change)>& changed) {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto read = ::read(events_, &count, sizeof count);
  // Displays are reported before windows, and each flag is cleared as it is read, so a second
  // dispatch with no new signals calls nothing.
  if (std::exchange(displaysChanged_, false)) changed(Change::displays);
  if (std::exchange(windowsChanged_, false)) changed(Change(Change::windows, std::exchange(renamed_, {})));
}

void FakeWindowSystem::setDisplays(std::vector<Display> displays) {
  displays_ = std::move(displays);
  signal(Change::displays);
}

// Ids and stacking indices only grow, so a newly opened window lands on top and no id is reused
// after a close.
std::uint32_t FakeWindowSystem::open(std::string bundleID, std::string title, Rect frame, bool minimized) {
  const std::uint32_t id = nextID_++;
  WindowInfo info;
  info.id = id;
  info.appName = bundleID;
  info.bundleID = std::move(bundleID);
  info.title = std::move(title);
  info.frame = frame;
  info.minimized = minimized;
  info.stackingIndex = nextStacking_++;
  if (workspaces_.count > 0) info.workspace = workspaces_.current;
  windows_.emplace(id, FakeWindow{std::move(info)});
  signal(Change::windows);
  return id;
}

FakeWindow& FakeWindowSystem::window(std::uint32_t id) { return windows_.at(id); }

void FakeWindowSystem::close(std::uint32_t id) {
  windows_.erase(id);
  signal(Change::windows);
}

void FakeWindowSystem::move(std::uint32_t id, const Rect& frame) {
  windows_.at(id).info.frame = frame;
  signal(Change::windows);
}

const WindowInfo* FakeWindowSystem::find(std::uint32_t id) const {
  const auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : &found->second.info;
}

void FakeWindowSystem::rename(std::uint32_t id, std::string title) {
  windows_.at(id).info.title = std::move(title);
  signal(Change(Change::windows, {id}));
}

// Counts each read and orders the list from the lowest stacking index upward, so the most recently
// opened or activated window comes last.
std::vector<WindowInfo> FakeWindowSystem::windows() {
  ++reads;
  std::vector<WindowInfo> list;
  for (const auto& [id, window] : windows_) list.push_back(window.info);
  std::sort(list.begin(), list.end(),
            [](const WindowInfo& a, const WindowInfo& b) { return a.stackingIndex < b.stackingIndex; });
  return list;
}

// Counts every request, even one for an unknown id. A closesAfterMoves of 0 closes the window
// instead of moving it, a positive value counts down, and a negative value never closes it. For
// example, with a value of 1 the first move applies and the second closes. The width never drops
// below minimumWidth.
void FakeWindowSystem::moveResize(std::uint32_t id, const Rect& frame) {
  ++moves;
  if (!can.move) ++beyondCapabilities;
  const auto found = windows_.find(id);
  if (found == windows_.end()) return;
  FakeWindow& window = found->second;
  if (window.closesAfterMoves == 0) {
    close(id);
    return;
  }
  if (window.closesAfterMoves > 0) --window.closesAfterMoves;
  window.info.frame = frame;
  window.info.frame.width = std::max(frame.width, window.minimumWidth);
  signal(Change::windows);
}

void FakeWindowSystem::minimize(std::uint32_t id) {
  if (!can.minimize) ++beyondCapabilities;
  if (lagging_) {
    waiting_.emplace_back(id, true);
  } else {
    setMinimized(id, true);
  }
}

void FakeWindowSystem::unminimize(std::uint32_t id) {
  if (!can.minimize) ++beyondCapabilities;
  if (lagging_) {
    waiting_.emplace_back(id, false);
  } else {
    setMinimized(id, false);
  }
}

// Unknown ids are ignored, and a keepsVisible window refuses to minimise but can still be
// unminimised.
void FakeWindowSystem::setMinimized(std::uint32_t id, bool minimized) {
  const auto found = windows_.find(id);
  if (found == windows_.end() || (minimized && found->second.keepsVisible)) return;
  found->second.info.minimized = minimized;
  signal(Change::windows);
}

// Empties the queue before applying it, then replays the requests in the order they were made.
void FakeWindowSystem::catchUp() {
  for (const auto& [id, minimized] : std::exchange(waiting_, {})) setMinimized(id, minimized);
}

void FakeWindowSystem::activate(std::uint32_t id) {
  const auto found = windows_.find(id);
  if (found == windows_.end()) return;
  found->second.info.stackingIndex = nextStacking_++;
  signal(Change::windows);
}

void FakeWindowSystem::moveToWorkspace(std::uint32_t id, std::int64_t workspace) {
  const auto found = windows_.find(id);
  if (found == windows_.end() || workspaces_.count == 0) return;
  found->second.info.workspace = workspace;
  signal(Change::windows);
}

// Counted even when refused. A missing or minimised window gives nothing; otherwise the result is
// an 8 by 6 bitmap with 4 bytes per pixel, every byte 0x80.
std::optional<Bitmap> FakeWindowSystem::picture(std::uint32_t id, std::int64_t) {
  if (!can.pictures) ++beyondCapabilities;
  const WindowInfo* info = find(id);
  if (info == nullptr || info->minimized) return std::nullopt;
  return Bitmap{8, 6, std::vector<std::uint8_t>(8 * 6 * 4, 0x80)};
}

// The picture is taken now, when the job is prepared, so window changes made before the job runs
// do not alter its result.
WindowSystem::PictureJob FakeWindowSystem::preparePicture(std::uint32_t id, std::int64_t longestSide) {
  return [picture = picture(id, longestSide), finishing = finishingPicture] {
    if (finishing) finishing();
    return picture;
  };
}

namespace {

struct FakeWallpapers final : PreparedWallpapers {
  std::vector<WallpaperDrawing> drawings;
};

}  // namespace

std::unique_ptr<PreparedWallpapers> FakeWindowSystem::prepareWallpapers(const std::vector<WallpaperDrawing>& drawings,
                                                                        const std::vector<Display>& displays) const {
  auto prepared = std::make_unique<FakeWallpapers>();
  // Reads as much of a picture as it takes to know it is one.
  for (const WallpaperDrawing& drawing : drawings) {
    std::ifstream in(drawing.file, std::ios::binary);
    std::string signature(8, '\0');
    // The file must open and begin with the 8-byte PNG signature, and one bad file fails the whole
    // preparation.
    if (!in.read(signature.data(), 8) || signature != std::string_view("\x89PNG\r\n\x1a\n", 8)) {
      throw WallpaperFailure(WallpaperFailure::invalidImage);
    }
    // Drawings meant for displays that are not in the list are dropped without error.
    if (std::any_of(displays.begin(), displays.end(), [&](const Display& d) { return d.id == drawing.displayID; })) {
      prepared->drawings.push_back(drawing);
    }
  }
  return prepared;
}

void FakeWindowSystem::drawWallpapers(const PreparedWallpapers& prepared) {
  // The reference cast throws unless `prepared` came from this class's prepareWallpapers. `drawn`
  // keeps every drawing in order, while wallpapers_ keeps only the last file for each display.
  for (const WallpaperDrawing& drawing : dynamic_cast<const FakeWallpapers&>(prepared).drawings) {
    drawn.push_back(drawing);
    wallpapers_[drawing.displayID] = drawing.file;
  }
}

std::optional<std::filesystem::path> FakeWindowSystem::wallpaperFile(const std::string& displayID) {
  const auto found = wallpapers_.find(displayID);
  if (found == wallpapers_.end()) return std::nullopt;
  return found->second;
}

}  // namespace kadrel::desktop::testing
