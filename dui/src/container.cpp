/*
 * Container controls own their children, lay them out inside an inset rectangle, paint them
 * clipped to it and route hit tests and events to them. A container's SetPos calls LayoutChildren,
 * which the base version fills by overlaying children and which the vertical and horizontal
 * layouts replace with Stack. The vertical scroll bar keeps no content offset of its own: it calls
 * the owner's PageUp and SetScrollPos. The owner clamps the offset to the range from the last
 * layout, then runs SetPos again so every child is placed shifted up by that offset. Removing a
 * child destroys it unless the caller takes it back, in which case the manager first forgets the
 * whole subtree.
 */
#include "dui/container.h"

#include <algorithm>

#include "attributes.h"
#include "dui/paint_manager.h"
#include "render.h"

namespace dui {
namespace {

// Shrinks each side inward by the matching side of `by`, but right and bottom never pass the new
// left and top, so the result never has negative size. {0,0,100,50} by {10,5,10,5} gives
// {10,5,90,45}; by {60,0,60,0} gives {60,0,60,50}.
RECT Deflate(const RECT& rc, const RECT& by) {
  return {rc.left + by.left, rc.top + by.top, std::max(rc.left + by.left, rc.right - by.right),
          std::max(rc.top + by.top, rc.bottom - by.bottom)};
}

// Makes the manager forget a control and everything it holds (names,
// option groups, timers, focus), so nothing there points into a subtree
// that leaves the tree.
void ReapSubtree(CPaintManagerUI* manager, CControlUI* control) {
  // Any control that answers the "Container" interface, including the layouts, is walked so its
  // children are reaped before the control itself.
  if (auto* container = static_cast<CContainerUI*>(control->GetInterface(u"Container"))) {
    for (int i = 0; i < container->GetCount(); ++i) ReapSubtree(manager, container->GetItemAt(i));
  }
  manager->ReapObjects(control);
}

// If high is below low, high is raised to low, so the minimum wins. Clamp(50, 30, 20) gives 30 and
// Clamp(5, 10, 100) gives 10.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, std::max(low, high))); }

// The size a stacked child takes along the layout's axis; 0 means "share".
int FixedAlong(CControlUI* child, SIZE available, bool vertical) {
  const SIZE estimate = child->EstimateSize(available);
  const int fixed = vertical ? estimate.cy : estimate.cx;
  // A zero estimate is passed through unclamped, so a minimum size never turns a sharing child
  // into a fixed one here; the share is clamped later in Stack.
  if (fixed == 0) return 0;
  return vertical ? Clamp(fixed, child->GetMinHeight(), child->GetMaxHeight())
                  : Clamp(fixed, child->GetMinWidth(), child->GetMaxWidth());
}

// Stacks the visible, non-float children along one axis. Returns the
// length they need along the vertical axis (for the scroll range). With
// `view`, children placed wholly outside it are parked there (vertical
// stacks only): their insides are laid out once a layout places them in
// view, so a list of a hundred thousand rows lays out the few it shows.
int Stack(std::vector<std::unique_ptr<CControlUI>>& items, RECT inner, int childPadding, bool vertical,
          const RECT* view = nullptr) {
  // The first pass sums what fixed children and all paddings take along the axis and counts the
  // sharing children; the second pass splits what is left among those sharing children.
  const SIZE available{platform::RectWidth(inner), platform::RectHeight(inner)};
  const int length = vertical ? available.cy : available.cx;
  int used = 0, sharing = 0, count = 0;
  for (const auto& item : items) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    const RECT pad = item->GetPadding();
    used += vertical ? pad.top + pad.bottom : pad.left + pad.right;
    const int fixed = FixedAlong(item.get(), available, vertical);
    if (fixed == 0) ++sharing;
    used += fixed;
    ++count;
  }
  // Gaps fall only between visible, non-float children, so three children with a padding of 4 add
  // 8.
  if (count > 1) used += childPadding * (count - 1);
  // Floored at 0, so when fixed children overflow the length, sharing children get nothing before
  // clamping to their minimum.
  int remaining = std::max(0, length - used);
  int position = vertical ? inner.top : inner.left;
  int needed = 0;
  for (const auto& item : items) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    const RECT pad = item->GetPadding();
    int along = FixedAlong(item.get(), available, vertical);
    if (along == 0) {
      // The share is recomputed from what is still left, so remainders of the integer division
      // reach the last child. With 100 left for three sharers: 33, then 67/2 = 33, then 34.
      along = sharing > 1 ? remaining / sharing : remaining;  // the last one takes the rest
      along = vertical ? Clamp(along, item->GetMinHeight(), item->GetMaxHeight())
                       : Clamp(along, item->GetMinWidth(), item->GetMaxWidth());
      // The clamped size is taken from the remainder, so a child held up by its minimum takes
      // space from the sharers after it.
      remaining = std::max(0, remaining - along);
      --sharing;
    }
    const SIZE estimate = item->EstimateSize(available);
    RECT rc;
    if (vertical) {
      position += pad.top;
      // Across the axis, a positive estimate is clamped to the child's limits; otherwise the child
      // fills the available breadth less its own side paddings.
      const int width = estimate.cx > 0 ? Clamp(estimate.cx, item->GetMinWidth(), item->GetMaxWidth())
                                        : available.cx - pad.left - pad.right;
      rc = {inner.left + pad.left, position, inner.left + pad.left + std::max(0, width), position + along};
      position += along + pad.bottom + childPadding;
    } else {
      position += pad.left;
      const int height = estimate.cy > 0 ? Clamp(estimate.cy, item->GetMinHeight(), item->GetMaxHeight())
                                         : available.cy - pad.top - pad.bottom;
      rc = {position, inner.top + pad.top, position + along, inner.top + pad.top + std::max(0, height)};
      position += along + pad.right + childPadding;
      // The horizontal stack returns its tallest child, paddings included, so a scrolling parent
      // can measure its height.
      needed = std::max(needed, platform::RectHeight(rc) + pad.top + pad.bottom);
    }
    // A row is parked only when it lies wholly above or below the view. A row that touches the
    // view even by one pixel gets a full SetPos.
    if (view && vertical && (rc.bottom <= view->top || rc.top >= view->bottom)) {
      item->ParkOutOfView(rc);
    } else {
      item->SetPos(rc);
    }
  }
  // Position ends one childPadding past the last child, so that gap is removed. With no children
  // the result would be negative and is floored at 0.
  return vertical ? std::max(0, position - childPadding - inner.top) : needed;
}

}  // namespace

