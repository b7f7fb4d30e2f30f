/*
 * Lays cards at fixed spacing and scrolls the row by one horizontal offset. moveTo records the
 * offset at that moment as the start and the centred target as the end, so a move made mid-scroll
 * continues from where the row is. offset follows the curve between the two over WindowMotion's
 * duration, and card and cardAt use whatever offset they are given.
 */
#include "app/StripCards.hpp"

#include <algorithm>
#include <cmath>

#include <kadrel/WindowMotion.hpp>

namespace kadrel::desktop {
namespace {

constexpr double kMinimumWidth = 2 * StripCards::margin + StripCards::cardWidth;

}  // namespace

StripCards::StripCards(std::size_t count, std::size_t current, double width)
    : count_(count), current_(count == 0 ? 0 : std::min(current, count - 1)), width_(width) {
  from_ = to_ = target();
}

double StripCards::widthFor(std::size_t count, double available) {
  // Example: 3 cards want 2*16 + 3*256 - 16 = 784 pixels; with 600 available the strip is 600
  // wide, and it is never narrower than one card plus margins (272) unless the space itself is.
  const double wanted = 2 * margin + static_cast<double>(count) * (cardWidth + gap) - (count > 0 ? gap : 0);
  return std::max(std::min(wanted, available), std::min(kMinimumWidth, available));
}

double StripCards::target() const {
  const double row = static_cast<double>(count_) * (cardWidth + gap) - gap + 2 * margin;
  if (row <= width_) return 0;
  const double centre = margin + static_cast<double>(current_) * (cardWidth + gap) + cardWidth / 2;
  // Example: 10 cards, width 600, current 5: row 2576, centre 16 + 1280 + 120 = 1416, so the
  // offset is 1116, within 0 to 1976.
  return std::clamp(centre - width_ / 2, 0.0, row - width_);
}

bool StripCards::moveTo(std::int64_t index, double now) {
  if (count_ == 0) return false;
  const auto wanted =
      static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count_) - 1));
  if (wanted == current_) return false;
  from_ = offset(now);
  current_ = wanted;
  to_ = target();
  start_ = now;
  return true;
}

double StripCards::offset(double now) const {
  // The curve moves frames; the offset is a frame's x.
  const std::optional<Rect> frame =
      WindowMotion::frame(Rect{from_, 0, 1, 1}, Rect{to_, 0, 1, 1}, (now - start_) / WindowMotion::duration);
  // With no frame from the curve, the scroll counts as finished at its target.
  return frame ? frame->x : to_;
}

bool StripCards::scrolling(double now) const { return from_ != to_ && now - start_ < WindowMotion::duration; }

Rect StripCards::card(std::size_t index, double offset) const {
  return Rect{margin + static_cast<double>(index) * (cardWidth + gap) - offset, header + margin, cardWidth, cardHeight};
}

std::optional<std::size_t> StripCards::cardAt(double x, double y, double offset) const {
  for (std::size_t index = 0; index < count_; ++index) {
    const Rect box = card(index, offset);
    if (x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height) return index;
  }
  return std::nullopt;
}

}  // namespace kadrel::desktop
