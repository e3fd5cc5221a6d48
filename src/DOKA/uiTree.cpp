/*
 * Shows a forest of linked nodes as rows and turns mouse, keys, bar messages and timed ticks into
 * scrolling, selecting, expanding and collapsing. The nodes themselves are the model:
 * visibleDescendants caches how many rows lie open below a node and m_TotalRows holds the sum over
 * the roots, so a row number can be turned into a node and back without a list of rows. A change
 * of structure or expansion first adjusts these counts, then measures the widest row, settles the
 * first visible node and sets the bar ranges. SetupTree has to run before painting, since it
 * supplies the roots, the row height and the expander image.
 */
#include "DOKA/uiTree.h"

#include <algorithm>
#include <vector>

#include "DOKA/uiDC.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiImage.h"
#include "DOKA/uiScroll.h"

namespace DOKA {

namespace {

constexpr u32 kKeyPageUp = 33, kKeyPageDown = 34, kKeyEnd = 35, kKeyHome = 36;
constexpr u32 kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

bool IsExpanded(const TreeNode* n) { return (n->flags & kTreeExpanded) != 0; }

}  // namespace

CUITree::CUITree(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId)
    : CUIControl(parent, rect, style, id, targetId, nullptr) {}

// Frees no nodes: the tree links and unlinks them but leaves their memory to whoever made them.
CUITree::~CUITree() = default;

// ---- Structure

void CUITree::Prepare(TreeNode* node) {
  if (!node) return;
  // A node marked both expanded and collapsed is taken as collapsed, so later tests see one state.
  if ((node->flags & kTreeExpanderBits) == kTreeExpanderBits) node->flags &= ~kTreeExpanded;
  s32 count = 0;
  for (TreeNode* c = node->firstChild; c; c = c->next) {
    // Parent links are rebuilt on the way down, so a subtree may arrive linked by firstChild and
    // next alone. The parent of the top node is left to the caller.
    c->parent = node;
    Prepare(c);
    count += c->visibleDescendants + 1;
  }
  // A collapsed node counts 0 while its children keep their own counts. An expanded node with a
  // leaf and an expanded child that has two leaves gets (0 + 1) + (2 + 1) = 4.
  node->visibleDescendants = IsExpanded(node) ? count : 0;
}

TreeNode* CUITree::RootOf(const TreeNode* node) {
  if (!node) return nullptr;
  while (node->parent) node = node->parent;
  return const_cast<TreeNode*>(node);
}

bool CUITree::IsInSubtree(const TreeNode* node, const TreeNode* root) {
  for (; node; node = node->parent)
    if (node == root) return true;
  return false;
}

// Climbs to the topmost ancestor and looks for it among the roots, so a detached subtree is told
// apart from one in the tree. It reads node->parent, which must be null or valid even for a node
// not yet inserted.
bool CUITree::Contains(const TreeNode* node) const {
  const TreeNode* root = RootOf(node);
  if (!root) return false;
  for (const TreeNode* r = m_Roots; r; r = r->next)
    if (r == root) return true;
  return false;
}

// Roots have level 1; a node outside the tree gives -1.
s32 CUITree::GetLevel(const TreeNode* node) const {
  if (!Contains(node)) return -1;
  s32 level = 1;
  for (const TreeNode* p = node->parent; p; p = p->parent) ++level;
  return level;
}

// Goes to the first child of an open node, otherwise to the next sibling of the node or of its
// nearest ancestor that has one. The level is counted afresh for the result and is -1 at the end.
TreeNode* CUITree::NextVisible(TreeNode* node, s32& level) {
  TreeNode* next = nullptr;
  if (node) {
    if (IsExpanded(node) && node->firstChild) {
      next = node->firstChild;
    } else {
      for (TreeNode* n = node; n && !next; n = n->parent) next = n->next;
    }
  }
  level = next ? GetLevel(next) : -1;
  return next;
}

// Call it while node->parent is still set. The climb stops at the first collapsed ancestor,
// because rows below that one are not on show and must change neither its count nor m_TotalRows.
void CUITree::AddVisible(TreeNode* node, s32 delta) {
  if (!node) return;
  for (TreeNode* a = node->parent; a; a = a->parent) {
    if (!IsExpanded(a)) return;
    a->visibleDescendants += delta;
  }
  m_TotalRows += delta;
}

// Skips whole subtrees by their cached counts. With root A open over two leaves and root B after
// it, row 2 enters A as row 1 among its children and finds the second leaf, while row 3 drops A's
// 2 + 1 rows and finds B as row 0.
TreeNode* CUITree::NodeAtRow(s32 row) {
  if (row < 0) return nullptr;
  TreeNode* n = m_Roots;
  while (n) {
    if (row == 0) return n;
    const s32 below = IsExpanded(n) ? n->visibleDescendants : 0;
    if (row <= below) {
      row -= 1;
      n = n->firstChild;
    } else {
      row -= below + 1;
      n = n->next;
    }
  }
  return nullptr;
}

// The reverse of NodeAtRow: adds the rows of the earlier siblings at each level, plus one for each
// parent. A node under a collapsed ancestor has no row and gives -1.
s32 CUITree::RowOfNode(const TreeNode* node) {
  if (!Contains(node)) return -1;
  s32 row = 0;
  for (const TreeNode* n = node; n; n = n->parent) {
    const TreeNode* p = n->parent;
    if (p && !IsExpanded(p)) return -1;
    for (const TreeNode* s = p ? p->firstChild : m_Roots; s && s != n; s = s->next)
      row += (IsExpanded(s) ? s->visibleDescendants : 0) + 1;
    if (p) row += 1;
  }
  return row;
}

// The left edge of a node's content. Its expander column is one level to the left, at
// ContentX(level - 1), so a root's column starts right after the left indent.
s32 CUITree::ContentX(s32 level) const {
  return s32(m_Rect.left) + m_LeftIndent - GetHorizontalPos() + level * m_LevelIndent;
}

s32 CUITree::GetHorizontalPos() const { return m_HBar ? m_HBar->GetPos() : 0; }

TreeNode* CUITree::NodeFromPoint(Point p) {
  if (p.x < m_Rect.left || p.x > m_Rect.right || p.y < m_Rect.top || p.y > m_Rect.bottom ||
      m_RowHeight <= 0)
    return nullptr;
  return NodeAtRow(m_FirstRow + (p.y - m_Rect.top) / m_RowHeight);
}

// Walks the visible rows, so it has to run again after anything that shows or hides rows. The left
// indent is left out here and added when the bar range is set.
void CUITree::ComputeWidest() {
  s32 widest = 0;
  s32 level = 1;
  for (TreeNode* n = m_Roots; n; n = NextVisible(n, level))
    widest = std::max(widest, level * m_LevelIndent + GetNodeWidth(n));
  m_Widest = widest;
}

void CUITree::UpdateScrollBars() {
  // m_RowsPerPage counts a partly shown row, so one more step is allowed to bring the last row
  // fully into view. For 10 rows in a height of 50 with rows of 20, the page is 3 and the last
  // position 8, which shows rows 8 and 9 whole.
  if (m_VBar)
    m_VBar->SetRange(0, std::max(0, m_TotalRows - m_RowsPerPage + 1), m_RowsPerPage, 1, true);
  if (m_HBar) {
    const s32 width = m_Rect.Width();
    m_HBar->SetRange(0, std::max(0, m_Widest + m_LeftIndent - width), width, 1, true);
  }
}

// Keeps m_FirstRow, m_FirstVisible and m_FirstLevel in step; callers may pass a row out of range,
// as it is clamped. updateBar is false when the position came from the bar itself.
void CUITree::ScrollToRow(s32 row, s32, bool updateBar) {
  row = std::clamp(row, 0, std::max(0, m_TotalRows - m_RowsPerPage + 1));
  m_FirstRow = row;
  m_FirstVisible = NodeAtRow(row);
  m_FirstLevel = m_FirstVisible ? GetLevel(m_FirstVisible) : 0;
  if (updateBar && m_VBar) m_VBar->SetPos(row, true);
  Invalidate(nullptr, true);
}

void CUITree::ScrollToNode(TreeNode* node, s32 unused, bool updateBar) {
  const s32 row = RowOfNode(node);
  if (row < 0) return;
  // Counts whole rows only, unlike m_RowsPerPage, so a node scrolled to the bottom is not cut off.
  // A node already in full view moves nothing.
  const s32 whole = std::max(1, m_RowHeight > 0 ? m_Rect.Height() / m_RowHeight : 1);
  if (row < m_FirstRow)
    ScrollToRow(row, unused, updateBar);
  else if (row >= m_FirstRow + whole)
    ScrollToRow(row - whole + 1, unused, updateBar);
}

// Holds the same node at the top when rows above it come or go, by looking up its new row. Without
// a first node the old row number is kept, within range.
void CUITree::RefreshFirstVisible() {
  s32 row = m_FirstRow;
  if (m_FirstVisible && Contains(m_FirstVisible)) {
    // A first node hidden by a collapse gives way to its nearest visible ancestor.
    TreeNode* shown = m_FirstVisible;
    // The climb goes on to the root: the outermost collapsed ancestor is the one that still has a
    // row.
    for (TreeNode* a = shown->parent; a; a = a->parent)
      if (!IsExpanded(a)) shown = a;
    row = RowOfNode(shown);
  }
  ScrollToRow(row, 0, true);
}

Result CUITree::InsertNode(TreeNode* node, TreeNode* reference, s32 mode) {
  if (!node || node == reference) return UNKNOWNERROR;
  if (mode != kTreeInsertBefore && mode != kTreeInsertAfter && mode != kTreeInsertFirstChild)
    return UNKNOWNERROR;
  // A node already in the tree would link into itself.
  if (Contains(node)) return UNKNOWNERROR;
  node->next = nullptr;
  // The first node of an empty tree becomes a root whatever the reference and mode.
  if (!m_Roots) {
    node->parent = nullptr;
    m_Roots = node;
  } else {
    if (!reference || !Contains(reference)) return UNKNOWNERROR;
    if (mode == kTreeInsertFirstChild) {
      node->parent = reference;
      node->next = reference->firstChild;
      reference->firstChild = node;
    } else {
      TreeNode* parent = reference->parent;
      // A reference to the head pointer lets roots and child lists share the code below.
      TreeNode*& head = parent ? parent->firstChild : m_Roots;
      node->parent = parent;
      if (mode == kTreeInsertAfter) {
        node->next = reference->next;
        reference->next = node;
      } else if (head == reference) {
        node->next = reference;
        head = node;
      } else {
        // The search needs no end test, since Contains has shown that the reference is in this
        // list.
        TreeNode* before = head;
        while (before->next != reference) before = before->next;
        node->next = reference;
        before->next = node;
      }
    }
  }
  // The node may bring its own subtree, which is counted before its rows are added. Under a
  // collapsed parent the total stays as it was.
  Prepare(node);
  AddVisible(node, node->visibleDescendants + 1);
  ComputeWidest();
  RefreshFirstVisible();
  UpdateScrollBars();
  return nullptr;
}

// Unlinks the node with its subtree still attached; nothing is freed. Pointers into the subtree
// are cleared first, and no notification is sent for a lost hot or current node.
Result CUITree::RemoveNode(TreeNode* node) {
  if (!node || !Contains(node)) return UNKNOWNERROR;
  if (m_AnimNode && IsInSubtree(m_AnimNode, node)) EndAnimation();
  const s32 row = RowOfNode(node);
  if (m_FirstVisible && IsInSubtree(m_FirstVisible, node)) m_FirstVisible = nullptr;
  if (m_Hot && IsInSubtree(m_Hot, node)) m_Hot = nullptr;
  if (m_Current && IsInSubtree(m_Current, node)) {
    m_Current->flags &= ~kTreeCurrent;
    m_Current = nullptr;
  }
  // Has to come before the unlinking below, as it climbs through node->parent.
  AddVisible(node, -(node->visibleDescendants + 1));
  TreeNode*& head = node->parent ? node->parent->firstChild : m_Roots;
  if (head == node) {
    head = node->next;
  } else {
    TreeNode* before = head;
    while (before->next != node) before = before->next;
    before->next = node->next;
  }
  node->parent = nullptr;
  node->next = nullptr;
  ComputeWidest();
  // When the first visible node went too, the row where the removed node stood becomes the top, so
  // what followed it moves up into its place.
  if (!m_FirstVisible && row >= 0) m_FirstRow = row;
  RefreshFirstVisible();
  UpdateScrollBars();
  return nullptr;
}

// Changes only the next links and the head, so parent links and row counts stay valid. Equal nodes
// keep their order, and keepLast leaves the final node out of the sort.
void CUITree::SortChildren(TreeNode*& head, TreeCompareFunc compare, bool keepLast) {
  if (!head || !compare) return;
  std::vector<TreeNode*> nodes;
  for (TreeNode* n = head; n; n = n->next) nodes.push_back(n);
  TreeNode* last = nullptr;
  if (keepLast) {
    last = nodes.back();
    nodes.pop_back();
  }
  std::stable_sort(nodes.begin(), nodes.end(),
                   [compare](const TreeNode* a, const TreeNode* b) { return compare(a, b) < 0; });
  if (last) nodes.push_back(last);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    nodes[i]->next = i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
  head = nodes.front();
}

// ---- Expand and collapse

void CUITree::NotifyTarget(u32 code, TreeNode* node, MessageParam param2, bool send) {
  CUIControl::Notify(m_TargetId, code, reinterpret_cast<MessageParam>(node), param2,
                     send ? kNotifySend : 0);
}

void CUITree::Expand(TreeNode* node, bool animate, bool redraw) {
  if (!node || IsExpanded(node)) return;
  // The animated way changes no flags yet: the last tick calls Expand again without animation.
  // While another node is animating, the change is made at once instead.
  if (animate && !m_AnimNode && m_Frames > 1 && Contains(node)) {
    m_AnimNode = node;
    m_AnimExpanding = true;
    m_AnimFrame = 1;
    SendMessage(this, kMsgTreeTick, reinterpret_cast<MessageParam>(node), 0, 0);
    NotifyTarget(kMsgTreeExpanding, node);
    return;
  }
  NotifyTarget(kMsgTreeExpanded, node, 0, true);
  // The target may have changed the tree during the notification, so membership is tested again.
  // The test reads the node, which must therefore still exist.
  if (!Contains(node)) return;
  node->flags = (node->flags & ~kTreeCollapsed) | kTreeExpanded;
  // Runs after the notification, so children the target linked in meanwhile get their parents and
  // counts.
  Prepare(node);
  AddVisible(node, node->visibleDescendants);
  ComputeWidest();
  RefreshFirstVisible();
  UpdateScrollBars();
  if (redraw) Invalidate(nullptr, true);
}

void CUITree::Collapse(TreeNode* node, bool animate, bool redraw) {
  if (!node || (node->flags & kTreeCollapsed)) return;
  if (animate && !m_AnimNode && m_Frames > 1 && Contains(node)) {
    m_AnimNode = node;
    m_AnimExpanding = false;
    m_AnimFrame = 1;
    SendMessage(this, kMsgTreeTick, reinterpret_cast<MessageParam>(node), 0, 0);
    NotifyTarget(kMsgTreeCollapsing, node);
    return;
  }
  NotifyTarget(kMsgTreeCollapsed, node, 0, true);
  if (!Contains(node)) return;
  // The rows are taken off the ancestors before the node's own count is cleared, since that count
  // is the amount to subtract.
  if (IsExpanded(node)) AddVisible(node, -node->visibleDescendants);
  node->flags = (node->flags & ~kTreeExpanded) | kTreeCollapsed;
  node->visibleDescendants = 0;
  // A hot node that is now hidden is dropped; the current node is kept even when hidden.
  if (m_Hot && m_Hot != node && IsInSubtree(m_Hot, node)) m_Hot = nullptr;
  ComputeWidest();
  RefreshFirstVisible();
  UpdateScrollBars();
  if (redraw) Invalidate(nullptr, true);
}

// Opens the ancestors from the root down, without animation, and leaves the node's own state
// alone. The chain is collected first, before the notifications sent by Expand can alter the
// links.
void CUITree::ExpandParents(TreeNode* node, bool redraw) {
  if (!node) return;
  std::vector<TreeNode*> chain;
  for (TreeNode* a = node->parent; a; a = a->parent) chain.push_back(a);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) Expand(*it, false, redraw);
}