// ---------------------------------------------------------------- container

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Children go first, while this container is still whole.
  m_items.clear();
  // The scroll bar is released here too, after the children, rather than at member destruction.
  m_pVerticalScrollBar.reset();
}

const char16_t* CContainerUI::GetClass() const { return u"ContainerUI"; }

void* CContainerUI::GetInterface(const char16_t* name) {
  if (attr::Is(name, u"Container")) return this;
  return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  // An out-of-range index yields nullptr rather than failing.
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  if (!control) return -1;
  // Each child caches its last known index. The hint is trusted only after checking that the slot
  // really holds this control, so a hint left stale by inserts or erases elsewhere falls back to
  // the linear scan, which refreshes it.
  const int hint = control->m_iIndexHint;
  if (hint >= 0 && hint < GetCount() && m_items[static_cast<size_t>(hint)].get() == control) return hint;
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].get() == control) return control->m_iIndexHint = static_cast<int>(i);
  }
  return -1;
}

bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  const int from = GetItemIndex(control);
  // The target index is checked against the count before the erase, so after the erase it is at
  // most the new size and the insert stays in range.
  if (from < 0 || index < 0 || index >= GetCount()) return false;
  std::unique_ptr<CControlUI> moving = std::move(m_items[static_cast<size_t>(from)]);
  // The index counts positions after the control is taken out: moving A to 2 in [A,B,C] gives
  // [B,C,A]. The moved child's hint is left as it was and is corrected on its next lookup.
  m_items.erase(m_items.begin() + from);
  m_items.insert(m_items.begin() + index, std::move(moving));
  NeedUpdate();
  return true;
}

