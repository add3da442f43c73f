/*
 * Checks the tracker that edits a lens circle as a square box. SetBox fixes the centre and five
 * handles: the four edge midpoints and the centre. HitTest maps a pointer to a handle, and after
 * SetActiveHandle, MoveActiveHandleTo either resizes the box around its centre or moves it whole.
 * Each case gets a fresh tracker from TrackerWithBox, so no state is carried between them.
 */
#include "circle_tracker.h"

#include <gtest/gtest.h>

namespace kalibro {
namespace {

CCircleTracker TrackerWithBox(const RECT& box) {
  CCircleTracker tracker;
  tracker.SetBox(box);
  return tracker;
}

TEST(CircleTrackerTest, HandlesSitOnTheBoxEdgesAndItsCentre) {
  const CCircleTracker tracker = TrackerWithBox({100, 134, 300, 334});
  EXPECT_EQ(tracker.Centre().x, 200);
  EXPECT_EQ(tracker.Centre().y, 234);
  // Handle numbers index this array in the order top, right, bottom, left, centre, around the
  // centre (200, 234).
  const POINT expected[] = {{200, 134}, {300, 234}, {200, 334}, {100, 234}, {200, 234}};
  for (int h = 0; h < CCircleTracker::kHandleCount; ++h) {
    EXPECT_EQ(tracker.HandlePoint(h).x, expected[h].x) << h;
    EXPECT_EQ(tracker.HandlePoint(h).y, expected[h].y) << h;
  }
}

TEST(CircleTrackerTest, HitTestTakesTheFirstHandleWithin30PixelsInXAndY) {
  const CCircleTracker tracker = TrackerWithBox({100, 134, 300, 334});
  struct Case {
    POINT point;
    int handle;
  };
  // The bounds are inclusive: (230, 104) is exactly 30 off top's (200, 134) on both axes and hits,
  // while (231, 134) is 31 off in x and more than 30 from every other handle.
  const Case cases[] = {
      {{200, 134}, CCircleTracker::kTop},      {{230, 104}, CCircleTracker::kTop},
      {{231, 134}, CCircleTracker::kNoHandle}, {{330, 264}, CCircleTracker::kRight},
      {{200, 360}, CCircleTracker::kBottom},   {{75, 234}, CCircleTracker::kLeft},
      {{205, 230}, CCircleTracker::kCentre},   {{150, 180}, CCircleTracker::kNoHandle},
      {{0, 0}, CCircleTracker::kNoHandle},
  };
  for (const Case& c : cases) EXPECT_EQ(tracker.HitTest(c.point), c.handle) << c.point.x << "," << c.point.y;
  // Handles closer than 30 pixels: the lower number wins.
  const CCircleTracker tiny = TrackerWithBox({100, 100, 120, 120});
  // Every handle of this 20-pixel box lies within 10 pixels of (110, 110), so the first in handle
  // order, kTop, is returned.
  EXPECT_EQ(tiny.HitTest({110, 110}), CCircleTracker::kTop);
}

TEST(CircleTrackerTest, EdgeHandlesChangeTheRadiusAroundTheFixedCentre) {
  struct Case {
    int handle;
    POINT to;
    RECT box;
  };
  // The new half-size is the distance from the centre (200, 334) along the handle's own axis:
  // right to x 340 gives 140, hence {60, 194, 340, 474}.
  const Case cases[] = {
      {CCircleTracker::kRight, {340, 250}, {60, 194, 340, 474}},    // half-size 140: the pointer's x only
      {CCircleTracker::kTop, {0, 184}, {50, 184, 350, 484}},        // half-size 150
      {CCircleTracker::kBottom, {999, 354}, {180, 314, 220, 354}},  // half-size 20
      {CCircleTracker::kLeft, {170, 0}, {170, 304, 230, 364}},      // half-size 30
      // Dragged across the centre: the corners are swapped back.
      {CCircleTracker::kRight, {180, 334}, {180, 314, 220, 354}},
  };
  for (const Case& c : cases) {
    CCircleTracker tracker = TrackerWithBox({100, 234, 300, 434});  // centre (200, 334)
    tracker.SetActiveHandle(c.handle);
    tracker.MoveActiveHandleTo(c.to);
    EXPECT_EQ(tracker.Box(), c.box) << "handle " << c.handle;
    EXPECT_EQ(tracker.Centre().x, 200);
    EXPECT_EQ(tracker.Centre().y, 334);
  }
}

TEST(CircleTrackerTest, TheCentreHandleMovesTheCircleAndKeepsItsRadius) {
  CCircleTracker tracker = TrackerWithBox({100, 234, 300, 434});
  tracker.SetActiveHandle(CCircleTracker::kCentre);
  // The centre goes to the pointer itself, not by a drag offset: half-size 100 around (260, 300)
  // gives {160, 200, 360, 400}.
  tracker.MoveActiveHandleTo({260, 300});
  EXPECT_EQ(tracker.Box(), (RECT{160, 200, 360, 400}));
  EXPECT_EQ(tracker.HandlePoint(CCircleTracker::kRight).x, 360);
  tracker.SetActiveHandle(CCircleTracker::kNoHandle);
  tracker.MoveActiveHandleTo({0, 0});  // no active handle: nothing moves
  EXPECT_EQ(tracker.Box(), (RECT{160, 200, 360, 400}));
}

TEST(CircleTrackerTest, CursorsNameTheDirectionOfEachHandle) {
  EXPECT_STREQ(CCircleTracker::CursorFor(CCircleTracker::kTop), "ns-resize");
  EXPECT_STREQ(CCircleTracker::CursorFor(CCircleTracker::kBottom), "ns-resize");
  EXPECT_STREQ(CCircleTracker::CursorFor(CCircleTracker::kLeft), "ew-resize");
  EXPECT_STREQ(CCircleTracker::CursorFor(CCircleTracker::kRight), "ew-resize");
  EXPECT_STREQ(CCircleTracker::CursorFor(CCircleTracker::kCentre), "pointer");
  EXPECT_STREQ(CCircleTracker::CursorFor(CCircleTracker::kNoHandle), "default");
}

}  // namespace
}  // namespace kalibro
