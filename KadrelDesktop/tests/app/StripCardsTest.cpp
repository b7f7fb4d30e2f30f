// The scene strip's row of cards: where they are, and the scroll between them.
#include <gtest/gtest.h>

#include <kadrel/WindowMotion.hpp>

#include "app/StripCards.hpp"

namespace kadrel::desktop {
namespace {

constexpr double kStep = StripCards::cardWidth + StripCards::gap;

TEST(StripCards, MovesStayWithinTheCardsAndScrollAlongTheMotionCurveToCentreTheCurrentCard) {
  // 20 cards in a strip that shows about four.
  StripCards cards(20, 0, 1000);
  EXPECT_EQ(cards.offset(0), 0);
  EXPECT_FALSE(cards.move(-1, 0));
  ASSERT_TRUE(cards.moveTo(10, 5));
  const double target = StripCards::margin + 10 * kStep + StripCards::cardWidth / 2 - 500;
  // Half way through, the ease-out curve has gone 87.5 % of the way.
  EXPECT_NEAR(cards.offset(5 + WindowMotion::duration / 2), target * 0.875, 1e-6);
  EXPECT_TRUE(cards.scrolling(5 + WindowMotion::duration / 2));
  EXPECT_DOUBLE_EQ(cards.offset(5 + WindowMotion::duration), target);
  EXPECT_FALSE(cards.scrolling(5 + WindowMotion::duration));
  // The current card is in the middle of the window.
  const Rect current = cards.card(10, target);
  EXPECT_DOUBLE_EQ(current.x + current.width / 2, 500);
  EXPECT_EQ(cards.cardAt(500, current.y + 10, target), 10u);
  EXPECT_EQ(cards.cardAt(500, current.y - 10, target), std::nullopt);

  // The last card: the row's end stays at the window's edge.
  ASSERT_TRUE(cards.moveTo(99, 10));
  EXPECT_EQ(cards.current(), 19u);
  const Rect last = cards.card(19, cards.offset(11));
  EXPECT_DOUBLE_EQ(last.x + last.width + StripCards::margin, 1000);
}

TEST(StripCards, AStripWiderThanItsCardsNeverScrolls) {
  EXPECT_EQ(StripCards::widthFor(3, 1800), 2 * StripCards::margin + 3 * kStep - StripCards::gap);
  EXPECT_EQ(StripCards::widthFor(30, 1800), 1800);
  EXPECT_EQ(StripCards::widthFor(0, 1800), 2 * StripCards::margin + StripCards::cardWidth);
  StripCards cards(3, 0, StripCards::widthFor(3, 1800));
  cards.moveTo(2, 0);
  EXPECT_EQ(cards.offset(1), 0);
  StripCards none(0, 5, 300);
  EXPECT_FALSE(none.move(1, 0));
  EXPECT_EQ(none.cardAt(50, 100, 0), std::nullopt);
}

}  // namespace
}  // namespace kadrel::desktop
