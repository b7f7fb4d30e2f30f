#pragma once
// The scene strip's cards laid out in a row: where each card is, which one
// is current, and how far the row is scrolled. Scrolling to a new current
// card is animated along `WindowMotion`'s curve. Pure: times are given, in
// seconds, and sizes are pixels of the strip's window.

#include <cstddef>
#include <cstdint>
#include <optional>

#include <kadrel/Geometry.hpp>

namespace kadrel::desktop {

class StripCards {
 public:
  static constexpr double cardWidth = 240;
  static constexpr double cardHeight = 196;
  static constexpr double previewHeight = 132;  // the scene's picture, at the top of a card
  static constexpr double gap = 16;             // between cards
  static constexpr double header = 32;          // the strip's title line, above the cards
  static constexpr double margin = 16;          // around the cards
  static constexpr double height = header + cardHeight + 2 * margin;

  // `count` cards in a strip `width` pixels wide, `current` the current one
  // (the last when beyond it), scrolled to show it.
  StripCards(std::size_t count, std::size_t current, double width);

  // The width a strip of `count` cards wants, at most `available`.
  static double widthFor(std::size_t count, double available);

  std::size_t count() const { return count_; }
  double width() const { return width_; }
  std::size_t current() const { return current_; }

  // Makes card `index` (kept within the cards) the current one and starts
  // scrolling toward it at `now`; false when it was current already.
  bool moveTo(std::int64_t index, double now);
  bool move(std::int64_t steps, double now) { return moveTo(static_cast<std::int64_t>(current_) + steps, now); }

  // How far the row is scrolled at `now`, and whether it still moves then.
  double offset(double now) const;
  bool scrolling(double now) const;

  // Card `index` in the strip's window, scrolled by `offset`.
  Rect card(std::size_t index, double offset) const;
  // The card at (x, y) of the window, scrolled by `offset`.
  std::optional<std::size_t> cardAt(double x, double y, double offset) const;

 private:
  // The offset that shows the current card: centred, never past the ends.
  double target() const;

  std::size_t count_;
  std::size_t current_;
  double width_;
  double from_ = 0;  // the offset the scroll started at
  double to_ = 0;
  double start_ = 0;  // when it started
};

}  // namespace kadrel::desktop
