#include "playback/view_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/paths.h"
#include "platform/text.h"

namespace playback {
namespace {

// File name split at its first dot into base name and extension, as the
// camera names its files ("20190909_123456_B.mp4").
bool SplitName(const std::string& path, std::string* base, std::string* extension) {
  const std::string name = platform::FileNameOf(path);
  const size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0) return false;
  *base = name.substr(0, dot);
  const size_t next = name.find('.', dot + 1);
  *extension = name.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
  return true;
}

// Default angles by face (up, down, left, right). The second angle turns a
// view to compass bearing 90 - a1 of the recording (a1 = 90 looks along the
// top of the fisheye picture, the car's forward direction; 0 looks right).
// The engine counts viewport rows from the bottom, so in the four-view
// layout viewports 2 and 3 are the top row: forward, right / back, left
// reads N, E on top and S, W below. Two views: back below, forward on top.
// The up face looks above the horizon (the sky the lens sees), the down
// face below it. A side lens (mounted with the sky at the top of its
// picture) sees the road beside the car around its optical axis, which the
// side mounting turns to a1 = -90; a1 = +90 would look at what lies behind
// the lens, where it sees nothing. A lens on the right side of the car
// therefore takes the same views as one on the left: in both pictures the
// sky is at the top and the lens looks at its own side of the road.
constexpr float kForward = 90, kRight = 0, kBack = -90, kLeft = 180;
constexpr Angles kSideOne{0, -91, 0};
constexpr Angles kSideTwo[2] = {{-132, 92, 0}, {15, -90, 0}};
constexpr Angles kSideFour[4] = {{15, -57, 0}, {15, -111, 0}, {20, -86, 0}, {-132, 92, 0}};
constexpr Angles kOne[kFaceCount] = {{70, kForward, 0}, {-60, kForward, 0}, kSideOne, kSideOne};
constexpr Angles kTwo[kFaceCount][2] = {{{42, kBack, 0}, {42, kForward, 0}},
                                        {{-31, kBack, 0}, {-31, kForward, 0}},
                                        {kSideTwo[0], kSideTwo[1]},
                                        {kSideTwo[0], kSideTwo[1]}};
constexpr Angles kFour[kFaceCount][4] = {{{25, kBack, 0}, {25, kLeft, 0}, {25, kForward, 0}, {25, kRight, 0}},
                                         {{-31, kBack, 0}, {-31, kLeft, 0}, {-31, kForward, 0}, {-31, kRight, 0}},
                                         {kSideFour[0], kSideFour[1], kSideFour[2], kSideFour[3]},
                                         {kSideFour[0], kSideFour[1], kSideFour[2], kSideFour[3]}};
constexpr float kPi = 3.1415925f;  // the unrolled ring is pi times as wide as high

ViewportPlan Rect(int x, int y, int w, int h) { return ViewportPlan{x, y, w, h, {0, 0, 0}}; }

// The strip unrolls the picture circle from its centre at the bottom to the
// rim at the top: upright for a lens looking at the ground. A lens looking at
// the sky has the zenith at its centre, so its strip is rolled half a turn.
constexpr Angles kRingUpright{0, 0, 0}, kRingTurnedOver{0, 0, 180};

LayoutPlan Cylinder(int face, int w, int h) {
  LayoutPlan plan;
  plan.layout = kLayoutCylinder;
  plan.drawMode = kDrawRing;
  const Angles angles = face == kFaceUp ? kRingTurnedOver : kRingUpright;
  if (w >= h * kPi) {
    const int width = static_cast<int>(h * kPi);
    plan.viewports = {Rect(static_cast<int>((w - h * kPi) / 2), 0, width, h)};
  } else {
    const int height = static_cast<int>(w / kPi);
    plan.viewports = {Rect(0, static_cast<int>((h - w / kPi) / 2), w, height)};
  }
  plan.viewports[0].angles = angles;
  return plan;
}

// -- angle limits on the picture circle

constexpr double kDegree = 3.14159265358979323846 / 180.0;

struct Direction {
  double x, y, z;  // y up; yaw 0 along x, yaw 90 along z
};

// Where a view looks for its raw engine angles. Past +-90 the pitch has
// carried the view over the pole: it looks down (or up) the other side.
Direction DirectionOf(double pitch, double yaw) {
  if (pitch > 90) pitch = 180 - pitch, yaw += 180;
  if (pitch < -90) pitch = -180 - pitch, yaw += 180;
  const double p = pitch * kDegree, a = yaw * kDegree;
  return {std::cos(p) * std::cos(a), std::sin(p), std::cos(p) * std::sin(a)};
}

// The lens axis of a face: the zenith, the nadir, or the horizon on the
// side the side mounting turns to yaw -90 (both sides alike).
Direction LensAxis(int face) {
  if (face == kFaceUp) return {0, 1, 0};
  if (face == kFaceDown) return {0, -1, 0};
  return DirectionOf(0, -90);
}

// The engine wraps an angle above this to the negative side before it
// clamps it (and leaves one below -180 as it is): a limit above it would
// let a turn jump to the lower limit.
constexpr float kHighestAngle = 179;

// The box of raw angles grown around a start, one degree a side at a time,
// while its new edge keeps every view centre on the picture.
class LimitBox {
 public:
  LimitBox(int face, const Angles& start, float maxOffAxisDegrees)
      : axis_(LensAxis(face)), minDot_(std::cos(maxOffAxisDegrees * kDegree)),
        pitch_{start[0], start[0]}, yaw_{start[1], start[1]} {
    // The pole the start lies beside bounds the pitch.
    if (start[0] < -90) poles_ = {-180, -90};
    else if (start[0] > 90) poles_ = {90, kHighestAngle};
  }
  bool StartOnPicture() const { return OnPicture(pitch_[0], yaw_[0]); }
  // Grows until no side can; true when the yaw reached a full turn.
  bool Grow() {
    for (bool grew = true; grew;) {
      grew = false;
      grew |= TryPitch(0, -1) | TryPitch(1, 1);
      if (FullTurn()) continue;
      grew |= TryYaw(0, -1) | TryYaw(1, 1);
    }
    return FullTurn();
  }
  float pitch(int side) const { return pitch_[side]; }
  float yaw(int side) const { return yaw_[side]; }

