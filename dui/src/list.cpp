/*
 * Implements list rows and the vertical list that owns them. Rows answer interface queries by
 * name, turn mouse and key events into selection calls on their owner through HandleRowEvent, and
 * paint their background and text from the owner's shared TListInfoUI. CListUI keeps the selected
 * row indices in m_aSelected and the current one in m_iCurSel. Every insertion or removal goes
 * through Reindex, so each row's index, its owner pointer and the selection stay in step with the
 * row order.
 */
#include "dui/list.h"

#include <algorithm>

#include "attributes.h"
#include "dui/paint_manager.h"
#include "render.h"

namespace dui {

// Asks the control for the "ListItem" interface, so any control type that answers that name counts
// as a row; a null control or one that does not answer gives null.
IListItemUI* AsListItem(CControlUI* control) {
  return control ? static_cast<IListItemUI*>(control->GetInterface(u"ListItem")) : nullptr;
}

// Returns whether the state changed, so selecting an already selected row reports false.
bool IListItemUI::Select(bool select) {
  if (m_bSelected == select) return false;
  m_bSelected = select;
  return true;
}

namespace {

void SendFrom(CControlUI* row, const char16_t* type) {
  if (row->GetManager()) row->GetManager()->SendNotify(row, type);
}

}  // namespace

namespace detail {

// Returns true for every event a row consumes itself, including mouse enter, leave, move and
// button up, and false only for the rest, which the caller can pass on.
bool HandleRowEvent(CControlUI* row, IListItemUI* item, TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      // A disabled row still swallows the press, but it neither selects nor sends ITEMCLICK.
      if (!row->IsEnabled()) return true;
      if (IListOwnerUI* owner = item->GetOwner()) {
        // Ctrl only toggles for the left button; a right press always selects just this row, so a
        // context menu acts on a single item.
        if ((event.wKeyState & platform::MK_CONTROL) && event.Type == UIEVENT_BUTTONDOWN) {
          owner->SelectMultiItem(item->GetIndex());
        } else {
          owner->SelectItem(item->GetIndex(), true);
        }
      }
      SendFrom(row, DUI_MSGTYPE_ITEMCLICK);
      return true;
    case UIEVENT_DBLCLICK:
      if (row->IsEnabled()) row->Activate();
      return true;
    case UIEVENT_KEYDOWN:
      if (event.chKey == platform::VK_RETURN) {
        row->Activate();
      } else if (item->GetOwner()) {
        item->GetOwner()->DoEvent(event);
      }
      return true;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      return true;
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
      return true;
    default:
      return false;
  }
}

// Selected wins over hot, and hot only counts for an enabled row. A zero colour means no fill, but
// the image for the chosen state is still drawn on top.
void PaintRowBackground(cairo_t* cr, CControlUI* row, IListItemUI* item) {
  const TListInfoUI* info = item->GetOwner() ? item->GetOwner()->GetListInfo() : nullptr;
  if (!info) return;
  DWORD color = info->dwBkColor;
  const CDuiString* image = &info->sBkImage;
  if (item->IsSelected()) {
    color = info->dwSelectedBkColor;
    image = &info->sSelectedImage;
  } else if (item->IsHot() && row->IsEnabled()) {
    color = info->dwHotBkColor;
    image = &info->sHotImage;
  }
  if (color) {
    cairo_save(cr);
    render::SetSourceColor(cr, color);
    // The corner radius is half the horizontal border round; a round of 8 gives a radius of 4.
    render::RoundedRectPath(cr, row->GetPos(), row->GetBorderRound().cx / 2.0);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  row->DrawImage(cr, *image);
}

}  // namespace detail

namespace {

// Picks the colour in the order disabled, selected, hot, normal. The normal colour is used only
// for enabled rows, and the manager defaults fill any gap. For example, a disabled row whose list
// sets no disabled colour skips dwTextColor and gets the manager's default disabled colour.
DWORD RowTextColor(const CControlUI* row, const IListItemUI* item, CPaintManagerUI* manager) {
  const TListInfoUI* info = item->GetOwner() ? item->GetOwner()->GetListInfo() : nullptr;
  DWORD color = 0;
  if (info) {
    if (!row->IsEnabled()) color = info->dwDisabledTextColor;
    else if (item->IsSelected()) color = info->dwSelectedTextColor;
    else if (item->IsHot()) color = info->dwHotTextColor;
    if (!color && row->IsEnabled()) color = info->dwTextColor;
  }
  if (!color && manager) color = row->IsEnabled() ? manager->GetDefaultFontColor() : manager->GetDefaultDisabledColor();
  return color;
}

}  // namespace

// ---------------------------------------------------------------- rows

const char16_t* CListElementUI::GetClass() const { return u"ListElementUI"; }

void* CListElementUI::GetInterface(const char16_t* name) {
  // Each class answers its own name and defers every other name to its base, so one row answers
  // its own name, "ListElement" and anything its bases answer.
  return attr::Is(name, u"ListElement") ? this : CListRowUI<CControlUI>::GetInterface(name);
}

const char16_t* CListLabelElementUI::GetClass() const { return u"ListLabelElementUI"; }

void* CListLabelElementUI::GetInterface(const char16_t* name) {
  return attr::Is(name, u"ListLabelElement") ? this : CListElementUI::GetInterface(name);
}

SIZE CListLabelElementUI::EstimateSize(SIZE available) {
  SIZE size = CListElementUI::EstimateSize(available);
  // Any height of zero, whether unset or estimated as zero, becomes 22.
  if (size.cy == 0) size.cy = 22;  // a row without a height of its own
  return size;
}

void CListLabelElementUI::PaintText(cairo_t* cr) {
  const TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  // With no owner, the text is inset 4 on the left and right and drawn single-line and vertically
  // centred with font -1.
  const RECT padding = info ? info->rcTextPadding : RECT{4, 0, 4, 0};
  const RECT rc{m_rcItem.left + padding.left, m_rcItem.top + padding.top, m_rcItem.right - padding.right,
                m_rcItem.bottom - padding.bottom};
  render::DrawText(cr, m_pManager, rc, m_sText, RowTextColor(this, this, m_pManager), info ? info->nFont : -1,
                   info ? info->uTextStyle : DT_VCENTER | DT_SINGLELINE);
}

const char16_t* CListContainerElementUI::GetClass() const { return u"ListContainerElementUI"; }

void* CListContainerElementUI::GetInterface(const char16_t* name) {
  return attr::Is(name, u"ListContainerElement") ? this : CListRowUI<CHorizontalLayoutUI>::GetInterface(name);
}

// ---------------------------------------------------------------- list

CListUI::CListUI() {
  EnableScrollBar(true);
  // Only the rows in view are laid out, which keeps long lists cheap.
  m_bLayOutInViewOnly = true;  // only the rows in view are laid out
}

const char16_t* CListUI::GetClass() const { return u"ListUI"; }

void* CListUI::GetInterface(const char16_t* name) {
  if (attr::Is(name, u"List")) return this;
  // The cast is needed because IListOwnerUI is a separate base, so its address can differ from
  // this.
  if (attr::Is(name, u"IListOwner")) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(name);
}

void CListUI::UnSelectAllItems() {
  // Rows are reached through their stored indices, so this must run before any reorder that would
  // make those indices stale.
  for (int index : m_aSelected) {
    if (IListItemUI* row = AsListItem(GetItemAt(index))) row->Select(false);
  }
  m_aSelected.clear();
  m_iCurSel = -1;
}

bool CListUI::SelectItem(int index, bool takeFocus, bool notify) {
  // -1 is accepted and clears the selection; anything below it or past the last row is rejected.
  if (index < -1 || index >= GetCount()) return false;
  IListItemUI* row = index >= 0 ? AsListItem(GetItemAt(index)) : nullptr;
  if (index >= 0 && !row) return false;
  if (takeFocus) SetFocus();
  // Returns early when the row is already the single current selection, so no ITEMSELECT is sent
  // for a repeat click.
  if (index == m_iCurSel && m_aSelected.size() <= 1) return true;
  const int old = m_iCurSel;
  UnSelectAllItems();
  m_iCurSel = index;
  if (row) {
    row->Select(true);
    m_aSelected.push_back(index);
    EnsureVisible(GetItemAt(index));
  }
  // The new index goes in wParam and the previous one in lParam; both are -1 when nothing was
  // selected.
  if (notify) Notify(DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel), old);
  return true;
}

