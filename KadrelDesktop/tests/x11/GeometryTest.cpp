// Frames, usable areas and display layouts: the arithmetic between X's root
// pixels and the global space.
#include <gtest/gtest.h>

#include "x11/FrameGeometry.hpp"
#include "x11/MonitorLayout.hpp"
#include "x11/UsableArea.hpp"

namespace kadrel::desktop::x11 {
namespace {

TEST(FrameGeometry, OuterFrameAddsBorderAndDecorationsAndShiftsToTheOrigin) {
  // Each case gives the client's x, y, width, height and border, the frame extents as left, right,
  // top and bottom, the origin, and the frame expected in global space.
  struct Case {
    ClientGeometry client;
    FrameExtents extents;
    RootPoint origin;
    Rect frame;
  };
  // Traced with extents {2, 3, 24, 4}: x is 100-2=98, y is 50-24=26, width is 400+2+3=405 and
  // height is 300+24+4=328. A border of 1 takes another 1 off x and y and adds 2 to each size,
  // giving 97, 25, 407 and 330. Origin 1920 turns x 98 into -1822.
  const Case cases[] = {
      {{100, 50, 400, 300, 0}, {}, {}, {100, 50, 400, 300}},
      {{100, 50, 400, 300, 0}, {2, 3, 24, 4}, {}, {98, 26, 405, 328}},
      {{100, 50, 400, 300, 1}, {2, 3, 24, 4}, {}, {97, 25, 407, 330}},
      // Primary monitor to the right of another: left of it is negative.
      {{100, 50, 400, 300, 0}, {2, 3, 24, 4}, {1920, 0}, {-1822, 26, 405, 328}},
  };
  for (const Case& c : cases) EXPECT_EQ(outerFrame(c.client, c.extents, c.origin), c.frame);
}

TEST(FrameGeometry, MoveResizeRequestLandsTheOuterFrameWhereAsked) {
  const FrameExtents extents{2, 3, 24, 4};
  const RootPoint origin{1920, 0};
  const Rect frame{-500, 40, 640, 480};
  // The root x is -500+1920=1420. The sizes lose the left and right extents (5) or the top and
  // bottom extents (28), plus twice the border.
  const MoveResizeRequest request = moveResizeRequest(frame, extents, 1, origin);
  // North-west gravity: the request's corner is the frame's; the manager
  // then puts the client inside its decorations.
  EXPECT_EQ(request, (MoveResizeRequest{1420, 40, 640 - 5 - 2, 480 - 28 - 2}));
  // This rebuilds where the client lands inside its decorations: the left extent plus the border
  // across, and the top extent plus the border down.
  const ClientGeometry placed{request.x + 2 + 1, request.y + 24 + 1, request.width, request.height, 1};
  EXPECT_EQ(outerFrame(placed, extents, origin), frame);
}

TEST(FrameGeometry, MoveResizeRequestStaysWithinWhatTheProtocolCarries) {
  const FrameExtents extents{5, 5, 30, 5};
  // The position rounds to 10 and 21. The 8x8 frame is smaller than its extents, so each size
  // stops at 1.
  EXPECT_EQ(moveResizeRequest({10.4, 20.6, 8, 8}, extents, 0, {}), (MoveResizeRequest{10, 21, 1, 1}));
  // The position is held to the signed 16-bit range. 32757 is 32767 less the left and right
  // extents (10), and 32732 is 32767 less the top and bottom extents (35).
  EXPECT_EQ(moveResizeRequest({-1e300, 1e300, 1e12, 1e12}, extents, 0, {}),
            (MoveResizeRequest{-32768, 32767, 32757, 32732}));
}

// Two 1920x1080 monitors side by side on a 3840x1080 screen.
const Rect kLeft{0, 0, 1920, 1080};
const Rect kRight{1920, 0, 1920, 1080};

// The twelve values follow _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then start and end
// pairs for the left, right, top and bottom edges.
Strut partial(std::array<std::int64_t, 12> values) { return Strut{values}; }

TEST(UsableArea, StrutsReduceOnlyTheMonitorsTheyReach) {
  struct Case {
    const char* name;
    std::vector<Strut> struts;
    Rect left;
    Rect right;
  };
  // The end coordinates are inclusive. A bottom strut over x 0..1919 takes 48 only off the left
  // monitor (1080-48=1032). A top strut ending at 1919 does not reach x 1920. A bottom strut of
  // 1080 would leave the right monitor no height, so it is not applied.
  const Case cases[] = {
      {"no struts", {}, kLeft, kRight},
      {"panel along the whole top",
       {Strut::fromStrut(0, 0, 30, 0, 3840, 1080)},
       {0, 30, 1920, 1050},
       {1920, 30, 1920, 1050}},
      {"bottom dock on the left monitor only",
       {partial({0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 1919})},
       {0, 0, 1920, 1032},
       kRight},
      {"top panel ending where the right monitor starts (touching is not reaching)",
       {partial({0, 0, 25, 0, 0, 0, 0, 0, 0, 1919, 0, 0})},
       {0, 25, 1920, 1055},
       kRight},
      {"right-edge dock", {partial({0, 64, 0, 0, 0, 0, 100, 900, 0, 0, 0, 0})}, kLeft, {1920, 0, 1856, 1080}},
      {"left-edge dock reaches only the left monitor",
       {partial({64, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0})},
       {64, 0, 1856, 1080},
       kRight},
      {"the larger of two struts on one edge wins",
       {Strut::fromStrut(0, 0, 30, 0, 3840, 1080), partial({0, 0, 50, 0, 0, 0, 0, 0, 2000, 2100, 0, 0})},
       {0, 30, 1920, 1050},
       {1920, 50, 1920, 1030}},
      {"a strut claiming a whole monitor leaves it whole",
       {partial({0, 0, 0, 1080, 0, 0, 0, 0, 0, 0, 1920, 3839})},
       kLeft,
       kRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(usableArea(kLeft, 3840, 1080, c.struts, std::nullopt), c.left);
    EXPECT_EQ(usableArea(kRight, 3840, 1080, c.struts, std::nullopt), c.right);
  }
}

TEST(UsableArea, WorkAreaStandsInOnlyWithoutStruts) {
  const Rect workArea{0, 28, 3840, 1052};
  // With no struts, the work area is intersected with the monitor: {0, 28, 3840, 1052} cut to x
  // 1920..3839.
  EXPECT_EQ(usableArea(kRight, 3840, 1080, {}, workArea), (Rect{1920, 28, 1920, 1052}));
  // A work area beside the monitor says nothing about it.
  EXPECT_EQ(usableArea(kRight, 3840, 1080, {}, Rect{0, 0, 1920, 1080}), kRight);
  // When any strut is given, the work area is ignored: the 10-pixel top strut decides.
  EXPECT_EQ(usableArea(kRight, 3840, 1080, {Strut::fromStrut(0, 0, 10, 0, 3840, 1080)}, workArea),
            (Rect{1920, 10, 1920, 1070}));
}

TEST(MonitorLayout, PrimaryComesFirstAndItsCornerIsTheOrigin) {
  const std::vector<MonitorRecord> monitors{{"HDMI-1", false, 0, 0, 1920, 1080}, {"DP-1", true, 1920, 0, 2560, 1440}};
  const DisplayLayout layout =
      layoutDisplays(monitors, 4480, 1440, {Strut::fromStrut(0, 0, 30, 0, 4480, 1440)}, std::nullopt);
  // DP-1 is primary at x 1920, so its corner becomes the origin and HDMI-1 at x 0 moves to -1920.
  EXPECT_EQ(layout.origin, (RootPoint{1920, 0}));
  ASSERT_EQ(layout.displays.size(), 2u);
  EXPECT_EQ(layout.displays[0], (Display{"DP-1", "DP-1", {0, 0, 2560, 1440}, {0, 30, 2560, 1410}}));
  // The 30-pixel top strut spans the whole screen, so both monitors lose 30 from the top.
  EXPECT_EQ(layout.displays[1], (Display{"HDMI-1", "HDMI-1", {-1920, 0, 1920, 1080}, {-1920, 30, 1920, 1050}}));
}

TEST(MonitorLayout, WithoutAUsableMonitorTheScreenIsOneDisplay) {
  for (const auto& monitors :
       {std::vector<MonitorRecord>{}, std::vector<MonitorRecord>{{"VIRTUAL", true, 0, 0, 0, 0}}}) {
    const DisplayLayout layout = layoutDisplays(monitors, 1024, 768, {}, std::nullopt);
    ASSERT_EQ(layout.displays.size(), 1u);
    EXPECT_EQ(layout.displays[0].id, kWholeScreenID);
    EXPECT_EQ(layout.displays[0].bounds, (Rect{0, 0, 1024, 768}));
  }
  // No primary flagged: the first listed is the primary.
  const DisplayLayout layout =
      layoutDisplays({{"A", false, 100, 0, 800, 600}, {"B", false, 900, 0, 800, 600}}, 1700, 600, {}, std::nullopt);
  EXPECT_EQ(layout.origin, (RootPoint{100, 0}));
  // B sits at x 900, so with A's corner at 100 as the origin its x is 800.
  EXPECT_EQ(layout.displays[1].bounds, (Rect{800, 0, 800, 600}));
}

}  // namespace
}  // namespace kadrel::desktop::x11
