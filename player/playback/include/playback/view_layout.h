#pragma once
// The arithmetic of the view layouts, shared by the player and
// domeview-play: viewport rectangles, draw modes, default view angles by
// camera face, the angle-limit set of each layout and the pitch correction.
// No engine and no UI here, so every number is checked by unit tests.
//
// Rectangles are in window pixels as the engine takes them (x, y, width,
// height; the engine counts y from the bottom of the window).

#include <array>
#include <string>
#include <vector>

namespace playback {

// Layout numbers of the layout buttons.
enum Layout : int { kLayoutWide = 0, kLayoutSingle = 1, kLayoutTwo = 2, kLayoutCylinder = 3, kLayoutFour = 4 };
// Camera faces: where the lens looks.
enum Face : int { kFaceUp = 0, kFaceDown = 1, kFaceLeft = 2, kFaceRight = 3 };
constexpr int kFaceCount = 4;

// Engine draw modes used by the layouts.
constexpr int kDrawFlat = 0;
constexpr int kDrawPerspective = 2;
constexpr int kDrawWide = 5;
constexpr int kDrawRing = 6;

using Angles = std::array<float, 3>;  // a0 (pitch), a1 (yaw), a2 (roll), degrees
// pitch min, pitch max, yaw min, yaw max, roll min, roll max (degrees).
using AngleLimitSet = std::array<float, 6>;

struct ViewportPlan {
  int x = 0, y = 0, width = 0, height = 0;
  Angles angles{0, 0, 0};
};

struct LayoutPlan {
  int layout = kLayoutFour;  // the layout actually laid out
  int drawMode = kDrawPerspective;
  std::vector<ViewportPlan> viewports;  // 1, 2 or 4; the others are disabled
  bool setAngles = true;                // false: the engine's own angles stay
  int limitSet = -1;                    // "camera_param_%d" index; -1: no limits
};

// Rear-camera recording: a .ts/.mp4 whose base name ends (without regard to
// case) with "B", "OUT" or "EAR", or with "B_SOS"/"B_CCTV" when at least six
// characters long. Its picture is flat: the player shows it in one
// viewport in draw mode 0, the converter copies it flat.
bool IsRearCameraRecording(const std::string& mediaPath);

// Unknown layout numbers fall back to the four views; unknown faces to the
// down face (the start-up face).
LayoutPlan PlanLayout(int layout, int face, int width, int height, bool rearCamera);

// Degrees the views are tilted for the lens's picture height (from the
// calibration file) and viewport 0's zoom; 0 when they are unknown. Five
// more when the recording has a GPS fix (the map panel narrows the view).
int PitchCorrection(int cameraCount, float calibrationImageHeight, float zoom, bool hasFix);
// For the down face in the two- and four-view layouts, a non-zero
// correction replaces the first angle of every viewport.
void ApplyPitchCorrection(LayoutPlan* plan, int face, int correction);

// The default angles of a face for a viewport count (1, 2 or 4).
Angles DefaultAngles(int face, int viewportCount, int viewport);

// How far from the rim of the lens's picture circle the centre of a view
// must stay (degrees off the lens axis): at the limit about a third of a
// view looks past the rim, never all of it.
constexpr float kRimMarginDegrees = 20;

// The angle limits of a view that starts at `start` (its default angles),
// for a single lens facing `face` whose half field of view is
// `halfFovDegrees`, within the layout's `configured` set: pitch and yaw stop
// where the view's centre would come nearer than kRimMarginDegrees to the
// rim of the picture circle, and the view never turns over the zenith or
// nadir it starts beside (the picture would stand on its head). Yaw keeps
// the configured range where a full turn stays on the picture (a lens
// looking up or down). Roll is never narrowed. An unknown field of view
// (0 or less) or a start off the picture leaves `configured` as it is.
AngleLimitSet LensAngleLimits(int face, const Angles& start, float halfFovDegrees, const AngleLimitSet& configured);

// The engine's mounting for a face (0 up, 1 down, 2 a side): how its mesh
// turns the picture. A lens on the right of the car is mounted as one on
// the left; only the side of the road it sees differs.
int EngineMounting(int face);

}  // namespace playback
