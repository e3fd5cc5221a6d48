// Trees: a scrolling view of caller-owned nodes, one per row, with expand and collapse
// (optionally animated through an expander image strip), a current and a hot node, dotted
// connection lines and notifications to the target. CCommonTreeBox draws an icon and a text per
// node; COptionTreeBox adds a three-state check box whose state spreads to children and parents.
// Trees are built in code.
#pragma once
#include "DOKA/uiBitmap.h"
#include "DOKA/uiControl.h"

namespace DOKA {

class CAbcFont;
class CImage;
class CUIScroll;

// Node flags.
constexpr u32 kTreeExpanded = 0x1;
constexpr u32 kTreeCollapsed = 0x2;  // a node with neither bit has no expander
constexpr u32 kTreeCurrent = 0x4;
constexpr u32 kTreeTicked = 0x8;
constexpr u32 kTreeUnticked = 0x10;
constexpr u32 kTreeMixed = 0x20;
constexpr u32 kTreeExpanderBits = kTreeExpanded | kTreeCollapsed;
constexpr u32 kTreeOptionBits = kTreeTicked | kTreeUnticked | kTreeMixed;

// Owned by the caller; the tree links it and keeps its count.
struct TreeNode {
  TreeNode* parent = nullptr;
  TreeNode* firstChild = nullptr;
  TreeNode* next = nullptr;
  u32 flags = 0;
  s32 visibleDescendants = 0;
  const char* text = nullptr;  // UTF-8, drawn by CCommonTreeBox
  CImage* icon = nullptr;      // drawn by CCommonTreeBox
};

// Tree styles.
constexpr u32 kTreeLines = 0x10000000;         // dotted connection lines
constexpr u32 kTreeFillCurrent = 0x20000000;   // CCommonTreeBox: the current node's text background

// InsertNode modes.
constexpr s32 kTreeInsertBefore = 0x3764;
constexpr s32 kTreeInsertAfter = 0x3765;
constexpr s32 kTreeInsertFirstChild = 0x3766;

// Notifications to the target (parameter 1 the node).
constexpr u32 kMsgTreeHot = 0xc100001;
constexpr u32 kMsgTreeCurrentChanging = 0xc100002;
constexpr u32 kMsgTreeCurrent = 0xc100003;
constexpr u32 kMsgTreeDoubleClick = 0xc100004;
constexpr u32 kMsgTreeExpanded = 0xc100005;  // sent at once
constexpr u32 kMsgTreeExpanding = 0xc100006;
constexpr u32 kMsgTreeCollapsed = 0xc100007;  // sent at once
constexpr u32 kMsgTreeCollapsing = 0xc100008;
constexpr u32 kMsgTreeTick = 0xc100009;  // to the tree; to the target after an option click
constexpr u32 kMsgTreeOptionChanging = 0xc10000a;  // sent at once, parameter 2 the old flags

// Comparison of SortChildren: negative when a comes first.
using TreeCompareFunc = int (*)(const TreeNode* a, const TreeNode* b);

class CUITree : public CUIControl {
  DOKA_CLASS(CUITree, CUIControl)
 public:
  CUITree(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId);
  // Forgets the nodes (the caller owns them).
  ~CUITree() override;

  void OnPaint(CDC* dc, const Rect& clip) override;
  MessageResult HandleMessage(CMessage* message) override;
  void OnKey(u32 code, u32 virtualKey, u32 character) override;
  void OnMouse(u32 code, Point p) override;

