/*
 * Shows the scenes as a row of cards in an overlay centred on one display, lets people move
 * through them by key, wheel, touchpad gesture or click, and selects the chosen scene through
 * SceneCommands. Opening takes a snapshot of the scene list and builds StripCards, which holds the
 * current card and its scroll. Each move that changes the cards starts a timer chain that repaints
 * one frame at a time while the scroll runs. Touchpad gestures pass through StripGesture, with a
 * second timer that ends a gesture after a pause. A pin switches the display preference between
 * following the pointer and one fixed display; the desktop gets it, and a file keeps it.
 */
#include "app/SceneStrip.hpp"

#include <cairo.h>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

#include <kadrel/WindowMotion.hpp>

#include "app/Desktop.hpp"
#include "drawing/ScenePicture.hpp"

namespace kadrel::desktop {
namespace {

// One frame of a scroll: the curve's frames spread over its duration.
constexpr auto kFrame = std::chrono::duration<double>(WindowMotion::duration / WindowMotion::maximumFrames);
// Room kept between the strip and the display's edges.
constexpr double kEdge = 40;
constexpr std::uint32_t kGround = 0x2b2d31;
constexpr std::uint32_t kCard = 0x3c4043;
constexpr std::uint32_t kText = 0xe8eaed;
constexpr std::uint32_t kDim = 0x9aa0a6;
constexpr std::uint32_t kCurrent = 0x8ab4f8;
constexpr std::uint32_t kActive = 0x81c995;
constexpr double kPinSize = 20;

// Seconds on the steady clock, the time base that StripCards uses for offsets and scrolling.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Half-open: the right and bottom edges are outside, so a point on the border of two side-by-side
// displays belongs to one of them only.
bool inside(const ScreenPoint& point, const Rect& rect) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

// Clips to `width` across and 1.5 × size down from one size above the baseline, so long text is
// cut at the card's edge. Save and restore keep the clip and font from reaching later drawing.
void text(cairo_t* context, double x, double y, double size, std::uint32_t colour, const std::string& line,
          double width) {
  cairo_save(context);
  cairo_rectangle(context, x, y - size, width, size * 1.5);
  cairo_clip(context);
  cairo_select_font_face(context, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, size);
  setColour(context, colour);
  cairo_move_to(context, x, y);
  cairo_show_text(context, line.c_str());
  cairo_restore(context);
}

// The pin in the strip's top right corner, in window pixels.
Rect pinBox(double width) {
  // Square, inset by the margin from the right edge, and centred in the header's height, then 4
  // pixels lower.
  return Rect{width - StripCards::margin - kPinSize, (StripCards::header - kPinSize) / 2 + 4, kPinSize, kPinSize};
}

}  // namespace

// `running` is true while a frame wait is pending, so at most one animation chain runs.
struct SceneStrip::Timer {
  explicit Timer(asio::any_io_executor executor) : timer(executor), gesture(std::move(executor)) {}
  asio::steady_timer timer;
  asio::steady_timer gesture;  // the pause that ends a touchpad gesture
  bool running = false;
};

SceneStrip::SceneStrip(asio::any_io_executor executor, Parts parts)
    : executor_(executor),
      parts_(std::move(parts)),
      previews_(executor, parts_.workers, parts_.storesBase),
      timer_(std::make_unique<Timer>(executor)) {
  // Each overlay event reaches handle through `this`; the destructor removes the handler before
  // the strip goes.
  parts_.overlay.onEvent([this](const OverlayEvent& event) { handle(event); });
}

SceneStrip::~SceneStrip() {
  // Both callbacks are cleared first, so no event or scene change reaches a strip being destroyed;
  // close then cancels the timers.
  parts_.overlay.onEvent(nullptr);
  if (const std::shared_ptr<Desktop> desktop = parts_.desktop.lock()) desktop->onScenesChanged(nullptr);
  close();
}

void SceneStrip::start() {
  preference_ = parts_.preferenceFile.load();
  if (const std::shared_ptr<Desktop> desktop = parts_.desktop.lock()) {
    desktop->setDisplayPreference(preference_);
    desktop->onScenesChanged([this] { scenesChanged(); });
  }
  // Starts preparing the pictures before the first open, with no repaint to trigger.
  previews_.refresh(scenes(), nullptr);
}

std::vector<Scene> SceneStrip::scenes() const {
  const std::shared_ptr<Desktop> desktop = parts_.desktop.lock();
  return desktop ? desktop->book().scenes() : std::vector<Scene>{};
}

std::optional<Display> SceneStrip::placeOn(const std::vector<Display>& displays) {
  if (displays.empty()) return std::nullopt;
  const std::optional<ScreenPoint> pointer = parts_.overlay.pointer();
  const auto underPointer = std::find_if(displays.begin(), displays.end(), [&](const Display& display) {
    return pointer && inside(*pointer, display.bounds);
  });
  // While following, the display under the pointer becomes the preference; it is saved only when
  // that actually changed it.
  if (preference_.follow && underPointer != displays.end()) {
    const DashboardMonitorPreference before = preference_;
    preference_.windowMoved(underPointer->id);
    if (!(preference_ == before)) remember();
  }
  std::vector<std::string> ids;
  for (const Display& display : displays) ids.push_back(display.id);
  if (const std::optional<std::string> id = preference_.newSceneDisplay(ids)) {
    return *std::find_if(displays.begin(), displays.end(), [&](const Display& display) { return display.id == *id; });
  }
  // Without a preferred display, the one under the pointer is used, else the first.
  return underPointer != displays.end() ? *underPointer : displays.front();
}

void SceneStrip::open() {
  const std::optional<Display> display = placeOn(parts_.windows.displays());
  if (!display) return;
  // The desktop's selected scene becomes active_, marked on its card and used as the first current
  // card.
  if (const std::shared_ptr<Desktop> desktop = parts_.desktop.lock()) active_ = desktop->selected();
  shown_ = scenes();
  gesture_ = StripGesture();
  lay(*display, cardOf(active_, 0));
}

void SceneStrip::lay(const Display& display, std::size_t current) {
  displayID_ = display.id;
  // Falls back to the full bounds when the display reports no valid usable area.
  const Rect& usable = display.usable.valid() ? display.usable : display.bounds;
  const double width = StripCards::widthFor(shown_.size(), usable.width - 2 * kEdge);
  cards_.emplace(shown_.size(), current, width);
  // Centred in the usable area: a 1000-wide strip on a usable area at x 0, 1920 wide, starts at x
  // 460.
  parts_.overlay.show(Rect{usable.x + (usable.width - width) / 2, usable.y + (usable.height - StripCards::height) / 2,
                           width, StripCards::height});
  paint();
  // Pictures not drawn yet (or of changed scenes) show as they arrive.
  previews_.refresh(shown_, [this] {
    if (isOpen()) paint();
  });
}

void SceneStrip::scenesChanged() {
  if (!cards_) return;  // opening reads the scenes afresh
  const std::vector<Display> displays = parts_.windows.displays();
  const auto display = std::find_if(displays.begin(), displays.end(),
                                    [&](const Display& candidate) { return candidate.id == displayID_; });
  // A strip whose display has gone is closed rather than moved.
  if (display == displays.end()) return close();
  // The current card stays on its scene while that scene is there.
  const std::size_t before = cards_->current();
  const std::optional<Uuid> currentScene =
      before < shown_.size() ? std::optional<Uuid>(shown_[before].id) : std::nullopt;
  shown_ = scenes();
  // With five scenes, current card 4, and that scene deleted, cardOf misses and the index clamps
  // to min(4, 3) = 3, the new last card.
  lay(*display, cardOf(currentScene, shown_.empty() ? 0 : std::min(before, shown_.size() - 1)));
}

std::size_t SceneStrip::cardOf(const std::optional<Uuid>& scene, std::size_t otherwise) const {
  // A nullopt scene never equals an id, so the fallback is used.
  const auto found =
      std::find_if(shown_.begin(), shown_.end(), [&](const Scene& candidate) { return candidate.id == scene; });
  return found != shown_.end() ? static_cast<std::size_t>(found - shown_.begin()) : otherwise;
}

void SceneStrip::close() {
  // Already closed: nothing to cancel or hide, so close may be called repeatedly.
  if (!cards_) return;
  cards_.reset();
  shown_.clear();
  timer_->timer.cancel();
  timer_->gesture.cancel();
  parts_.overlay.hide();
}

void SceneStrip::togglePin() {
  // When following, the pin fixes the strip to the display it is on; when pinned, the pin sets
  // following again, starting from that display.
  if (preference_.follow) {
    preference_.choose(displayID_);
  } else {
    preference_.setFollow(true, displayID_);
  }
  remember();
  paint();
}

void SceneStrip::remember() {
  if (const std::shared_ptr<Desktop> desktop = parts_.desktop.lock()) desktop->setDisplayPreference(preference_);
  try {
    parts_.preferenceFile.save(preference_);
  } catch (const std::exception& error) {
    // The strip works on; it opens where it did before the next start.
    parts_.report("The strip's display could not be remembered (" + std::string(error.what()) + ").");
  }
}

void SceneStrip::choose(std::size_t index) {
  if (index >= shown_.size()) return;
  // Copied before close, which clears shown_.
  const Uuid scene = shown_[index].id;
  close();
  parts_.commands.select(scene);
}

void SceneStrip::moved(bool changed) {
  if (changed) animate();
}

void SceneStrip::handle(const OverlayEvent& event) {
  if (!cards_) return;
  // Sampled once, so every step of this event uses the same instant.
  const double time = now();
  switch (event.kind) {
    case OverlayEvent::key:
      switch (event.keysym) {
        case Keysym::left:
        case Keysym::up: return moved(cards_->move(-1, time));
        case Keysym::right:
        case Keysym::down: return moved(cards_->move(1, time));
        case Keysym::home: return moved(cards_->moveTo(0, time));
        case Keysym::end: return moved(cards_->moveTo(static_cast<std::int64_t>(cards_->count()) - 1, time));
        case Keysym::returnKey:
        case Keysym::keypadEnter: return choose(cards_->current());
        case Keysym::escape: return close();
        case Keysym::letterA + ('p' - 'a'): return togglePin();
        default:
          // Digits 1 to 9 pick cards 0 to 8, matching the numbers painted on the first nine cards;
          // 0 is ignored.
          if (event.keysym > Keysym::digit0 && event.keysym <= Keysym::digit0 + 9)
            return moved(cards_->moveTo(event.keysym - Keysym::digit0 - 1, time));
          return;
      }
    case OverlayEvent::click: {
      const ScreenPoint at{event.x, event.y};
      if (inside(at, pinBox(cards_->width()))) return togglePin();
      if (const std::optional<std::size_t> card = cards_->cardAt(event.x, event.y, cards_->offset(time)))
        return choose(*card);
      return;
    }
    case OverlayEvent::wheel:
      // Vertical wheel motion wins; horizontal is used only when there is none.
      return moved(cards_->move(static_cast<std::int64_t>(event.dy != 0 ? event.dy : event.dx), time));
    case OverlayEvent::scroll:
    case OverlayEvent::scrollEnd: {
      const int steps = gesture_.feed(event);
      if (gesture_.tracking()) {
        // The event's own clock and the local clock are paired, so the pause timer can translate
        // local time into gesture time.
        gestureTime_ = event.time;
        gestureClock_ = time;
        watchGesture();
      }
      // The card move is tried only when the gesture gave whole steps.
      return moved(steps != 0 && cards_->move(steps, time));
    }
    case OverlayEvent::exposed: return paint();
    case OverlayEvent::focusLost: return close();
  }
}

void SceneStrip::animate() {
  paint();
  // Repaints every call, but re-arms only while a scroll runs and no wait is pending; a cancelled
  // wait stops the chain.
  if (timer_->running || !cards_ || !cards_->scrolling(now())) return;
  timer_->running = true;
  timer_->timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(kFrame));
  timer_->timer.async_wait([this](const std::error_code& error) {
    timer_->running = false;
    if (!error) animate();
  });
}