// Drops a running animation and its waiting ticks without carrying out the change, so the node
// keeps the state it had.
void CUITree::EndAnimation() {
  if (CMessageHeap* queue = [this] {
        u32 now = 0;
        return GetQueue(&now);
      }())
    queue->CancelMessages(this, kMsgTreeTick, nullptr, nullptr);
  m_AnimNode = nullptr;
  m_AnimFrame = 0;
  m_AnimRect = Rect{};
}

void CUITree::AnimationTick(TreeNode* node) {
  // A late tick for a node that is no longer animating is ignored.
  if (!node || node != m_AnimNode) return;
  ++m_AnimFrame;
  // Rows on screen count from 1. A hidden node has row -1, which gives 0 or less here and skips
  // the drawing, while the frames go on counting.
  const s32 row = RowOfNode(node) - m_FirstRow + 1;
  if (row >= 1 && row <= m_RowsPerPage && m_Expander) {
    const s32 level = GetLevel(node);
    const s32 cx = ContentX(level - 1);
    const s32 w = m_Expander->GetWidth(), h = m_Expander->GetHeight();
    const s32 x = cx + (m_LevelIndent - w) / 2, y = RowY(row) + (m_RowHeight - h) / 2;
    m_AnimRect = Rect{s16(x), s16(y), s16(x + w - 1), s16(y + h - 1)};
    Invalidate(&m_AnimRect, true);
    if (m_Desktop) {
      m_Desktop->UpdateDirtyRegion(false);
      m_Desktop->Redraw();
    }
  }
  // With 4 frames, m_AnimFrame starts at 1 and ticks take it to 2, 3 and 4; the third tick makes
  // the real change.
  if (m_AnimFrame < m_Frames) {
    PostMessage(this, kMsgTreeTick, reinterpret_cast<MessageParam>(node), 0,
                m_Frames > 0 ? m_AnimDuration / u32(m_Frames) : 0);
    return;
  }
  const bool expanding = m_AnimExpanding;
  // Cleared before the change, so that a handler notified by it finds no animation running and can
  // start another.
  m_AnimNode = nullptr;
  m_AnimFrame = 0;
  m_AnimRect = Rect{};
  if (expanding)
    Expand(node, false, true);
  else
    Collapse(node, false, true);
}

