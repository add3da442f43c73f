/*
 * Turns pointer input into changes to the angles or zoom of the viewport under the pointer.
 * HitTestViewport converts window coordinates, counted from the top, into the bottom-up viewport
 * rectangles. SteerByDrag and ZoomByWheel hit-test first and then change that viewport's entries
 * in the ISS_ViewBlock. DragViewAngles is the shared drag step.
 */
#include "ogl_rendererMgr/view_control.h"

#include <cstdio>

#include "platform/trace.h"

namespace domeview {
namespace {

constexpr float kPi = 3.14159265f;

}  // namespace

void ISS_ViewBlock::reset_angle_limits() {
  for (int vp = 0; vp < kMaxViewports; ++vp)
    for (int i = 0; i < 3; ++i) {
      angle_min[vp][i] = -180.0f;
      angle_max[vp][i] = 180.0f;
    }
}

int HitTestViewport(const ViewRect rects[kMaxViewports], const int32_t enabled[kMaxViewports], int window_height,
                    int x, int y) {
  for (int vp = 0; vp < kMaxViewports; ++vp) {
    if (!enabled[vp]) continue;
    const ViewRect& r = rects[vp];
    const int across = x - r.x;
    // Example: with a window 600 high and a rectangle at y = 0 and 300 high, pointer y = 500 gives
    // up = 100, a hit, and y = 200 gives up = 400, a miss.
    const int up = window_height - r.y - y;  // rectangles count from the bottom
    if (across >= 0 && across < r.width && up >= 0 && up < r.height) return vp;
  }
  // The first enabled match wins; with no match viewport 0 is returned, even when it is disabled.
  return 0;
}

int HitTestViewport(const ISS_ViewBlock& view, int window_height, int x, int y) {
  return HitTestViewport(view.viewport_rect, view.viewport_enabled, window_height, x, y);
}

void DragViewAngles(int dx, int dy, int draw_mode, float angle[3], const float angle_min[3],
                    const float angle_max[3], float* ring_rotation) {
  // Vertical motion changes angle[0] and horizontal motion angle[1], one unit per pixel.
  angle[0] += static_cast<float>(dy);
  angle[1] += static_cast<float>(dx);
  // The strip follows the pointer, whichever way up it is shown.
  if (draw_mode == kDrawModeRing) {
    // That is pi/360 radians, half a degree, per pixel: dx = 10 turns the ring by about 0.087
    // radians.
    const float turn = static_cast<float>(dx) * kPi / 360.0f;
    *ring_rotation += RingTurnedOver(angle[2]) ? turn : -turn;
  }
  ClampViewAngles(angle, angle_min, angle_max);
}

int SteerByDrag(ISS_ViewBlock& view, int window_height, const PointerMotion& motion) {
  // Returns -1 and changes nothing unless the drag uses the left button alone with no double
  // click.
  if (!motion.left_button_only || motion.double_click_seen) return -1;
  const int vp = HitTestViewport(view, window_height, motion.x, motion.y);
  float* angle = view.view_angle[vp];
  DragViewAngles(motion.dx, motion.dy, view.draw_mode[vp], angle, view.angle_min[vp], view.angle_max[vp],
                 &view.ring_rotation);
  // One line on the diagnostic stream per drag step, when asked for.
  if (platform::TraceRequested()) std::fprintf(stderr, "angle[%d]: %f, %f, zoom %f\n", vp, angle[0], angle[1], view.zoom[vp]);
  return vp;
}

int ZoomByWheel(ISS_ViewBlock& view, int window_height, int last_x, int last_y, int wheel_y) {
  const int vp = HitTestViewport(view, window_height, last_x, last_y);
  // Only the sign of wheel_y counts, so each event moves the zoom by exactly one step.
  view.zoom[vp] += wheel_y > 0 ? kWheelZoomStep : -kWheelZoomStep;
  return vp;
}

}  // namespace domeview