 private:
  bool OnPicture(double pitch, double yaw) const {
    const Direction d = DirectionOf(pitch, yaw);
    return d.x * axis_.x + d.y * axis_.y + d.z * axis_.z >= minDot_ - 1e-9;
  }
  bool FullTurn() const { return yaw_[1] - yaw_[0] >= 360; }
  bool TryPitch(int side, float step) {
    const float next = pitch_[side] + step;
    if (next < poles_[0] || next > poles_[1]) return false;
    for (float yaw = yaw_[0]; yaw <= yaw_[1]; ++yaw) {
      if (!OnPicture(next, yaw)) return false;
    }
    if (!OnPicture(next, yaw_[1])) return false;
    pitch_[side] = next;
    return true;
  }
  bool TryYaw(int side, float step) {
    const float next = yaw_[side] + step;
    if (next > kHighestAngle) return false;
    for (float pitch = pitch_[0]; pitch <= pitch_[1]; ++pitch) {
      if (!OnPicture(pitch, next)) return false;
    }
    if (!OnPicture(pitch_[1], next)) return false;
    yaw_[side] = next;
    return true;
  }

  Direction axis_;
  double minDot_;
  std::array<float, 2> pitch_, yaw_;
  std::array<float, 2> poles_{-90, 90};
};

}  // namespace

AngleLimitSet LensAngleLimits(int face, const Angles& start, float halfFovDegrees, const AngleLimitSet& configured) {
  if (!(halfFovDegrees > 0) || face < 0 || face >= kFaceCount) return configured;
  LimitBox box(face, start, std::max(0.0f, halfFovDegrees - kRimMarginDegrees));
  if (!box.StartOnPicture()) return configured;
  AngleLimitSet limits = configured;
  const bool fullTurn = box.Grow();
  limits[0] = std::max(configured[0], box.pitch(0));
  limits[1] = std::min(configured[1], box.pitch(1));
  if (!fullTurn) {
    limits[2] = std::max(configured[2], box.yaw(0));
    limits[3] = std::min(configured[3], box.yaw(1));
  }
  // Settings that leave nothing of the box keep their own range.
  if (limits[0] > limits[1]) limits[0] = configured[0], limits[1] = configured[1];
  if (limits[2] > limits[3]) limits[2] = configured[2], limits[3] = configured[3];
  return limits;
}