// ---- Input

MessageResult CUITree::HandleMessage(CMessage* message) {
  const u32 code = message->code;
  if (code == kMsgTreeTick && message->targetKind == kTargetWindow && message->TargetWindow() == this) {
    AnimationTick(reinterpret_cast<TreeNode*>(message->param1));
    return 0;
  }
  if (code >= kMsgScrollFirst && code <= kMsgScrollLast && message->sourceKind == kSourceWindow) {
    CWindow* source = message->SourceWindow();
    if (source && source == m_VBar) {
      // The bar already holds this position, so it is not written back.
      ScrollToRow(s32(message->param1), 0, false);
      return 0;
    }
    if (source && source == m_HBar) {
      // The horizontal offset is kept in the bar alone and read during drawing, so a repaint is
      // enough.
      Invalidate(nullptr, true);
      return 0;
    }
  }
  return CUIControl::HandleMessage(message);
}

// Keys scroll the view and leave the current node as it is: Home and End go to the ends of the
// horizontal bar. Each key is then passed on to the base class.
void CUITree::OnKey(u32 code, u32 virtualKey, u32 character) {
  if (code == kMsgKeyDown) {
    switch (virtualKey) {
      case kKeyPageUp:
        ScrollToRow(m_FirstRow - m_RowsPerPage, 0, true);
        break;
      case kKeyPageDown:
        ScrollToRow(m_FirstRow + m_RowsPerPage, 0, true);
        break;
      case kKeyUp:
        ScrollToRow(m_FirstRow - 1, 0, true);
        break;
      case kKeyDown:
        ScrollToRow(m_FirstRow + 1, 0, true);
        break;
      case kKeyHome:
      case kKeyEnd:
      case kKeyLeft:
      case kKeyRight:
        if (m_HBar) {
          const s32 pos = virtualKey == kKeyHome  ? m_HBar->GetMin()
                          : virtualKey == kKeyEnd ? m_HBar->GetMax()
                          : virtualKey == kKeyLeft ? m_HBar->GetPos() - m_HBar->GetSmallStep()
                                                   : m_HBar->GetPos() + m_HBar->GetSmallStep();
          m_HBar->SetPos(pos, true);
          Invalidate(nullptr, true);
        }
        break;
      default:
        break;
    }
  }
  CUIControl::OnKey(code, virtualKey, character);
}