  // Posts kMsgTreeHot when it changes.
  virtual void SetHotNode(TreeNode* node);
  // Posts kMsgTreeCurrentChanging, moves the current flag, posts kMsgTreeCurrent.
  virtual void SetCurrentNode(TreeNode* node);
  // The first visible row, limited to 0 .. total - rows per page + 1; updateBar sets the
  // vertical bar's position.
  virtual void ScrollToRow(s32 row, s32 unused, bool updateBar);
  // Scrolls the least that brings the node's row into the page.
  virtual void ScrollToNode(TreeNode* node, s32 unused, bool updateBar);
  // Whether the node's root is one of the tree's roots.
  virtual bool Contains(const TreeNode* node) const;
  virtual void Expand(TreeNode* node, bool animate, bool redraw);
  virtual void Collapse(TreeNode* node, bool animate, bool redraw);
  // Expands every ancestor from the root down.
  virtual void ExpandParents(TreeNode* node, bool redraw);
  // UNKNOWNERROR for a node not in the tree.
  virtual Result RemoveNode(TreeNode* node);
  // Before or after the reference, or as its first child; into an empty tree as the only root.
  // UNKNOWNERROR for another mode, a reference not in the tree, or a node already in it.
  virtual Result InsertNode(TreeNode* node, TreeNode* reference, s32 mode);
  // Draws the node's content at (x, y); nothing here.
  virtual void DrawNode(TreeNode* node, CDC* dc, s32 x, s32 y);
  // The content's width; 0 here.
  virtual s32 GetNodeWidth(TreeNode* node);
  // The next node in pre-order over expanded nodes; level gets its level (GetLevel).
  virtual TreeNode* NextVisible(TreeNode* node, s32& level);
  // Adds delta to the counts of the node's ancestors up to the first that is not expanded, and
  // to the total when all of them are.
  virtual void AddVisible(TreeNode* node, s32 delta);
  // The widest visible row in pixels.
  virtual void ComputeWidest();
  // The node of a 0-based visible row; null past the end.
  virtual TreeNode* NodeAtRow(s32 row);
  // The node of the row under p (desktop coordinates); null when none.
  virtual TreeNode* NodeFromPoint(Point p);
  // The node's 0-based visible row; -1 when it is hidden or not in the tree.
  virtual s32 RowOfNode(const TreeNode* node);
  // 1 for roots; -1 for a node whose root is not in the tree.
  virtual s32 GetLevel(const TreeNode* node) const;
  virtual void UpdateScrollBars();
  // Row r (1-based on the page) showing the node at its level.
  virtual void DrawRow(CDC* dc, TreeNode* node, s32 level, s32 row);

  // Sorts a sibling list; with keepLast the last node stays last.
  static void SortChildren(TreeNode*& head, TreeCompareFunc compare, bool keepLast);
  // Recomputes the visible descendants of the node's subtree bottom-up; a node with both
  // expander bits loses the expanded one.
  static void Prepare(TreeNode* node);

  TreeNode* GetRoots() const { return m_Roots; }
  TreeNode* GetCurrentNode() const { return m_Current; }
  TreeNode* GetHotNode() const { return m_Hot; }
  TreeNode* GetFirstVisible() const { return m_FirstVisible; }
  s32 GetFirstRow() const { return m_FirstRow; }
  s32 GetTotalRows() const { return m_TotalRows; }
  s32 GetRowsPerPage() const { return m_RowsPerPage; }
  s32 GetWidest() const { return m_Widest; }
  s16 GetRowHeight() const { return m_RowHeight; }
  s16 GetLevelIndent() const { return m_LevelIndent; }
  s16 GetLeftIndent() const { return m_LeftIndent; }
  s32 GetHorizontalPos() const;
  bool IsAnimating() const { return m_AnimNode != nullptr; }
  void SetAnimationDuration(u32 ms) { m_AnimDuration = ms; }
  void SetLineColor(const Color& color);

 protected:
  // Stores the common setup values and prepares the roots. UNKNOWNERROR without expander image,
  // row height or frames.
  Result SetupTree(TreeNode* roots, CImage* expander, u32 key, s16 rowHeight, s16 levelIndent,
                   s16 frames, CUIScroll* vertical, CUIScroll* horizontal, s16 leftIndent);
  // The x of the node content's left edge at a level.
  s32 ContentX(s32 level) const;
  // The y of a page row (1-based).
  s32 RowY(s32 row) const { return s32(m_Rect.top) + (row - 1) * m_RowHeight; }
  // The first visible node after a change: a hidden one moves to its nearest visible ancestor,
  // then the row is limited again.
  void RefreshFirstVisible();
  void NotifyTarget(u32 code, TreeNode* node, MessageParam param2 = 0, bool send = false);
  void EndAnimation();
  void AnimationTick(TreeNode* node);
  static bool IsInSubtree(const TreeNode* node, const TreeNode* root);
  static TreeNode* RootOf(const TreeNode* node);

