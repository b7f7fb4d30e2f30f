#pragma once

namespace kadrel {

// The swipe gesture of the scene strip. Fed the gesture's offset (or its
// movements) with timestamps, it locks the gesture to one axis once it has
// moved far enough, keeps the horizontal velocity of the latest movement,
// and at the end decides whether a swipe in a given direction counts.
// Offsets are in points, times in seconds.
class StripSwipe {
 public:
  // The gesture locks to an axis once its distance from the start reaches
  // this, and to the horizontal one when |x| >= horizontalDominance * |y|.
  static constexpr double axisLockDistance = 10;
  static constexpr double horizontalDominance = 1.5;
  // A movement yields a velocity only when it follows the previous sample by
  // more than 0 and less than this; longer pauses measure nothing.
  static constexpr double velocitySampleWindow = 0.2;
  // At the end, the velocity counts only when the last horizontal movement
  // is at most this old.
  static constexpr double velocityFreshness = 0.12;
  // A swipe counts when it travelled at least minimumTravel, fell back from
  // its furthest point by less than maximumPullBack, is not moving back
  // faster than reverseVelocityLimit allows, and either travelled
  // commitTravel or moves at commitVelocity or faster.
  static constexpr double minimumTravel = 24;
  static constexpr double maximumPullBack = 12;
  static constexpr double reverseVelocityLimit = -100;
  static constexpr double commitTravel = 48;
  static constexpr double commitVelocity = 350;

  StripSwipe() = default;

  // Whether a gesture is in progress.
  bool tracking() const { return tracking_; }

  // A scroll delta as the fingers moved: scroll events report it reversed
  // unless the system's direction is inverted.
  static double physicalDelta(double delta, bool inverted) { return inverted ? delta : -delta; }

  // The gesture is at offset (x, y) from its start at `time`. A non-finite
  // number ends the gesture.
  void update(double x, double y, double time);

  // The gesture moved by (dx, dy) at `time`.
  void add(double dx, double dy, double time) { update(x_ + dx, y_ + dy, time); }

  // Ends the gesture without a decision.
  void reset() { *this = StripSwipe(); }

  // Whether the gesture, ending at `time`, counts as a swipe toward the left
  // (or toward the right); always ends the gesture.
  bool finish(bool towardLeft, double time);

 private:
  enum class Axis { undecided, horizontal, vertical };

  Axis axis_ = Axis::undecided;
  double initialDirection_ = 0;  // the sign of x when the gesture locked horizontally
  bool tracking_ = false;
  double x_ = 0;
  double y_ = 0;
  double minX_ = 0;  // never above 0
  double maxX_ = 0;  // never below 0
  double lastTime_ = 0;
  double movementTime_ = 0;  // the latest sample that changed x
  double velocityX_ = 0;     // measured at movementTime_
};

}  // namespace kadrel