void CUITree::OnMouse(u32 code, Point p) {
  switch (code) {
    case kMsgMouseEnter:
    case kMsgMouseMove:
      SetHotNode(NodeFromPoint(p));
      break;
    case kMsgLeftDown: {
      if (m_Desktop) m_Desktop->SetFocus(this);
      TreeNode* node = NodeFromPoint(p);
      if (!node) break;
      const s32 level = GetLevel(node);
      const s32 columnLeft = ContentX(level - 1);
      // With columns of 16 and no indent or scrolling, a node of level 2 in a tree at x = 0 has
      // its expander column at 16 to 31. A click elsewhere in the row, even left of that column,
      // selects the node.
      if (p.x >= columnLeft && p.x < columnLeft + m_LevelIndent) {
        // The expander column: a leaf has nothing there.
        if (node->flags & kTreeExpanded)
          Collapse(node, true, true);
        else if (node->flags & kTreeCollapsed)
          Expand(node, true, true);
      } else {
        SetCurrentNode(node);
      }
      break;
    }
    case kMsgLeftDoubleClick:
      if (TreeNode* node = NodeFromPoint(p)) NotifyTarget(kMsgTreeDoubleClick, node);
      break;
    default:
      break;
  }
  CUIControl::OnMouse(code, p);
}

