#pragma once
// An in-memory window system for the application's unit tests: windows and
// displays the test sets up, a window manager that carries out requests at
// once (within the limits a test gives a window), and an eventfd that turns
// readable after every change, as an X connection would.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop::testing {

struct FakeWindow {
  WindowInfo info;
  double minimumWidth = 0;    // the window refuses to be narrower
  int closesAfterMoves = -1;  // closes itself at that many moves (-1: never)
  bool keepsVisible = false;  // refuses to be minimised
};

class FakeWindowSystem final : public WindowSystem {
 public:
  FakeWindowSystem();
  ~FakeWindowSystem() override;

  // Setting up and changing the desktop as a user would; each signals a change.
  void setDisplays(std::vector<Display> displays);
  std::uint32_t open(std::string bundleID, std::string title, Rect frame, bool minimized = false);
  FakeWindow& window(std::uint32_t id);
  void close(std::uint32_t id);
  void move(std::uint32_t id, const Rect& frame);
  // A new title, reported as that window's change alone.
  void rename(std::uint32_t id, std::string title);
  const WindowInfo* find(std::uint32_t id) const;
  // While lagging, minimise and unminimise requests wait, in order, until
  // catchUp(), as a busy window manager's do.
  void lag() { lagging_ = true; }
  void catchUp();
  // Workspaces from now on (none until set); windows open on the current one.
  void setWorkspaces(Workspaces workspaces) { workspaces_ = std::move(workspaces); }

  // WindowSystem.
  Capabilities capabilities() const override { return can; }
  std::vector<Display> displays() override { return displays_; }
  std::vector<WindowInfo> windows() override;
  void moveResize(std::uint32_t window, const Rect& frame) override;
  void minimize(std::uint32_t window) override;
  void unminimize(std::uint32_t window) override;
  void activate(std::uint32_t window) override;
  Workspaces workspaces() override { return workspaces_; }
  void moveToWorkspace(std::uint32_t window, std::int64_t workspace) override;
  std::optional<Bitmap> picture(std::uint32_t window, std::int64_t longestSide) override;
  // The picture is made at once; `finishingPicture` runs in its job.
  PictureJob preparePicture(std::uint32_t window, std::int64_t longestSide) override;
  std::unique_ptr<PreparedWallpapers> prepareWallpapers(const std::vector<WallpaperDrawing>& drawings,
                                                        const std::vector<Display>& displays) const override;
  void drawWallpapers(const PreparedWallpapers& prepared) override;
  using WindowSystem::drawWallpapers;
  std::optional<std::filesystem::path> wallpaperFile(const std::string& displayID) override;
  int fileDescriptor() const override { return events_; }
  void dispatchPending(const std::function<void(Change)>& changed) override;

  std::vector<WallpaperDrawing> drawn;     // every drawing asked for
  int moves = 0;                           // moveResize calls
  int reads = 0;                           // windows() calls
  Capabilities can;                        // what the fake says it can do
  int beyondCapabilities = 0;              // calls of what `can` says the fake cannot do
  std::function<void()> finishingPicture;  // run by each job preparePicture gives, on the job's thread

 private:
  void signal(Change change);
  void setMinimized(std::uint32_t id, bool minimized);

  int events_ = -1;
  std::vector<Display> displays_;
  std::map<std::uint32_t, FakeWindow> windows_;  // by id, stacking by info.stackingIndex
  std::map<std::string, std::filesystem::path> wallpapers_;
  std::uint32_t nextID_ = 0x400001;
  std::int64_t nextStacking_ = 0;
  bool windowsChanged_ = false;
  std::vector<std::uint32_t> renamed_;  // while every window change was a new title
  bool displaysChanged_ = false;
  bool lagging_ = false;
  Workspaces workspaces_;
  std::vector<std::pair<std::uint32_t, bool>> waiting_;  // requests held back by lag()
};

}  // namespace kadrel::desktop::testing
