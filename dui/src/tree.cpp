/*
 * A tree built on the list: each CTreeNodeUI is a row holding a folder toggle, a hidden check box
 * and a label, plus its own list of child nodes. CTreeViewUI keeps every node flat in depth-first
 * order, each node's subtree in the rows just after it, so expanding or collapsing only changes
 * which rows are visible. A node not yet in a view is owned by its parent's m_aPendingNodes; when
 * the parent enters a view, InsertSubtree takes those children out and adds them after it.
 * Removing with doNotDestroy takes the subtree out of the view and puts it back under pending
 * ownership, ready to join a tree again.
 */
#include "dui/tree.h"

#include <algorithm>

#include "attributes.h"
#include "dui/paint_manager.h"
#include "render.h"

namespace dui {

// The text of a node's row; clicks go through it to the row.
class CTreeNodeUI::ItemLabel : public CLabelUI {
 public:
  // The node is not owned. With the mouse disabled, hits fall to the row beneath.
  explicit ItemLabel(CTreeNodeUI* node) : m_pNode(node) { SetMouseEnabled(false); }

 protected:
  DWORD CurrentTextColor() const override {
    // A colour of 0 means the node sets none, and the label's own colour is used.
    const DWORD color = m_pNode->CurrentItemTextColor();
    return color ? color : CLabelUI::CurrentTextColor();
  }

