#include "playback/view_layout.h"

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

}  // namespace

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