bool CListUI::SelectMultiItem(int index, bool notify) {
  // Without multi-select a Ctrl-click acts as a plain select that leaves the focus where it is.
  if (!m_bMultiSelect) return SelectItem(index, false, notify);
  IListItemUI* row = AsListItem(GetItemAt(index));
  if (!row) return false;
  const auto it = std::find(m_aSelected.begin(), m_aSelected.end(), index);
  const int old = m_iCurSel;
  if (it != m_aSelected.end()) {
    m_aSelected.erase(it);
    row->Select(false);
    // After a row is toggled off, the most recently added remaining index becomes current, or -1
    // when none remains.
    m_iCurSel = m_aSelected.empty() ? -1 : m_aSelected.back();
  } else {
    m_aSelected.push_back(index);
    row->Select(true);
    m_iCurSel = index;
  }
  if (notify) Notify(DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel), old);
  return true;
}

void CListUI::Reindex(int first) {
  std::erase_if(m_aSelected, [first](int index) { return index >= first; });
  m_iCurSel = m_aSelected.empty() ? -1 : m_aSelected.back();
  for (int i = std::max(first, 0); i < GetCount(); ++i) {
    IListItemUI* row = AsListItem(GetItemAt(i));
    if (!row) continue;
    row->SetIndex(i);
    row->SetOwner(this);
    if (row->IsSelected()) {
      m_aSelected.push_back(i);
      m_iCurSel = i;
    }
  }
}