void CUITree::SetHotNode(TreeNode* node) {
  if (node == m_Hot) return;
  m_Hot = node;
  NotifyTarget(kMsgTreeHot, node);
}

// Null clears the selection. The target hears of the change before and after the flags move, and
// its answer to the first message is not consulted.
void CUITree::SetCurrentNode(TreeNode* node) {
  if (node == m_Current) return;
  if (node && !Contains(node)) return;
  NotifyTarget(kMsgTreeCurrentChanging, node);
  if (m_Current) m_Current->flags &= ~kTreeCurrent;
  m_Current = node;
  if (node) node->flags |= kTreeCurrent;
  NotifyTarget(kMsgTreeCurrent, node);
  Invalidate(nullptr, true);
}

// ---- Setup and painting

Result CUITree::SetupTree(TreeNode* roots, CImage* expander, u32 key, s16 rowHeight,
                          s16 levelIndent, s16 frames, CUIScroll* vertical, CUIScroll* horizontal,
                          s16 leftIndent) {
  if (!expander || rowHeight <= 0 || frames <= 0) return UNKNOWNERROR;
  // The animated node may belong to the old roots, so this comes before they are replaced.
  if (m_AnimNode) EndAnimation();
  m_Expander = expander;
  m_Expander->SetGrid(frames, 1);
  m_Key = key;
  m_RowHeight = rowHeight;
  m_LevelIndent = levelIndent;
  m_Frames = frames;
  m_VBar = vertical;
  m_HBar = horizontal;
  m_VBarId = vertical ? vertical->GetId() : 0;
  m_HBarId = horizontal ? horizontal->GetId() : 0;
  m_LeftIndent = leftIndent;
  // Rounded up to include a partly shown row: a height of 50 with rows of 20 gives 69 / 20 = 3.
  m_RowsPerPage = (m_Rect.Height() + rowHeight - 1) / rowHeight;
  m_Roots = roots;
  m_Current = m_Hot = nullptr;
  m_TotalRows = 0;
  for (TreeNode* r = m_Roots; r; r = r->next) {
    r->parent = nullptr;
    Prepare(r);
    m_TotalRows += r->visibleDescendants + 1;
    if (r->flags & kTreeCurrent) m_Current = r;
  }
  ComputeWidest();
  if (m_HBar) m_HBar->ModifyStyle(0x70000, 0, false);
  if (m_VBar) m_VBar->ModifyStyle(0xf0000, 0, false);
  m_FirstRow = 0;
  m_FirstVisible = m_Roots;
  m_FirstLevel = m_Roots ? 1 : 0;
  UpdateScrollBars();
  Invalidate(nullptr, true);
  return nullptr;
}