void SceneStrip::watchGesture() {
  // Re-arming cancels the previous wait, so the pause counts from the latest gesture event.
  timer_->gesture.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(StripGesture::pause)));
  timer_->gesture.async_wait([this](const std::error_code& error) {
    if (error || !cards_) return;
    const double time = now();
    // With the last event at 100.0 in gesture time, seen at 5000.0 locally, a firing at 5000.2
    // passes 100.2.
    const int steps = gesture_.idle(gestureTime_ + (time - gestureClock_));
    moved(steps != 0 && cards_->move(steps, time));
  });
}

void SceneStrip::paint() {
  if (!cards_) return;
  const double offset = cards_->offset(now());
  const double width = cards_->width();
  parts_.overlay.paint([&](cairo_t* context) {
    setColour(context, kGround);
    cairo_paint(context);
    const std::string where = preference_.follow ? "follows the pointer (P pins it to " + displayID_ + ")"
                                                 : "pinned to " + displayID_ + " (P lets it follow the pointer)";
    text(context, StripCards::margin, StripCards::header - 6, 13, kDim, "Scenes \u00b7 " + where,
         width - 3 * StripCards::margin - kPinSize);
    // The pin: filled while pinned.
    const Rect pin = pinBox(width);
    cairo_new_path(context);
    cairo_arc(context, pin.x + pin.width / 2, pin.y + pin.height / 2, pin.width / 2 - 2, 0, 2 * std::numbers::pi);
    setColour(context, preference_.follow ? kDim : kCurrent);
    if (preference_.follow) {
      cairo_set_line_width(context, 2);
      cairo_stroke(context);
    } else {
      cairo_fill(context);
    }
    if (shown_.empty()) {
      text(context, StripCards::margin, StripCards::height / 2, 15, kText,
           "No scenes yet: record one with kadrel new NAME.", width - 2 * StripCards::margin);
    }
    for (std::size_t index = 0; index < shown_.size(); ++index) {
      const Rect card = cards_->card(index, offset);
      // Cards wholly outside the strip's width are skipped.
      if (card.x + card.width < 0 || card.x > width) continue;
      const Scene& scene = shown_[index];
      setColour(context, kCard);
      cairo_rectangle(context, card.x, card.y, card.width, card.height);
      cairo_fill(context);
      // The preview is centred across the card, and the same inset is kept at the top and for the
      // text.
      const double inset = (card.width - StripPreviews::width) / 2;
      if (cairo_surface_t* picture = previews_.find(scene)) {
        cairo_set_source_surface(context, picture, card.x + inset, card.y + inset);
        cairo_paint(context);
      } else {
        setColour(context, kGround);
        cairo_rectangle(context, card.x + inset, card.y + inset, StripPreviews::width, StripPreviews::height);
        cairo_fill(context);
      }
      const double textX = card.x + inset;
      const double textWidth = card.width - 2 * inset;
      const double below = card.y + inset + StripPreviews::height;
      // Only the first nine cards get a number, the ones the digit keys reach.
      const std::string place = index < 9 ? std::to_string(index + 1) + "  " : "";
      text(context, textX, below + 22, 14, kText, place + scene.name, textWidth);
      const std::size_t count = scene.windows.size();
      std::string detail = std::to_string(count) + (count == 1 ? " window" : " windows");
      if (scene.id == active_) detail += "  \u00b7  active";
      text(context, textX, below + 42, 12, scene.id == active_ ? kActive : kDim, detail, textWidth);
      if (index == cards_->current()) {
        setColour(context, kCurrent);
        cairo_set_line_width(context, 3);
        cairo_rectangle(context, card.x + 1.5, card.y + 1.5, card.width - 3, card.height - 3);
        cairo_stroke(context);
      }
      if (scene.id == active_) {
        setColour(context, kActive);
        cairo_rectangle(context, card.x, card.y + card.height - 4, card.width, 4);
        cairo_fill(context);
      }
    }
  });
}

}  // namespace kadrel::desktop
