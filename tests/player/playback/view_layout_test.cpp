// The layout arithmetic shared by the player and domeview-play, and the
// camera profile (dozured.cfg, calibration beside the media, rear cameras).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "playback/camera_config.h"
#include "playback/view_layout.h"
#include "temp_folder.h"

namespace {

using namespace playback;

struct Rect {
  int x, y, w, h;
  bool operator==(const Rect&) const = default;
};

std::vector<Rect> RectsOf(const LayoutPlan& plan) {
  std::vector<Rect> rects;
  for (const ViewportPlan& v : plan.viewports) rects.push_back({v.x, v.y, v.width, v.height});
  return rects;
}

TEST(ViewLayoutTest, RectanglesDrawModesAndLimitSetsOfEachLayout) {
  const struct {
    int layout, w, h;
    int mode, limits;
    std::vector<Rect> rects;
  } cases[] = {
      {kLayoutFour, 1280, 720, kDrawPerspective, 3, {{0, 0, 640, 360}, {640, 0, 640, 360}, {0, 360, 640, 360}, {640, 360, 640, 360}}},
      {kLayoutTwo, 1280, 720, kDrawPerspective, 2, {{320, 0, 640, 360}, {320, 360, 640, 360}}},
      {kLayoutWide, 1280, 720, kDrawWide, 0, {{0, 0, 1280, 720}}},
      {kLayoutSingle, 1280, 720, kDrawPerspective, 1, {{0, 0, 1280, 720}}},
      {kLayoutCylinder, 1920, 400, kDrawRing, -1, {{331, 0, 1256, 400}}},
      {kLayoutCylinder, 800, 600, kDrawRing, -1, {{0, 172, 800, 254}}},
      {kLayoutFour, 1281, 721, kDrawPerspective, 3, {{0, 0, 640, 360}, {640, 0, 640, 360}, {0, 360, 640, 360}, {640, 360, 640, 360}}},
  };
  for (const auto& c : cases) {
    const LayoutPlan plan = PlanLayout(c.layout, kFaceDown, c.w, c.h, false);
    EXPECT_EQ(RectsOf(plan), c.rects) << "layout " << c.layout << " " << c.w << "x" << c.h;
    EXPECT_EQ(plan.drawMode, c.mode);
    EXPECT_EQ(plan.limitSet, c.limits);
  }
}

// The strip is upright as unrolled for a lens looking at the ground and
// rolled half a turn for one looking at the sky (its centre is the zenith).
TEST(ViewLayoutTest, CylinderIsRolledOverOnlyForTheUpFace) {
  const struct {
    int face;
    Angles angles;
  } cases[] = {{kFaceUp, {0, 0, 180}}, {kFaceDown, {0, 0, 0}}, {kFaceLeft, {0, 0, 0}}, {kFaceRight, {0, 0, 0}}};
  for (const auto& c : cases) {
    const LayoutPlan plan = PlanLayout(kLayoutCylinder, c.face, 1280, 720, false);
    ASSERT_EQ(plan.viewports.size(), 1u);
    EXPECT_TRUE(plan.setAngles);
    EXPECT_EQ(plan.viewports[0].angles, c.angles) << "face " << c.face;
  }
}

TEST(ViewLayoutTest, RearCameraIsOneFlatViewWhateverTheLayout) {
  for (int layout : {kLayoutWide, kLayoutTwo, kLayoutCylinder, kLayoutFour}) {
    const LayoutPlan plan = PlanLayout(layout, kFaceUp, 1280, 720, true);
    EXPECT_EQ(plan.drawMode, kDrawFlat);
    EXPECT_EQ(RectsOf(plan), (std::vector<Rect>{{0, 0, 1280, 720}}));
    EXPECT_FALSE(plan.setAngles);
    EXPECT_EQ(plan.limitSet, -1);
  }
}

// Compass bearing a view looks at: 90 - a1, as the engine turns a view.
int BearingOf(const Angles& a) { return ((90 - static_cast<int>(a[1])) % 360 + 360) % 360; }

TEST(ViewLayoutTest, FourViewsReadNorthEastSouthWestAndTwoViewsForwardOverBack) {
  for (int face : {kFaceUp, kFaceDown}) {
    const LayoutPlan four = PlanLayout(kLayoutFour, face, 1280, 720, false);
    // Rows count from the bottom: viewports 2 and 3 are the top row.
    EXPECT_EQ(BearingOf(four.viewports[2].angles), 0) << face;    // top left: N
    EXPECT_EQ(BearingOf(four.viewports[3].angles), 90) << face;   // top right: E
    EXPECT_EQ(BearingOf(four.viewports[0].angles), 180) << face;  // bottom left: S
    EXPECT_EQ(BearingOf(four.viewports[1].angles), 270) << face;  // bottom right: W
    const LayoutPlan two = PlanLayout(kLayoutTwo, face, 1280, 720, false);
    EXPECT_EQ(BearingOf(two.viewports[1].angles), 0) << face;
    EXPECT_EQ(BearingOf(two.viewports[0].angles), 180) << face;
    EXPECT_EQ(BearingOf(PlanLayout(kLayoutSingle, face, 1280, 720, false).viewports[0].angles), 0) << face;
  }
  // Up looks above the horizon, down below it.
  EXPECT_GT(PlanLayout(kLayoutFour, kFaceUp, 100, 100, false).viewports[0].angles[0], 0);
  EXPECT_LT(PlanLayout(kLayoutFour, kFaceDown, 100, 100, false).viewports[0].angles[0], 0);
  EXPECT_EQ(PlanLayout(kLayoutSingle, kFaceUp, 100, 100, false).viewports[0].angles, (Angles{70, 90, 0}));
  EXPECT_EQ(PlanLayout(kLayoutFour, kFaceLeft, 100, 100, false).viewports[3].angles, (Angles{-132, 92, 0}));
  // Unknown numbers fall back instead of reading outside the tables.
  EXPECT_EQ(DefaultAngles(9, 4, 0), DefaultAngles(kFaceDown, 4, 0));
  EXPECT_EQ(PlanLayout(17, kFaceDown, 100, 100, false).layout, kLayoutFour);
}

// A side lens looks along a1 = -90 once mounted: a view at +90 would face
// the back of the lens and show black. Either side takes the same views on
// the same mounting (a camera on the right sees its side of the road as one
// on the left sees its own).
TEST(ViewLayoutTest, SideFacesLookThroughTheLensOnTheSideMounting) {
  for (int count : {1, 2, 4}) {
    for (int vp = 0; vp < count; ++vp) {
      EXPECT_EQ(DefaultAngles(kFaceRight, count, vp), DefaultAngles(kFaceLeft, count, vp)) << count << "/" << vp;
    }
  }
  EXPECT_EQ(DefaultAngles(kFaceRight, 1, 0), (Angles{0, -91, 0}));
  const struct {
    int face, mounting;
  } mountings[] = {{kFaceUp, 0}, {kFaceDown, 1}, {kFaceLeft, 2}, {kFaceRight, 2}, {7, 1}, {-1, 1}};
  for (const auto& m : mountings) EXPECT_EQ(EngineMounting(m.face), m.mounting) << "face " << m.face;
}

TEST(ViewLayoutTest, PitchCorrection) {
  // 242 / (1080 * 0.5 / 180) * 0.5 * 1.5 / 1.0 = 60.5
  EXPECT_EQ(PitchCorrection(1, 1080, 1.0f, false), 60);
  EXPECT_EQ(PitchCorrection(2, 1080, 1.0f, true), 65);
  EXPECT_EQ(PitchCorrection(3, 1080, 1.0f, false), 0);
  EXPECT_EQ(PitchCorrection(1, 0, 1.0f, true), 5);
  EXPECT_EQ(PitchCorrection(1, 1080, 0.0f, false), 0);
  LayoutPlan four = PlanLayout(kLayoutFour, kFaceDown, 100, 100, false);
  ApplyPitchCorrection(&four, kFaceDown, 60);
  for (const ViewportPlan& v : four.viewports) EXPECT_EQ(v.angles[0], -60);
  LayoutPlan up = PlanLayout(kLayoutFour, kFaceUp, 100, 100, false);
  ApplyPitchCorrection(&up, kFaceUp, 60);
  EXPECT_EQ(up.viewports[0].angles[0], 25);
  LayoutPlan single = PlanLayout(kLayoutSingle, kFaceDown, 100, 100, false);
  ApplyPitchCorrection(&single, kFaceDown, 60);
  EXPECT_EQ(single.viewports[0].angles[0], -60);  // one view keeps its own default
}

// Where a view looks for raw engine angles (past +-90 the pitch has gone
// over the pole), and how far that is from a face's lens axis, degrees.
double OffAxis(int face, double pitch, double yaw) {
  const double d = 3.14159265358979 / 180;
  double p = pitch, a = yaw;
  if (p > 90) p = 180 - p, a += 180;
  if (p < -90) p = -180 - p, a += 180;
  const double y = std::sin(p * d), z = std::cos(p * d) * std::sin(a * d);
  const double dot = face == kFaceUp ? y : face == kFaceDown ? -y : -z;  // the side axis lies at yaw -90
  return std::acos(std::clamp(dot, -1.0, 1.0)) / d;
}

constexpr AngleLimitSet kFree{-180, 180, -360, 360, -180, 180};

// A 200 degree lens: the views stop 20 degrees inside its rim, never turn
// over the pole, and turn freely round a lens looking up or down.
TEST(ViewLayoutTest, LensLimitsKeepEveryViewOnThePictureCircle) {
  const struct {
    int face;
    Angles start;
    AngleLimitSet limits;  // expected; NAN: only checked to lie on the picture
  } cases[] = {
      {kFaceUp, {25, -90, 0}, {10, 90, -360, 360, -180, 180}},
      {kFaceUp, {70, 90, 0}, {10, 90, -360, 360, -180, 180}},
      {kFaceDown, {-31, 0, 0}, {-90, -10, -360, 360, -180, 180}},
      {kFaceLeft, {15, -57, 0}, {NAN, NAN, NAN, NAN, -180, 180}},
      {kFaceRight, {-132, 92, 0}, {NAN, NAN, NAN, NAN, -180, 180}},
  };
  for (const auto& c : cases) {
    const AngleLimitSet l = LensAngleLimits(c.face, c.start, 100, kFree);
    SCOPED_TRACE(std::to_string(c.face) + ": " + std::to_string(c.start[0]) + "," + std::to_string(c.start[1]));
    for (size_t i = 0; i < 6; ++i) {
      if (!std::isnan(c.limits[i])) {
        EXPECT_EQ(l[i], c.limits[i]) << i;
      }
    }
    EXPECT_TRUE(l[0] <= c.start[0] && c.start[0] <= l[1] && l[2] <= c.start[1] && c.start[1] <= l[3]);
    // Every corner and edge of the box keeps the view's centre on the picture.
    for (float p = l[0]; p <= l[1]; p += 1) {
      for (float y : {l[2], l[3]}) EXPECT_LE(OffAxis(c.face, p, y), 80.01) << p << "," << y;
    }
    for (float y = l[2]; y <= l[3]; y += 1) {
      for (float p : {l[0], l[1]}) EXPECT_LE(OffAxis(c.face, p, y), 80.01) << p << "," << y;
    }
    // Over a pole the picture stands on its head: the pitch stays on its side.
    EXPECT_TRUE(c.start[0] < -90 ? l[1] <= -90 : (l[0] >= -90 && l[1] <= 90));
    if (l[3] - l[2] < 360) {
      EXPECT_LT(l[3], 180) << "a limit the engine's wrap never reaches";
    }
    // Such a box is not a sliver: a side view turns a good way each way.
    EXPECT_GE(l[1] - l[0], 40);
    EXPECT_GE(l[3] - l[2], 40);
  }
  // The profile's own limits still hold inside the lens's.
  const AngleLimitSet narrow = LensAngleLimits(kFaceUp, {25, -90, 0}, 100, {-30, 60, -100, 100, -5, 5});
  EXPECT_EQ(narrow, (AngleLimitSet{10, 60, -100, 100, -5, 5}));
  // Nothing known of the lens, or a start already off it: the profile's.
  EXPECT_EQ(LensAngleLimits(kFaceUp, {25, -90, 0}, 0, kFree), kFree);
  EXPECT_EQ(LensAngleLimits(kFaceUp, {-40, 0, 0}, 100, kFree), kFree);
}

TEST(CameraConfigTest, AngleRangesAndSections) {
  EXPECT_EQ(ParseAngleRange("-30,60"), (std::array<float, 2>{-30, 60}));
  EXPECT_EQ(ParseAngleRange("45"), (std::array<float, 2>{0, 0}));
  EXPECT_EQ(ParseAngleRange(""), (std::array<float, 2>{0, 0}));
  EXPECT_EQ(ParseAngleRange("x,12.5"), (std::array<float, 2>{0, 12.5f}));
  TempFolder folder("camera_config");
  std::ofstream(folder.File("dozured.cfg")) << "[play_param]\ncalib_filename=dome.inf\nneed_logo=1\nlogo_fov=40\n"
                                               "[Camera_Param_2]\npicth=-30,60\nyaw=-90,90\n";
  const AngleLimitSet two = ReadAngleLimitSet(folder.File("dozured.cfg"), 2);
  EXPECT_EQ(two, (AngleLimitSet{-30, 60, -90, 90, 0, 0}));
  EXPECT_EQ(ReadAngleLimitSet(folder.File("missing.cfg"), 0), AngleLimitSet{});
  const PlaySettings settings = ReadPlaySettings(folder.File("dozured.cfg"), "/prog/");
  EXPECT_EQ(settings.calibrationPath, "/prog/dome.inf");
  EXPECT_EQ(settings.logoPath, "/prog/");
  EXPECT_EQ(settings.logoFov, 40);
}

// The engine writes the default calibration for every recording: a name
// that leaves the program folder, or none, gives the default name; a logo
// asked for without a picture is not drawn (the engine would not play).
// Each with a caution.
TEST(CameraConfigTest, PlaySettingsThePlayerCannotUseFallBack) {
  TempFolder folder("play_settings");
  std::ofstream(folder.File("logo.png")) << "picture";
  const struct {
    const char* lines;
    const char* calibration;
    int needLogo;
    size_t cautions;
  } cases[] = {
      {"calib_filename=lens.inf\nneed_logo=1\nlogon_fn=logo.png\n", "lens.inf", 1, 0},
      {"calib_filename=\n", "dome.inf", 0, 1},
      {"", "dome.inf", 0, 1},
      {"calib_filename=../x.inf\n", "dome.inf", 0, 1},
      {"calib_filename=/etc/x.inf\n", "dome.inf", 0, 1},
      {"calib_filename=sub/x.inf\n", "dome.inf", 0, 1},
      {"calib_filename=lens.inf\nneed_logo=1\n", "lens.inf", 0, 1},
      {"calib_filename=lens.inf\nneed_logo=1\nlogon_fn=none.png\n", "lens.inf", 0, 1},
  };
  for (const auto& c : cases) {
    std::ofstream(folder.File("dozured.cfg"), std::ios::trunc) << "[play_param]\n" << c.lines;
    const PlaySettings settings = ReadPlaySettings(folder.File("dozured.cfg"), folder.File(""));
    EXPECT_EQ(settings.calibrationPath, folder.File(c.calibration)) << c.lines;
    EXPECT_EQ(settings.needLogo, c.needLogo) << c.lines;
    EXPECT_EQ(settings.cautions.size(), c.cautions) << c.lines;
  }
  const PlaySettings none = ReadPlaySettings(folder.File("missing.cfg"), "/prog/");
  EXPECT_EQ(none.calibrationPath, "/prog/dome.inf");
  EXPECT_EQ(none.cautions.size(), 1u);
}

TEST(CameraConfigTest, RearCameraNamesAndPlayableExtensions) {
  const struct {
    const char* path;
    bool rear;
  } names[] = {{"/v/20190909_123456_B.mp4", true},       {"/v/20190909_123456_F.mp4", false},
               {"/v/20190909_123456_b_sos.TS", true},    {"/v/CARPARK_OUT.ts", true},
               {"/v/REAR.mp4", true},                    {"/v/20190909_B_CCTV.mp4", true},
               {"/v/clip_B.mov", false},                 {"20190909_123456_B.mp4", false},
               {"/v/.B.mp4", false},                     {"/v/front.mp4", false}};
  for (const auto& n : names) EXPECT_EQ(IsRearCameraRecording(n.path), n.rear) << n.path;
  const struct {
    const char* path;
    bool playable;
  } files[] = {{"clip.MP4", true}, {"clip.ts", true}, {"clip.Mp4", true}, {"clip.mov", false},
               {"/media/user/NO.NAME/clip.mp4", true}, {"/home/u/.cache/clip.ts", true}, {"/v/clip", false}};
  for (const auto& f : files) EXPECT_EQ(HasPlayableExtension(f.path), f.playable) << f.path;
}

}  // namespace