void CContainerUI::AdoptChild(CControlUI* child) {
  // The manager's init runs only when this container already has a manager; a detached subtree is
  // initialised when it is later attached through SetManager.
  child->SetManager(m_pManager, this, m_pManager != nullptr);
  child->SetInternVisible(IsVisible());
  NeedUpdate();
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  // An index equal to the count appends. From here on the container owns the pointer and deletes
  // it when removed or destroyed.
  if (!control || index < 0 || index > GetCount()) return false;
  // Only a child of this container can be in it already.
  if (control->GetParent() == this && GetItemIndex(control) >= 0) return false;
  m_items.insert(m_items.begin() + index, std::unique_ptr<CControlUI>(control));
  control->m_iIndexHint = index;
  AdoptChild(control);
  return true;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) { return RemoveAt(GetItemIndex(control), doNotDestroy); }

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
  if (index < 0 || index >= GetCount()) return false;
  std::unique_ptr<CControlUI> removed = std::move(m_items[static_cast<size_t>(index)]);
  m_items.erase(m_items.begin() + index);
  // The old area is invalidated while the control is still alive and its rectangle is still valid.
  if (m_pManager) m_pManager->Invalidate(removed->GetPos());
  if (doNotDestroy) {
    // Names, timers and focus are reaped before the manager pointer is cleared, since reaping
    // needs the manager.
    if (m_pManager) ReapSubtree(m_pManager, removed.get());
    removed->SetManager(nullptr, nullptr, false);
    removed.release();  // the caller owns it now
  }
  // Without doNotDestroy, the control is deleted when `removed` leaves scope, after this call. Its
  // destructor still has the manager and reaps itself.
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  // Children are deleted in place, and each one reaps its own manager entries in its destructor.
  m_items.clear();
  NeedUpdate();
}

void CContainerUI::SetInset(RECT inset) {
  m_rcInset = inset;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  m_iChildPadding = std::max(0, padding);
  NeedUpdate();
}

void CContainerUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  CControlUI::SetVisible(visible);
  // Children get this container's effective visibility, so hiding any ancestor hides the whole
  // subtree without changing each child's own flag.
  for (const auto& item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (const auto& item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CControlUI::SetManager(manager, parent, init);
  // Children are always given this container as parent, whatever parent this container itself
  // received.
  for (const auto& item : m_items) item->SetManager(manager, this, init);
  if (m_pVerticalScrollBar) {
    m_pVerticalScrollBar->SetManager(manager, this, init);
    if (manager) {
      // The scroll bar takes the manager's "VScrollBar" defaults each time a manager is set, which
      // overrides attributes given to it earlier.
      if (const char16_t* defaults = manager->GetDefaultAttributeList(u"VScrollBar")) {
        m_pVerticalScrollBar->ApplyAttributeList(defaults);
      }
    }
  }
}

RECT CContainerUI::InnerRect() const {
  RECT inner = Deflate(m_rcItem, m_rcInset);
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    // A visible bar takes its thickness from the right side of the inset area; the inner rectangle
    // never gets negative width.
    inner.right = std::max(inner.left, inner.right - m_pVerticalScrollBar->GetThickness());
  }
  return inner;
}

int CContainerUI::LayoutChildren(RECT inner) {
  int needed = 0;
  for (const auto& item : m_items) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    const RECT pad = item->GetPadding();
    // The base layout overlays every visible, non-float child on the same inner area. A positive
    // estimate fixes that dimension from the padded top-left; a zero one fills the area.
    RECT rc = Deflate(inner, pad);
    const SIZE estimate = item->EstimateSize({platform::RectWidth(inner), platform::RectHeight(inner)});
    if (estimate.cx > 0) rc.right = rc.left + estimate.cx;
    if (estimate.cy > 0) rc.bottom = rc.top + estimate.cy;
    item->SetPos(rc);
    needed = std::max(needed, platform::RectHeight(rc) + pad.top + pad.bottom);
  }
  return needed;
}