bool CListUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CListUI::AddAt(CControlUI* control, int index) {
  if (!CVerticalLayoutUI::AddAt(control, index)) return false;
  Reindex(index);
  return true;
}

bool CListUI::Remove(CControlUI* control, bool doNotDestroy) { return RemoveAt(GetItemIndex(control), doNotDestroy); }

bool CListUI::RemoveAt(int index, bool doNotDestroy) {
  // A row that survives its removal is unselected and loses its owner, so it carries no stale
  // selection or back-pointer; a row that is destroyed is left as it is.
  if (IListItemUI* row = AsListItem(GetItemAt(index)); row && doNotDestroy) {
    row->Select(false);
    row->SetOwner(nullptr);
  }
  if (!CVerticalLayoutUI::RemoveAt(index, doNotDestroy)) return false;
  // The rows after the removed one have shifted down by one, so their indices and the selection
  // are rebuilt from that point.
  Reindex(index);
  return true;
}

void CListUI::RemoveAll() {
  CVerticalLayoutUI::RemoveAll();
  // Clears the selection directly, since there are no rows left to reindex.
  m_aSelected.clear();
  m_iCurSel = -1;
}

void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_KEYDOWN) {
    int next = m_iCurSel;
    switch (event.chKey) {
      // From no selection (-1), Up gives max(0, -2) = 0, so the first row gets selected.
      case platform::VK_UP: next = std::max(0, m_iCurSel - 1); break;
      // On an empty list this gives -1; next then equals m_iCurSel (-1) and nothing happens.
      case platform::VK_DOWN: next = std::min(GetCount() - 1, m_iCurSel + 1); break;
      case platform::VK_HOME: next = 0; break;
      case platform::VK_END: next = GetCount() - 1; break;
      case platform::VK_RETURN:
        if (CControlUI* row = GetItemAt(m_iCurSel)) row->Activate();
        return;
      default: CVerticalLayoutUI::DoEvent(event); return;
    }
    // Moves only when the target really is a row, and takes focus so later keys still reach the
    // list.
    if (next != m_iCurSel && AsListItem(GetItemAt(next))) SelectItem(next, true);
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(const char16_t* name, const char16_t* value) {
  using attr::Is;
  TListInfoUI& info = m_ListInfo;
  if (Is(name, u"itemfont")) info.nFont = attr::ParseInt(value);
  else if (Is(name, u"itemalign")) {
    info.uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (Is(value, u"center")) info.uTextStyle |= DT_CENTER;
    if (Is(value, u"right")) info.uTextStyle |= DT_RIGHT;
  } else if (Is(name, u"itemendellipsis") && attr::ParseBool(value)) info.uTextStyle |= DT_END_ELLIPSIS;
  else if (Is(name, u"itemtextpadding")) info.rcTextPadding = attr::ParseRect(value);
  else if (Is(name, u"itemtextcolor")) info.dwTextColor = attr::ParseColor(value);
  else if (Is(name, u"itembkcolor")) info.dwBkColor = attr::ParseColor(value);
  else if (Is(name, u"itembkimage")) info.sBkImage = value;
  else if (Is(name, u"itemselectedtextcolor")) info.dwSelectedTextColor = attr::ParseColor(value);
  else if (Is(name, u"itemselectedbkcolor")) info.dwSelectedBkColor = attr::ParseColor(value);
  else if (Is(name, u"itemselectedimage")) info.sSelectedImage = value;
  else if (Is(name, u"itemhottextcolor")) info.dwHotTextColor = attr::ParseColor(value);
  else if (Is(name, u"itemhotbkcolor")) info.dwHotBkColor = attr::ParseColor(value);
  else if (Is(name, u"itemhotimage")) info.sHotImage = value;
  else if (Is(name, u"itemdisabledtextcolor")) info.dwDisabledTextColor = attr::ParseColor(value);
  else if (Is(name, u"multipleitem") || Is(name, u"multiselect")) SetMultiSelect(attr::ParseBool(value));
  else if (Is(name, u"header")) {
  } else CVerticalLayoutUI::SetAttribute(name, value);
  // Runs for every attribute, including those handed to the base, so any change to the shared row
  // look is repainted.
  Invalidate();
}

}  // namespace dui
