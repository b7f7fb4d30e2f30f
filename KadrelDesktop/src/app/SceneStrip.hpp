#pragma once
// The scene strip: a row of cards, one per scene in the order of `kadrel
// list`, each with the scene's picture, name and window count, marked when
// it is the current card or the active scene. It opens on the display the
// strip's `DashboardMonitorPreference` names, or the pointer's while it
// follows the pointer ("P", or the pin in its corner, pins it to the display
// it is on, or lets it follow again); the preference is saved at once.
//
// Keys: Left/Right (Up/Down) move one card, Home/End to the ends, 1 to 9 to
// that card, Enter selects the current card's scene, Escape closes. Mouse: a
// click on a card selects it, the wheel moves one card. Touchpad: a
// horizontal swipe that `StripSwipe` counts moves one card. A select is
// `kadrel select`'s (SceneCommands) and closes the strip, as does losing the
// focus. Scrolling is animated; nothing runs while it is closed. Scenes
// saved, renamed or deleted while it is open change its cards at once.
// Lives on the main executor.

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/DashboardMonitorPreference.hpp>

#include "app/SceneCommands.hpp"
#include "app/StripCards.hpp"
#include "app/StripGesture.hpp"
#include "app/StripPreferenceFile.hpp"
#include "app/StripPreviews.hpp"
#include "windowing/WindowSystem.hpp"

namespace kadrel::desktop {

class Desktop;

class SceneStrip {
 public:
  struct Parts {
    WindowSystem& windows;
    Overlay& overlay;
    SceneCommands& commands;
    std::weak_ptr<Desktop> desktop;
    Workers& workers;
    std::filesystem::path storesBase;
    StripPreferenceFile preferenceFile;
    std::function<void(const std::string&)> report;  // a preference that cannot be saved
  };

  SceneStrip(asio::any_io_executor executor, Parts parts);
  ~SceneStrip();
  SceneStrip(const SceneStrip&) = delete;
  SceneStrip& operator=(const SceneStrip&) = delete;

  // Reads the stored preference, and draws the scenes' pictures ahead so the
  // first frame needs none drawn.
  void start();
  void open();
  void close();
  bool isOpen() const { return cards_.has_value(); }

  const DashboardMonitorPreference& preference() const { return preference_; }

  // What the strip does with one event of its window.
  void handle(const OverlayEvent& event);

 private:
  struct Timer;

  std::vector<Scene> scenes() const;
  // Shows the cards of `shown_` on `display`, `current` the current one.
  void lay(const Display& display, std::size_t current);
  // The scenes changed while the strip may be open: its cards follow.
  void scenesChanged();
  // The card of `scene` among `shown_`, or `otherwise` when it has none.
  std::size_t cardOf(const std::optional<Uuid>& scene, std::size_t otherwise) const;
  // The display the strip is to open on now; takes the pointer's display
  // over while the preference follows it.
  std::optional<Display> placeOn(const std::vector<Display>& displays);
  void togglePin();
  // Saves the preference, and hands it to the desktop for new scenes.
  void remember();
  void choose(std::size_t index);
  void moved(bool changed);
  void paint();
  void animate();
  // Ends a touchpad gesture that has paused, a little after its last movement.
  void watchGesture();

  asio::any_io_executor executor_;
  Parts parts_;
  DashboardMonitorPreference preference_{true};
  StripPreviews previews_;
  std::unique_ptr<Timer> timer_;
  std::optional<StripCards> cards_;  // while open
  std::vector<Scene> shown_;         // the scenes on the cards
  std::optional<Uuid> active_;
  std::string displayID_;  // the display it is open on
  StripGesture gesture_;
  double gestureTime_ = 0;   // the latest movement's time, on the window system's clock
  double gestureClock_ = 0;  // and on ours
};

}  // namespace kadrel::desktop