void CContainerUI::PlaceFloatChild(CControlUI* child) {
  const SIZE xy = child->GetFixedXY();
  // A float child ignores inset, padding and scrolling: it sits at its fixed offset from the
  // container's own top-left, sized against the whole container. At (100,50) with offset (10,20)
  // and estimate 80x30 it gets {110,70,190,100}.
  const SIZE size = child->EstimateSize({GetWidth(), GetHeight()});
  const int left = m_rcItem.left + xy.cx;
  const int top = m_rcItem.top + xy.cy;
  child->SetPos({left, top, left + size.cx, top + size.cy});
}

void CContainerUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  const RECT inset = Deflate(m_rcItem, m_rcInset);
  // Moving the inner rectangle up by the scroll offset makes every child land in scrolled
  // coordinates, so scrolling needs no other per-child work.
  auto shifted = [&](RECT inner) {
    inner.top -= m_szScrollPos.cy;
    inner.bottom -= m_szScrollPos.cy;
    return inner;
  };
  if (!m_pVerticalScrollBar) {
    LayoutChildren(inset);
  } else {
    RECT withBar = inset;
    withBar.right = std::max(inset.left, inset.right - m_pVerticalScrollBar->GetThickness());
    // A long list whose bar shows keeps it while it only grows: one pass
    // instead of two (its rows' heights do not depend on the width).
    bool showBar = m_bLayOutInViewOnly && m_pVerticalScrollBar->IsVisible();
    // The first pass guesses the bar's state. If the content's height disagrees with that guess,
    // compared with the full inset height, the bar flips and the children are laid out again at
    // the other width.
    int needed = LayoutChildren(shifted(showBar ? withBar : inset));
    if (showBar != (needed > platform::RectHeight(inset))) {
      showBar = !showBar;
      needed = LayoutChildren(shifted(showBar ? withBar : inset));
    }
    const RECT inner = showBar ? withBar : inset;
    // Range is how far the content overflows the viewport: 500 of content in a 200-high view gives
    // 300.
    const int range = std::max(0, needed - platform::RectHeight(inner));
    // When content shrinks below the current offset, the offset is pulled back to the new range
    // and the children are placed again, so no blank space shows at the bottom.
    if (m_szScrollPos.cy > range) {
      m_szScrollPos.cy = range;
      LayoutChildren(shifted(inner));
    }
    m_szScrollRange = {0, range};
    m_pVerticalScrollBar->SetVisible(showBar);
    m_pVerticalScrollBar->SetScrollRange(range);
    m_pVerticalScrollBar->SetScrollPos(m_szScrollPos.cy);
    // The bar spans the full inset height just right of the inner area; while hidden it is still
    // positioned there.
    m_pVerticalScrollBar->SetPos({inner.right, inset.top, inner.right + m_pVerticalScrollBar->GetThickness(), inset.bottom});
  }
  for (const auto& item : m_items) {
    // Float children are placed after the base SetPos and the layout, and are not shifted by
    // scrolling.
    if (item->IsVisible() && item->IsFloat()) PlaceFloatChild(item.get());
  }
}

void CContainerUI::EnableScrollBar(bool vertical) {
  if (vertical && !m_pVerticalScrollBar) {
    m_pVerticalScrollBar = std::make_unique<CScrollBarUI>();
    m_pVerticalScrollBar->SetOwner(this);
    m_pVerticalScrollBar->SetVisible(false);
    // Running SetManager again hands the new bar the manager and its "VScrollBar" defaults. It
    // also passes the manager to the children again, with init off.
    if (m_pManager) SetManager(m_pManager, m_pParent, false);
  } else if (!vertical) {
    m_pVerticalScrollBar.reset();
    // Turning the bar off resets the offset, so the next layout places the children unscrolled.
    m_szScrollPos = {};
  }
  NeedUpdate();
}