Angles DefaultAngles(int face, int viewportCount, int viewport) {
  if (face < 0 || face >= kFaceCount) face = kFaceDown;
  if (viewportCount == 2) return kTwo[face][viewport & 1];
  if (viewportCount == 4) return kFour[face][viewport & 3];
  return kOne[face];
}

int EngineMounting(int face) {
  if (face == kFaceUp || face == kFaceDown) return face;
  return face == kFaceLeft || face == kFaceRight ? 2 : kFaceDown;
}

LayoutPlan PlanLayout(int layout, int face, int w, int h, bool rearCamera) {
  LayoutPlan plan;
  if (rearCamera) {
    plan.layout = layout;
    plan.drawMode = kDrawFlat;
    plan.viewports = {Rect(0, 0, w, h)};
    plan.setAngles = false;
    return plan;
  }
  switch (layout) {
    case kLayoutCylinder:
      return Cylinder(face, w, h);
    case kLayoutWide:
    case kLayoutSingle:
      plan.layout = layout;
      plan.drawMode = layout == kLayoutWide ? kDrawWide : kDrawPerspective;
      plan.viewports = {Rect(0, 0, w, h)};
      plan.limitSet = layout == kLayoutWide ? 0 : 1;
      break;
    case kLayoutTwo:
      plan.layout = layout;
      plan.viewports = {Rect(w / 4, 0, w / 2, h / 2), Rect(w / 4, h / 2, w / 2, h / 2)};
      plan.limitSet = 2;
      break;
    default:
      plan.layout = kLayoutFour;
      plan.viewports = {Rect(0, 0, w / 2, h / 2), Rect(w / 2, 0, w / 2, h / 2), Rect(0, h / 2, w / 2, h / 2),
                        Rect(w / 2, h / 2, w / 2, h / 2)};
      plan.limitSet = 3;
      break;
  }
  const int count = static_cast<int>(plan.viewports.size());
  for (int vp = 0; vp < count; ++vp) plan.viewports[static_cast<size_t>(vp)].angles = DefaultAngles(face, count, vp);
  return plan;
}

int PitchCorrection(int cameraCount, float calibrationImageHeight, float zoom, bool hasFix) {
  int correction = 0;
  if ((cameraCount == 1 || cameraCount == 2) && calibrationImageHeight > 0 && zoom > 0 && std::isfinite(zoom)) {
    const double value = 242.0 / (calibrationImageHeight * 0.5 / 180.0) * 0.5 * 1.5 / zoom;
    if (std::isfinite(value) && std::fabs(value) < 360) correction = static_cast<int>(value);
  }
  if (hasFix) correction += 5;
  return correction;
}

void ApplyPitchCorrection(LayoutPlan* plan, int face, int correction) {
  if (face != kFaceDown || correction == 0) return;
  if (plan->layout != kLayoutTwo && plan->layout != kLayoutFour) return;
  for (ViewportPlan& vp : plan->viewports) vp.angles[0] = static_cast<float>(-correction);
}

bool IsRearCameraRecording(const std::string& mediaPath) {
  if (mediaPath.find('/') == std::string::npos) return false;
  std::string base, extension;
  if (!SplitName(mediaPath, &base, &extension)) return false;
  const std::string ext = platform::ToLowerAscii(extension);
  if (ext != "ts" && ext != "mp4") return false;
  const std::string upper = platform::ToUpperAscii(base);
  for (const char* end : {"B", "OUT", "EAR"}) {
    if (platform::EndsWithIgnoreCase(upper, end)) return true;
  }
  if (upper.size() >= 6) {
    for (const char* end : {"B_SOS", "B_CCTV"}) {
      if (platform::EndsWithIgnoreCase(upper, end)) return true;
    }
  }
  return false;
}

}  // namespace playback
