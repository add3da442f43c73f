#pragma once
// The circle editor drawn over the frame: the box of the circle in window
// pixels, its centre and five handles (0 top middle, 1 right middle,
// 2 bottom middle, 3 left middle, 4 centre). Dragging an edge handle
// changes the radius around the fixed centre; dragging the centre moves
// the circle and keeps its radius.

#include "platform/ui/win_types.h"

namespace kalibro {

using platform::POINT;
using platform::RECT;

class CCircleTracker {
 public:
  enum Handle { kNoHandle = -1, kTop = 0, kRight = 1, kBottom = 2, kLeft = 3, kCentre = 4 };
  static constexpr int kHandleCount = 5;
  static constexpr int kHitDistance = 30;  // pixels, in x and in y

  // Sets the box; the centre and the handles follow.
  void SetBox(const RECT& box);
  const RECT& Box() const { return m_box; }
  POINT Centre() const { return m_centre; }
  POINT HandlePoint(int handle) const { return m_handles[handle]; }

  // The first handle within kHitDistance of the point in both x and y, or
  // kNoHandle.
  int HitTest(POINT point) const;
  void SetActiveHandle(int handle) { m_activeHandle = handle; }
  int ActiveHandle() const { return m_activeHandle; }
  // Moves the active handle to the point (see above); the box becomes the
  // square of the resulting half-size around the centre.
  void MoveActiveHandleTo(POINT point);

  // CSS cursor name for the pointer over a handle: up-down arrows for the
  // top and bottom, left-right arrows for the sides, a hand for the centre.
  static const char* CursorFor(int handle);

 private:
  void SetSquareAround(POINT centre, int halfSize);

  RECT m_box;
  POINT m_centre;
  POINT m_handles[kHandleCount];
  int m_activeHandle = kNoHandle;
};

}  // namespace kalibro