void CContainerUI::SetScrollPos(SIZE pos) {
  // The clamp uses the range stored by the last SetPos, so an offset set before any layout is held
  // to that range. Only the vertical part is used.
  const int y = std::max(0, std::min(pos.cy, m_szScrollRange.cy));
  if (y == m_szScrollPos.cy) return;
  m_szScrollPos.cy = y;
  // A change re-runs the whole layout at the current rectangle and then repaints the container; an
  // unchanged value does neither.
  SetPos(m_rcItem);
  Invalidate();
}

void CContainerUI::LineUp() {
  // Without a bar, a line is 22 units.
  const int step = m_pVerticalScrollBar ? m_pVerticalScrollBar->GetLineSize() : 22;
  SetScrollPos({0, m_szScrollPos.cy - step});
}

void CContainerUI::LineDown() {
  const int step = m_pVerticalScrollBar ? m_pVerticalScrollBar->GetLineSize() : 22;
  SetScrollPos({0, m_szScrollPos.cy + step});
}

void CContainerUI::PageUp() { SetScrollPos({0, m_szScrollPos.cy - platform::RectHeight(InnerRect())}); }
void CContainerUI::PageDown() { SetScrollPos({0, m_szScrollPos.cy + platform::RectHeight(InnerRect())}); }

void CContainerUI::EnsureVisible(CControlUI* control) {
  if (!control || !m_pVerticalScrollBar) return;
  const RECT inner = InnerRect();
  const RECT& pos = control->GetPos();
  // Scrolls by the least amount that brings the control's edge to the viewport edge, and the top
  // edge takes priority. With inner top 100, control top 80 and offset 50, the new offset is 30.
  if (pos.top < inner.top) SetScrollPos({0, m_szScrollPos.cy - (inner.top - pos.top)});
  else if (pos.bottom > inner.bottom) SetScrollPos({0, m_szScrollPos.cy + (pos.bottom - inner.bottom)});
}

void CContainerUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  const RECT area = platform::IntersectRects(rcPaint, m_rcItem);
  if (platform::RectIsEmpty(area)) return;
  cairo_save(cr);
  // PaintOwnLayers leaves the container's rounded-rectangle clip active until the final restore,
  // so children, the scroll bar and the border are also clipped to that shape.
  PaintOwnLayers(cr);
  const RECT inner = InnerRect();
  for (const auto& item : m_items) {
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      // Floats are clipped only to the paint area, not to the inset, so they can draw over the
      // inset and the scroll bar.
      item->DoPaint(cr, area);
      continue;
    }
    const RECT clip = platform::IntersectRects(area, inner);
    // Children wholly outside the visible inner area are skipped without a DoPaint call, which
    // keeps large scrolled lists cheap to paint.
    if (platform::RectIsEmpty(platform::IntersectRects(clip, item->GetPos()))) continue;
    cairo_save(cr);
    cairo_rectangle(cr, clip.left, clip.top, platform::RectWidth(clip), platform::RectHeight(clip));
    cairo_clip(cr);
    item->DoPaint(cr, clip);
    cairo_restore(cr);
  }
  // The bar and the border are painted after the children, so they stay on top of scrolled
  // content.
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->DoPaint(cr, area);
  PaintBorder(cr);
  cairo_restore(cr);
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL && m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    // The wheel delta is the signed high word of wParam; any non-positive delta scrolls down one
    // line. Without a visible bar, the base DoEvent passes the wheel on to the parent, so an outer
    // container can scroll instead.
    const auto delta = static_cast<int16_t>(platform::HiWord(event.wParam));
    if (delta > 0) LineUp();
    else LineDown();
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(const char16_t* name, const char16_t* value) {
  if (attr::Is(name, u"inset")) SetInset(attr::ParseRect(value));
  else if (attr::Is(name, u"childpadding")) SetChildPadding(attr::ParseLength(value));
  else if (attr::Is(name, u"mousechild")) SetMouseChildEnabled(attr::ParseBool(value));
  else if (attr::Is(name, u"vscrollbar")) EnableScrollBar(attr::ParseBool(value));
  else CControlUI::SetAttribute(name, value);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  const bool hitTest = (flags & UIFIND_HITTEST) != 0;
  if (hitTest) {
    const POINT point = *static_cast<POINT*>(data);
    if (!platform::PointInRect(m_rcItem, point)) return nullptr;
    // With mouse-child disabled, a hit inside the container resolves to the container itself and
    // never to a child.
    if (!m_bMouseChildEnabled) return CControlUI::FindControl(proc, data, flags);
  }
  if (flags & UIFIND_ME_FIRST) {
    if (CControlUI* found = CControlUI::FindControl(proc, data, flags)) return found;
  }
  // A visible scroll bar is tested before the children, so a click on it is not taken by content
  // scrolled underneath.
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    if (CControlUI* found = m_pVerticalScrollBar->FindControl(proc, data, flags)) return found;
  }
  const RECT inner = InnerRect();
  auto search = [&](CControlUI* item) -> CControlUI* {
    // During hit tests, non-float children are searched only when the point lies inside the inner
    // area, so scrolled-out parts of children under the inset or the bar are not hit.
    if (hitTest && !item->IsFloat() && !platform::PointInRect(inner, *static_cast<POINT*>(data))) return nullptr;
    return item->FindControl(proc, data, flags);
  };
  if (flags & UIFIND_TOP_FIRST) {
    // Top-first searches from the last child, which is painted last and so lies on top.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
      if (CControlUI* found = search(it->get())) return found;
    }
  } else {
    for (const auto& item : m_items) {
      if (CControlUI* found = search(item.get())) return found;
    }
  }
  // With ME_FIRST the container was already tried before its children, so it is not tried again.
  return (flags & UIFIND_ME_FIRST) ? nullptr : CControlUI::FindControl(proc, data, flags);
}

// ---------------------------------------------------------------- layouts

const char16_t* CVerticalLayoutUI::GetClass() const { return u"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const char16_t* name) {
  return attr::Is(name, u"VerticalLayout") ? this : CContainerUI::GetInterface(name);
}

int CVerticalLayoutUI::LayoutChildren(RECT inner) {
  if (!m_bLayOutInViewOnly) return Stack(m_items, inner, m_iChildPadding, true);
  // The view is the unshifted inner area, while `inner` arrives shifted by the scroll offset, so
  // rows are compared with the viewport in screen coordinates.
  const RECT view = InnerRect();
  return Stack(m_items, inner, m_iChildPadding, true, &view);
}

const char16_t* CHorizontalLayoutUI::GetClass() const { return u"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(const char16_t* name) {
  return attr::Is(name, u"HorizontalLayout") ? this : CContainerUI::GetInterface(name);
}

// Horizontal stacks never park children; every visible, non-float child is laid out.
int CHorizontalLayoutUI::LayoutChildren(RECT inner) { return Stack(m_items, inner, m_iChildPadding, false); }

// ---------------------------------------------------------------- scroll bar

const char16_t* CScrollBarUI::GetClass() const { return u"ScrollBarUI"; }

void* CScrollBarUI::GetInterface(const char16_t* name) {
  return attr::Is(name, u"ScrollBar") ? this : CControlUI::GetInterface(name);
}

void CScrollBarUI::SetScrollRange(int range) {
  m_nRange = std::max(0, range);
  // Shrinking the range pulls the position in without a repaint; the owner's next SetScrollPos
  // repaints when the value changes.
  m_nScrollPos = std::min(m_nScrollPos, m_nRange);
}

void CScrollBarUI::SetScrollPos(int pos) {
  const int clamped = std::max(0, std::min(pos, m_nRange));
  if (clamped == m_nScrollPos) return;
  m_nScrollPos = clamped;
  Invalidate();
}

