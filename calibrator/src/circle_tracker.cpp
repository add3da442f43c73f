/*
 * Keeps one box in window pixels and derives its centre and five handle points from it; every
 * change goes through SetBox, so box, centre and handles agree. HitTest picks a handle, the caller
 * makes it active, and MoveActiveHandleTo turns each pointer move into a new square through
 * SetSquareAround.
 */
#include "circle_tracker.h"

#include <algorithm>
#include <cstdlib>

namespace kalibro {

void CCircleTracker::SetBox(const RECT& box) {
  m_box = box;
  // Integer halving: a box from 143 to 456 has its centre at 299.
  m_centre = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  m_handles[kTop] = {m_centre.x, box.top};
  m_handles[kRight] = {box.right, m_centre.y};
  m_handles[kBottom] = {m_centre.x, box.bottom};
  m_handles[kLeft] = {box.left, m_centre.y};
  m_handles[kCentre] = m_centre;
}

int CCircleTracker::HitTest(POINT point) const {
  // Handles are tried in index order, so on a box of half-size 30 or less, where an edge handle
  // and the centre overlap, the edge handle wins.
  for (int handle = 0; handle < kHandleCount; ++handle) {
    const POINT& p = m_handles[handle];
    if (std::abs(p.x - point.x) <= kHitDistance && std::abs(p.y - point.y) <= kHitDistance) return handle;
  }
  return kNoHandle;
}

void CCircleTracker::MoveActiveHandleTo(POINT point) {
  const POINT c = m_centre;
  switch (m_activeHandle) {
    case kTop: SetSquareAround(c, c.y - point.y); break;
    case kRight: SetSquareAround(c, point.x - c.x); break;
    case kBottom: SetSquareAround(c, point.y - c.y); break;
    case kLeft: SetSquareAround(c, c.x - point.x); break;
    case kCentre: SetSquareAround(point, (m_box.right - m_box.left) / 2); break;
    default: break;
  }
}

void CCircleTracker::SetSquareAround(POINT centre, int halfSize) {
  // A handle dragged across the centre turns the box inside out; its
  // corners are swapped back.
  RECT box{centre.x - halfSize, centre.y - halfSize, centre.x + halfSize, centre.y + halfSize};
  if (box.left > box.right) std::swap(box.left, box.right);
  if (box.top > box.bottom) std::swap(box.top, box.bottom);
  SetBox(box);
}

const char* CCircleTracker::CursorFor(int handle) {
  switch (handle) {
    case kTop:
    case kBottom: return "ns-resize";
    case kRight:
    case kLeft: return "ew-resize";
    case kCentre: return "pointer";
    default: return "default";
  }
}

}  // namespace kalibro