 private:
  CTreeNodeUI* m_pNode;
};

// Expands or collapses the node; a small triangle when it has no pictures.
class CTreeNodeUI::FolderButton : public COptionUI {
 public:
  explicit FolderButton(CTreeNodeUI* node) : m_pNode(node) {}
  bool Activate() override {
    // A refused activation leaves the node as it was. Otherwise the node toggles, and
    // DUI_MSGTYPE_ITEMEXPAND carries 1 for expanded, 0 for collapsed.
    if (!CControlUI::Activate()) return false;
    m_pNode->SetExpanded(!m_pNode->IsExpanded());
    Notify(DUI_MSGTYPE_ITEMEXPAND, m_pNode->IsExpanded() ? 1 : 0);
    return true;
  }
  void PaintStatusImage(cairo_t* cr) override {
    // The triangle is drawn only when there is no normal image, the node has children and the
    // button is at least 6 pixels wide; otherwise the option paints its own images.
    if (!m_sNormalImage.IsEmpty() || !m_pNode->IsHasChild() || GetWidth() < 6) {
      COptionUI::PaintStatusImage(cr);
      return;
    }
    const double cx = (m_rcItem.left + m_rcItem.right) / 2.0, cy = (m_rcItem.top + m_rcItem.bottom) / 2.0;
    cairo_save(cr);
    render::SetSourceColor(cr, 0xFF9AA1AC);
    // Expanded points down, 8 pixels wide; collapsed points right, 8 pixels high.
    if (m_pNode->IsExpanded()) {
      cairo_move_to(cr, cx - 4, cy - 2);
      cairo_line_to(cr, cx + 4, cy - 2);
      cairo_line_to(cr, cx, cy + 3);
    } else {
      cairo_move_to(cr, cx - 2, cy - 4);
      cairo_line_to(cr, cx + 3, cy);
      cairo_line_to(cr, cx - 2, cy + 4);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
  }

 private:
  CTreeNodeUI* m_pNode;
};

// ---------------------------------------------------------------- node

CTreeNodeUI::CTreeNodeUI(CTreeNodeUI* parent) {
  m_cxyFixed.cy = 22;
  auto* folder = new FolderButton(this);
  folder->SetFixedWidth(16);
  auto* check = new COptionUI();
  check->SetFixedWidth(16);
  check->SetVisible(false);
  auto* label = new ItemLabel(this);
  // CContainerUI::AddAt is called directly, so these row parts bypass the TreeNode check in this
  // class's AddAt.
  CContainerUI::AddAt(folder, 0);
  CContainerUI::AddAt(check, 1);
  CContainerUI::AddAt(label, 2);
  m_pFolderButton = folder;
  m_pCheckBox = check;
  m_pItemButton = label;
  // With a parent, the node becomes its last child.
  if (parent) parent->AddChildNode(this);
}

CTreeNodeUI::~CTreeNodeUI() {
  // Children drop their parent pointer first, so pending children destroyed by clear() do not call
  // ForgetChild on this node while its lists are being torn down.
  for (CTreeNodeUI* child : m_aTreeNodes) child->m_pParentTreeNode = nullptr;
  m_aPendingNodes.clear();
  if (m_pParentTreeNode) m_pParentTreeNode->ForgetChild(this);
}

const char16_t* CTreeNodeUI::GetClass() const { return u"TreeNodeUI"; }

void* CTreeNodeUI::GetInterface(const char16_t* name) {
  return attr::Is(name, u"TreeNode") ? this : CListContainerElementUI::GetInterface(name);
}

void CTreeNodeUI::SetItemText(const CDuiString& text) {
  m_sText = text;
  m_pItemButton->SetText(text);
}

// Reads the label, not m_sText, so text set on the label through itemattr is what comes back.
CDuiString CTreeNodeUI::GetItemText() const { return m_pItemButton->GetText(); }

void CTreeNodeUI::SetItemTextColor(DWORD color) {
  m_dwItemTextColor = color;
  Invalidate();
}

void CTreeNodeUI::SetItemHotTextColor(DWORD color) {
  m_dwItemHotTextColor = color;
  Invalidate();
}

void CTreeNodeUI::SetSelItemTextColor(DWORD color) {
  m_dwSelItemTextColor = color;
  Invalidate();
}

void CTreeNodeUI::SetSelItemHotTextColor(DWORD color) {
  m_dwSelItemHotTextColor = color;
  Invalidate();
}

// Precedence is selected and hot, then selected, then hot, then normal; a colour of 0 counts as
// unset and falls through.
DWORD CTreeNodeUI::CurrentItemTextColor() const {
  if (m_bSelected && m_bHot && m_dwSelItemHotTextColor) return m_dwSelItemHotTextColor;
  if (m_bSelected && m_dwSelItemTextColor) return m_dwSelItemTextColor;
  if (m_bHot && m_dwItemHotTextColor) return m_dwItemHotTextColor;
  return m_dwItemTextColor;
}

void CTreeNodeUI::SetVisibleFolderBtn(bool visible) { m_pFolderButton->SetVisible(visible); }
void CTreeNodeUI::SetVisibleCheckBtn(bool visible) { m_pCheckBox->SetVisible(visible); }

// Tree nodes become child nodes; any other control goes into the row itself.
bool CTreeNodeUI::Add(CControlUI* control) {
  if (auto* node = static_cast<CTreeNodeUI*>(control ? control->GetInterface(u"TreeNode") : nullptr)) {
    return AddChildNode(node);
  }
  return CListContainerElementUI::Add(control);
}

bool CTreeNodeUI::AddAt(CControlUI* control, int index) {
  if (auto* node = static_cast<CTreeNodeUI*>(control ? control->GetInterface(u"TreeNode") : nullptr)) {
    return AddChildNode(node, index);
  }
  return CListContainerElementUI::AddAt(control, index);
}

bool CTreeNodeUI::Remove(CControlUI* control, bool doNotDestroy) {
  auto* node = static_cast<CTreeNodeUI*>(control ? control->GetInterface(u"TreeNode") : nullptr);
  if (!node) return CListContainerElementUI::Remove(control, doNotDestroy);
  // From the back: a list is cleared last entry first.
  if (std::find(m_aTreeNodes.rbegin(), m_aTreeNodes.rend(), node) == m_aTreeNodes.rend()) return false;
  // In a view, the view removes the node and its subtree.
  if (m_pTreeView) return m_pTreeView->Remove(node, doNotDestroy);
  const auto it = std::find_if(m_aPendingNodes.begin(), m_aPendingNodes.end(),
                               [&](const std::unique_ptr<CTreeNodeUI>& held) { return held.get() == node; });
  std::unique_ptr<CTreeNodeUI> removed = std::move(*it);
  m_aPendingNodes.erase(it);
  ForgetChild(node);
  // With doNotDestroy the caller takes ownership; otherwise the node is destroyed when removed
  // goes out of scope, after ForgetChild, so its destructor finds no parent.
  if (doNotDestroy) removed.release();
  return true;
}

bool CTreeNodeUI::AddChildNode(CTreeNodeUI* node, int index) {
  // Null, this node, a node that already has a parent, or one already in a view, is refused.
  if (!node || node == this || node->m_pParentTreeNode || node->m_pTreeView) return false;
  // An index out of range appends. Example: with 3 children, -1 becomes 3.
  if (index < 0 || index > GetCountChild()) index = GetCountChild();
  node->m_pParentTreeNode = this;
  m_aTreeNodes.insert(m_aTreeNodes.begin() + index, node);
  // Hidden under a collapsed node, or one a collapse hid; not because the
  // tree itself is out of sight (a hidden panel), or it stays hidden.
  if (!m_bExpanded || !m_bVisible) node->SetVisible(false);
  if (m_pTreeView) {
    // The new subtree goes just after the previous sibling's last descendant, or just after this
    // node for index 0. Example: this node at row 4, whose first child at row 5 has a child at row
    // 6; inserting at index 1 gives row 7.
    CTreeNodeUI* before = index == 0 ? this : m_aTreeNodes[static_cast<size_t>(index - 1)]->GetLastNode();
    m_pTreeView->InsertSubtree(node, m_pTreeView->GetItemIndex(before) + 1);
  } else {
    // Until this node joins a view, it owns the new child.
    m_aPendingNodes.emplace_back(node);
  }
  return true;
}

CTreeNodeUI* CTreeNodeUI::GetChildNode(int index) const {
  return index >= 0 && index < GetCountChild() ? m_aTreeNodes[static_cast<size_t>(index)] : nullptr;
}

int CTreeNodeUI::GetTreeLevel() const {
  int level = 0;
  // A root node has level 0.
  for (const CTreeNodeUI* node = m_pParentTreeNode; node; node = node->m_pParentTreeNode) ++level;
  return level;
}

int CTreeNodeUI::GetTreeIndex() const {
  // -1 when the node is not in a view.
  return m_pTreeView ? m_pTreeView->GetItemIndex(const_cast<CTreeNodeUI*>(this)) : -1;
}

CTreeNodeUI* CTreeNodeUI::GetLastNode() {
  // The deepest last descendant, which is the last row of this subtree.
  return m_aTreeNodes.empty() ? this : m_aTreeNodes.back()->GetLastNode();
}

// Hiding hides every descendant; showing reveals grandchildren only under an expanded child.
void CTreeNodeUI::ShowDescendants(bool show) {
  for (CTreeNodeUI* child : m_aTreeNodes) {
    child->SetVisible(show);
    child->ShowDescendants(show && child->m_bExpanded);
  }
}

void CTreeNodeUI::SetExpanded(bool expanded) {
  if (m_bExpanded == expanded) return;
  m_bExpanded = expanded;
  // The folder button is selected while the node is collapsed. Descendants show only if this node
  // is visible itself.
  m_pFolderButton->Selected(!expanded, false);
  ShowDescendants(expanded && IsVisible());
  Invalidate();
}

std::vector<std::unique_ptr<CTreeNodeUI>> CTreeNodeUI::TakePendingChildren() {
  // Hands ownership of the pending children to the caller, leaving the list empty.
  return std::exchange(m_aPendingNodes, {});
}

// Removes only the pointer, searching from the back; nothing is destroyed. The child's parent
// pointer is cleared even if it was not found.
void CTreeNodeUI::ForgetChild(CTreeNodeUI* child) {
  const auto it = std::find(m_aTreeNodes.rbegin(), m_aTreeNodes.rend(), child);
  if (it != m_aTreeNodes.rend()) m_aTreeNodes.erase(std::next(it).base());
  child->m_pParentTreeNode = nullptr;
}

void CTreeNodeUI::SetAttribute(const char16_t* name, const char16_t* value) {
  using attr::Is;
  // itemattr, folderattr and checkboxattr pass their value as an attribute list to the label,
  // folder button and check box.
  if (Is(name, u"text")) SetItemText(value);
  else if (Is(name, u"itemattr")) m_pItemButton->ApplyAttributeList(value);
  else if (Is(name, u"folderattr")) m_pFolderButton->ApplyAttributeList(value);
  else if (Is(name, u"checkboxattr")) m_pCheckBox->ApplyAttributeList(value);
  else if (Is(name, u"visiblefolderbtn")) SetVisibleFolderBtn(attr::ParseBool(value));
  else if (Is(name, u"visiblecheckbtn")) SetVisibleCheckBtn(attr::ParseBool(value));
  else if (Is(name, u"itemtextcolor")) SetItemTextColor(attr::ParseColor(value));
  else if (Is(name, u"itemhottextcolor")) SetItemHotTextColor(attr::ParseColor(value));
  else if (Is(name, u"selitemtextcolor")) SetSelItemTextColor(attr::ParseColor(value));
  else if (Is(name, u"selitemhottextcolor")) SetSelItemHotTextColor(attr::ParseColor(value));
  else if (Is(name, u"expand")) SetExpanded(attr::ParseBool(value));
  else CListContainerElementUI::SetAttribute(name, value);
}

// ---------------------------------------------------------------- tree view

const char16_t* CTreeViewUI::GetClass() const { return u"TreeViewUI"; }

void* CTreeViewUI::GetInterface(const char16_t* name) {
  return attr::Is(name, u"TreeView") ? this : CListUI::GetInterface(name);
}

// The view's button settings apply only one way: the folder button is hidden only if the view
// hides it, the check box shown only if the view shows it. Each pending child, with its own
// pending children by recursion, goes after the rows of the child before it, so next is recomputed
// from that subtree's last node.
void CTreeViewUI::InsertSubtree(CTreeNodeUI* node, int index) {
  CListUI::AddAt(node, index);
  node->m_pTreeView = this;
  if (!m_bVisibleFolderBtn) node->SetVisibleFolderBtn(false);
  if (m_bVisibleCheckBtn) node->SetVisibleCheckBtn(true);
  int next = index + 1;
  for (std::unique_ptr<CTreeNodeUI>& child : node->TakePendingChildren()) {
    CTreeNodeUI* raw = child.release();
    InsertSubtree(raw, next);
    next = GetItemIndex(raw->GetLastNode()) + 1;
  }
}

// Appends at the end.
bool CTreeViewUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTreeViewUI::AddAt(CControlUI* control, int index) {
  auto* node = static_cast<CTreeNodeUI*>(control ? control->GetInterface(u"TreeNode") : nullptr);
  if (!node) return CListUI::AddAt(control, index);
  // A node already in a view, or an index outside 0..count, is refused.
  if (node->m_pTreeView || index < 0 || index > GetCount()) return false;
  InsertSubtree(node, index);
  return true;
}

bool CTreeViewUI::Remove(CControlUI* control, bool doNotDestroy) {
  return RemoveAt(GetItemIndex(control), doNotDestroy);
}

// A row that is not a tree node is removed as an ordinary list item.
bool CTreeViewUI::RemoveAt(int index, bool doNotDestroy) {
  auto* node = static_cast<CTreeNodeUI*>(GetItemAt(index) ? GetItemAt(index)->GetInterface(u"TreeNode") : nullptr);
  if (!node) return CListUI::RemoveAt(index, doNotDestroy);
  if (doNotDestroy) {
    // The caller gets the node back with its subtree, held until it joins
    // a tree again.
    TakeOutDescendants(node);
    if (node->m_pParentTreeNode) node->m_pParentTreeNode->ForgetChild(node);
    node->m_pTreeView = nullptr;
    return CListUI::RemoveAt(GetItemIndex(node), true);
  }
  // Descendants first, last child first, so every index above stays valid.
  const std::vector<CTreeNodeUI*> children = node->m_aTreeNodes;
  for (auto it = children.rbegin(); it != children.rend(); ++it) RemoveAt(GetItemIndex(*it), false);
  return CListUI::RemoveAt(GetItemIndex(node), false);
}

// Takes the rows out depth-first, last child first, without destroying them, and clears their view
// pointers. The children stay in m_aTreeNodes and are also added to m_aPendingNodes, so the node
// owns them again.
void CTreeViewUI::TakeOutDescendants(CTreeNodeUI* node) {
  for (auto it = node->m_aTreeNodes.rbegin(); it != node->m_aTreeNodes.rend(); ++it) {
    TakeOutDescendants(*it);
    CListUI::RemoveAt(GetItemIndex(*it), true);
    (*it)->m_pTreeView = nullptr;
  }
  for (CTreeNodeUI* child : node->m_aTreeNodes) node->m_aPendingNodes.emplace_back(child);
}

void CTreeViewUI::SetVisibleFolderBtn(bool visible) {
  // Stored so nodes added later get the same setting; every node row now in the list is updated.
  m_bVisibleFolderBtn = visible;
  for (int i = 0; i < GetCount(); ++i) {
    if (auto* node = static_cast<CTreeNodeUI*>(GetItemAt(i)->GetInterface(u"TreeNode"))) node->SetVisibleFolderBtn(visible);
  }
}

void CTreeViewUI::SetVisibleCheckBtn(bool visible) {
  m_bVisibleCheckBtn = visible;
  for (int i = 0; i < GetCount(); ++i) {
    if (auto* node = static_cast<CTreeNodeUI*>(GetItemAt(i)->GetInterface(u"TreeNode"))) node->SetVisibleCheckBtn(visible);
  }
}

void CTreeViewUI::SetAttribute(const char16_t* name, const char16_t* value) {
  if (attr::Is(name, u"visiblefolderbtn")) SetVisibleFolderBtn(attr::ParseBool(value));
  else if (attr::Is(name, u"visiblecheckbtn")) SetVisibleCheckBtn(attr::ParseBool(value));
  else CListUI::SetAttribute(name, value);
}

}  // namespace dui