RECT CScrollBarUI::GetThumbRect() const {
  const int track = GetHeight();
  if (track <= 0) return m_rcItem;
  // Thumb length is track² / (track + range), at least 16 and at most the track. A 200 track with
  // range 300 gives 80, leaving 120 of travel; position 150 puts the top 120*150/300 = 60 down.
  const int thumb = std::max(16, track * track / std::max(1, track + m_nRange));
  const int travel = std::max(0, track - thumb);
  const int top = m_rcItem.top + (m_nRange > 0 ? travel * m_nScrollPos / m_nRange : 0);
  return {m_rcItem.left, top, m_rcItem.right, top + std::min(thumb, track)};
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  // The thumb is computed once from the state before the event, and every case tests against that.
  const RECT thumb = GetThumbRect();
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (platform::PointInRect(thumb, event.ptMouse)) {
        // A press on the thumb starts a drag by storing where it was grabbed; a press elsewhere
        // pages the owner toward the click.
        m_nDragOffset = event.ptMouse.y - thumb.top;
      } else if (m_pOwner) {
        if (event.ptMouse.y < thumb.top) m_pOwner->PageUp();
        else m_pOwner->PageDown();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_nDragOffset >= 0 && m_pOwner) {
        const int travel = std::max(1, GetHeight() - platform::RectHeight(thumb));
        const int top = event.ptMouse.y - m_nDragOffset - m_rcItem.top;
        // Maps the thumb's new top back to a position by the inverse of GetThumbRect. Travel 120,
        // range 300 and top 60 give 150. Values past either end are clamped by the owner.
        m_pOwner->SetScrollPos({0, m_nRange * top / travel});
      } else {
        const bool hot = platform::PointInRect(thumb, event.ptMouse);
        if (hot != m_bThumbHot) {
          m_bThumbHot = hot;
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      // -1 marks "not dragging" for the move handler and for the hot colour in painting.
      m_nDragOffset = -1;
      return;
    case UIEVENT_MOUSELEAVE:
      m_bThumbHot = false;
      Invalidate();
      return;
    case UIEVENT_SCROLLWHEEL:
      // Wheel events over the bar scroll its owner.
      if (m_pOwner) m_pOwner->DoEvent(event);
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

void CScrollBarUI::PaintStatusImage(cairo_t* cr) {
  const RECT thumb = GetThumbRect();
  // A thumb image is used when one is set and drawing it succeeds; otherwise the thumb is drawn as
  // a filled pill.
  if (!m_sThumbImage.IsEmpty() && render::DrawImageDescriptor(cr, m_pManager, thumb, m_sThumbImage)) return;
  // The thumb stays in the hot colour for the whole drag, even when the pointer leaves it.
  const DWORD color = (m_bThumbHot || m_nDragOffset >= 0) ? m_dwThumbHotColor : m_dwThumbColor;
  cairo_save(cr);
  render::SetSourceColor(cr, color);
  const RECT inset{thumb.left + 1, thumb.top + 1, thumb.right - 1, thumb.bottom - 1};
  // Inset by one pixel, with a corner radius of half the width, which rounds the ends fully.
  render::RoundedRectPath(cr, inset, platform::RectWidth(inset) / 2.0);
  cairo_fill(cr);
  cairo_restore(cr);
}

void CScrollBarUI::SetAttribute(const char16_t* name, const char16_t* value) {
  if (attr::Is(name, u"thumbcolor")) m_dwThumbColor = attr::ParseColor(value);
  else if (attr::Is(name, u"thumbhotcolor")) m_dwThumbHotColor = attr::ParseColor(value);
  else if (attr::Is(name, u"thumbimage") || attr::Is(name, u"thumbnormalimage")) m_sThumbImage = value;
  else if (attr::Is(name, u"linesize")) m_nLineSize = std::max(1, attr::ParseLength(value));
  else CControlUI::SetAttribute(name, value);
}

}  // namespace dui