  TreeNode* m_Roots = nullptr;
  CImage* m_Expander = nullptr;
  u32 m_Key = 0xFFFFFFFFu;
  s16 m_Frames = 1;
  u32 m_AnimDuration = 200;
  s16 m_LeftIndent = 0;
  s16 m_AnimFrame = 0;
  bool m_AnimExpanding = false;
  Rect m_AnimRect;
  TreeNode* m_AnimNode = nullptr;
  TreeNode* m_Current = nullptr;
  TreeNode* m_Hot = nullptr;
  CUIScroll* m_VBar = nullptr;
  CUIScroll* m_HBar = nullptr;
  s32 m_VBarId = 0;
  s32 m_HBarId = 0;
  Color m_LineColor{0, 0, 0, 255};
  u32 m_LinePixel = 0;
  bool m_LinePixelValid = false;
  u16 m_LinePattern = 0x5555;
  s16 m_RowHeight = 1;
  s16 m_LevelIndent = 1;
  s32 m_TotalRows = 0;
  s32 m_RowsPerPage = 0;
  s32 m_Widest = 0;
  TreeNode* m_FirstVisible = nullptr;
  s32 m_FirstLevel = 0;
  s32 m_FirstRow = 0;
};

class CCommonTreeBox : public CUITree {
  DOKA_CLASS(CCommonTreeBox, CUITree)
 public:
  CCommonTreeBox(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId);

  // UNKNOWNERROR without expander image, row height or frames. The font may be null (no text).
  virtual Result Setup(CAbcFont* font, TreeNode* roots, CImage* expander, u32 key, s16 rowHeight,
                       s16 levelIndent, s16 frames, s32 unused, CUIScroll* vertical,
                       CUIScroll* horizontal, s16 leftIndent);

  void OnPaint(CDC* dc, const Rect& clip) override;
  void DrawNode(TreeNode* node, CDC* dc, s32 x, s32 y) override;
  s32 GetNodeWidth(TreeNode* node) override;

  void SetColors(const Color& text, const Color& currentBackground);
  void SetIconOffset(s16 x, s16 y) {
    m_IconX = x;
    m_IconY = y;
  }
  void SetTextGap(s16 gap) { m_Gap = gap; }
  void SetTextOffsetY(s16 y) { m_TextY = y; }

 protected:
  Color m_CurrentBack{128, 128, 128, 255};
  s64 m_CurrentBackPixel = -1;
  Color m_TextColor{0, 0, 0, 255};
  s64 m_TextPixel = -1;
  s16 m_IconX = 0;
  s16 m_IconY = 0;
  s16 m_Gap = 2;
  s16 m_TextY = 0;
  CAbcFont* m_Font = nullptr;
};

class COptionTreeBox : public CCommonTreeBox {
  DOKA_CLASS(COptionTreeBox, CCommonTreeBox)
 public:
  COptionTreeBox(CWindow* parent, const Rect* rect, u32 style, s32 id, s32 targetId);

  using CCommonTreeBox::Setup;
  // UNKNOWNERROR also without check image (three cells: ticked, unticked, mixed).
  virtual Result Setup(CImage* check, s16 leftIndent, CAbcFont* font, TreeNode* roots,
                       CImage* expander, u32 key, s16 rowHeight, s16 levelIndent, s16 frames,
                       s32 unused, CUIScroll* vertical, CUIScroll* horizontal);

  void Expand(TreeNode* node, bool animate, bool redraw) override;
  void DrawRow(CDC* dc, TreeNode* node, s32 level, s32 row) override;
  void OnMouse(u32 code, Point p) override;

  // The check cell of a page row (1-based), in desktop coordinates.
  Rect CheckCell(s32 row) const;
  // Switches the node as a click does: its descendants follow, its expanded ancestors are
  // recomputed; notifies the target.
  void ToggleOption(TreeNode* node);
  // The option state of a node (one of the option bits, 0 for none).
  static u32 OptionOf(const TreeNode* node) { return node->flags & kTreeOptionBits; }

 protected:
  static void SetOption(TreeNode* node, u32 state);
  static void CopyToDescendants(TreeNode* node, u32 state);
  // Recomputes each expanded ancestor from its children, stopping at the first that is not.
  static void UpdateAncestors(TreeNode* node);

  CImage* m_Check = nullptr;
};

}  // namespace DOKA