void CUITree::SetLineColor(const Color& color) {
  m_LineColor = color;
  m_LinePixelValid = false;
  Invalidate(nullptr, true);
}

void CUITree::OnPaint(CDC* dc, const Rect&) {
  if (!m_Expander || !dc) return;
  // The pixel value is cached between paints and converted again after a new line colour, or on
  // each paint when the style asks for it.
  if (!m_LinePixelValid || HasStyle(kStyleColorUpdate)) {
    dc->ColorToPixel(&m_LineColor, m_LinePixel);
    m_LinePixelValid = true;
  }
  s32 level = m_FirstVisible ? GetLevel(m_FirstVisible) : 0;
  TreeNode* node = m_FirstVisible;
  for (s32 row = 1; row <= m_RowsPerPage && node; ++row) {
    DrawRow(dc, node, level, row);
    node = NextVisible(node, level);
  }
}

void CUITree::DrawRow(CDC* dc, TreeNode* node, s32 level, s32 row) {
  const s32 y = RowY(row);
  const s32 columnLeft = ContentX(level - 1);
  const s32 cx = columnLeft + m_LevelIndent / 2;
  const s32 cy = y + m_RowHeight / 2;
  if (HasStyle(kTreeLines)) {
    const s32 bottom = y + m_RowHeight - 1;
    const bool joined = node->parent || node != m_Roots;
    // The line starts at the row's top unless this is the first root, and reaches the bottom only
    // if a sibling follows; otherwise it ends at the centre.
    dc->Line(cx, joined ? y : cy, cx, node->next ? bottom : cy, m_LinePixel, m_LinePattern);
    dc->Line(cx, cy, columnLeft + m_LevelIndent - 1, cy, m_LinePixel, m_LinePattern);
    s32 l = level - 1;
    // An ancestor with a later sibling needs its line carried through this row. l is the
    // ancestor's level: for a node of level 3 the parent's line is in column ContentX(1), the
    // grandparent's in ContentX(0).
    for (const TreeNode* a = node->parent; a; a = a->parent, --l)
      if (a->next) {
        const s32 ax = ContentX(l - 1) + m_LevelIndent / 2;
        dc->Line(ax, y, ax, bottom, m_LinePixel, m_LinePattern);
      }
  }
  if (node->flags & kTreeExpanderBits) {
    // The first cell shows the collapsed state and the last the expanded one; a running animation
    // overrides this with its own frame.
    s32 frame = (node->flags & kTreeExpanded) ? m_Frames - 1 : 0;
    if (node == m_AnimNode && m_AnimFrame > 0) frame = m_AnimFrame - 1;
    frame = std::clamp<s32>(frame, 0, m_Frames - 1);
    m_Expander->SetCell(frame, 0);
    // A key of 0xFFFFFFFF means that no key is set on the image.
    if (m_Key != 0xFFFFFFFFu) m_Expander->SetProperty(IMAGE_KEY, std::intptr_t(m_Key));
    const s32 w = m_Expander->GetWidth(), h = m_Expander->GetHeight();
    m_Expander->Draw(dc, columnLeft + (m_LevelIndent - w) / 2, y + (m_RowHeight - h) / 2, w, h, 0,
                     0);
  }
  DrawNode(node, dc, ContentX(level), y);
}

// Here a node has no content and no width, so this class alone paints just lines and expanders.
void CUITree::DrawNode(TreeNode*, CDC*, s32, s32) {}
s32 CUITree::GetNodeWidth(TreeNode*) { return 0; }

}  // namespace DOKA
