// Trees built in code on the memory desktop: visible-row counts, rows and levels, inserting,
// removing, expanding and collapsing (also animated over the fake clock), scrolling by keys,
// mouse selection, option boxes and sorting.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "DOKA/uiImage.h"
#include "DOKA/uiScroll.h"
#include "DOKA/uiTree.h"
#include "MemDesktop.h"
#include "OnePixelFont.h"

using namespace DokaTest;

namespace {

// Nodes named by their text, linked by Add.
struct Forest {
  std::deque<TreeNode> nodes;
  TreeNode* roots = nullptr;

  TreeNode* Add(const char* name, TreeNode* parent = nullptr, u32 flags = 0) {
    nodes.push_back(TreeNode{});
    TreeNode* n = &nodes.back();
    n->text = name;
    n->flags = flags;
    n->parent = parent;
    TreeNode*& head = parent ? parent->firstChild : roots;
    TreeNode** at = &head;
    while (*at) at = &(*at)->next;
    *at = n;
    return n;
  }
  TreeNode* Find(const std::string& name) {
    for (TreeNode& n : nodes)
      if (name == n.text) return &n;
    return nullptr;
  }
};

std::string Name(const TreeNode* n) { return n ? n->text : "-"; }

// A picture strip of frames cells of 8 x 8, each filled with pixel 0x100 + its number.
CBitmapImage* Strip(s32 frames) {
  CBitmap* b = new CBitmap;
  EXPECT_EQ(b->Create(8 * frames, 8, X8R8G8B8, nullptr, 1, 0), nullptr);
  for (s32 x = 0; x < 8 * frames; ++x)
    for (s32 y = 0; y < 8; ++y) b->SetPixel(x, y, 0x100u + u32(x / 8));
  CBitmapImage* image = new CBitmapImage;
  image->SetBitmap(b, frames, 1, true);
  return image;
}

struct TreeTest : ::testing::Test {
  // A: three expanded children of two leaves each; B collapsed with one child; C a leaf.
  void SetUp() override {
    TreeNode* a = f.Add("A", nullptr, kTreeExpanded);
    for (const char* kid : {"A1", "A2", "A3"}) {
      TreeNode* k = f.Add(kid, a, kTreeExpanded);
      f.Add(Leak(std::string(kid) + "x"), k);
      f.Add(Leak(std::string(kid) + "y"), k);
    }
    TreeNode* b = f.Add("B", nullptr, kTreeCollapsed);
    f.Add("B1", b);
    f.Add("C");
    parent = new Probe(md.desktop, R(0, 0, 199, 99), 0);
    Rect r = R(0, 0, 99, 49);
    tree = new CCommonTreeBox(parent, &r, kStyleVisible, 5, 0);
    Rect vr = R(100, 0, 109, 49), hr = R(0, 50, 99, 59);
    vbar = new CUIScroll(parent, &vr, kStyleVisible, 6, 5);
    hbar = new CUIScroll(parent, &hr, kStyleVisible, 7, 5);
    ASSERT_EQ(tree->Setup(nullptr, f.roots, expander, 0xFFFFFFFFu, 10, 10, 4, 0, vbar, hbar, 10),
              nullptr);
    parent->messages.clear();
  }
  void TearDown() override { delete expander; }
  const char* Leak(const std::string& s) {
    names.push_back(s);
    return names.back().c_str();
  }
  std::vector<std::string> Visible() {
    std::vector<std::string> out;
    s32 level = 1;
    for (TreeNode* n = tree->GetRoots(); n; n = tree->NextVisible(n, level))
      out.push_back(Name(n) + ":" + std::to_string(level));
    return out;
  }
  // The notifications that reached the parent: code offset from 0xc100000 and node name.
  std::vector<std::string> Notes() {
    std::vector<std::string> out;
    for (const CMessage& m : parent->messages)
      if (m.code >= 0xc100001 && m.code <= 0xc10000a)
        out.push_back(std::to_string(m.code - 0xc100000) + " " +
                      Name(reinterpret_cast<TreeNode*>(m.param1)));
    parent->messages.clear();
    return out;
  }
  void Run(u32 ms) {
    for (u32 i = 0; i < ms; ++i) {
      md.terminal->AdvanceTime(1);
      md.Pass();
    }
  }
  TreeNode* N(const char* name) { return f.Find(name); }

  std::deque<std::string> names;
  Forest f;
  MemDesktop md{200, 100};
  Probe* parent = nullptr;
  CCommonTreeBox* tree = nullptr;
  CUIScroll* vbar = nullptr;
  CUIScroll* hbar = nullptr;
  CBitmapImage* expander = Strip(4);
};

TEST_F(TreeTest, CountsRowsAndLevels) {
  EXPECT_EQ(tree->GetTotalRows(), 12);
  EXPECT_EQ(tree->GetRowsPerPage(), 5);
  EXPECT_EQ(N("A")->visibleDescendants, 9);
  EXPECT_EQ(N("B")->visibleDescendants, 0);
  EXPECT_EQ(Visible(), (std::vector<std::string>{"A:1", "A1:2", "A1x:3", "A1y:3", "A2:2", "A2x:3",
                                                 "A2y:3", "A3:2", "A3x:3", "A3y:3", "B:1", "C:1"}));
  struct Case {
    const char* name;
    s32 row, level;
  };
  const Case cases[] = {{"A", 0, 1},   {"A2", 4, 2}, {"A3y", 9, 3},
                        {"B", 10, 1},  {"C", 11, 1}, {"B1", -1, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(tree->RowOfNode(N(c.name)), c.row) << c.name;
    EXPECT_EQ(tree->GetLevel(N(c.name)), c.level) << c.name;
    if (c.row >= 0) {
      EXPECT_EQ(Name(tree->NodeAtRow(c.row)), c.name);
    }
  }
  EXPECT_EQ(tree->NodeAtRow(12), nullptr);
  EXPECT_EQ(tree->NodeAtRow(-1), nullptr);
  TreeNode stranger;
  EXPECT_EQ(tree->GetLevel(&stranger), -1);
  EXPECT_EQ(tree->RowOfNode(&stranger), -1);
  EXPECT_FALSE(tree->Contains(&stranger));
  // A node with both expander bits loses the expanded one when prepared.
  TreeNode both;
  both.flags = kTreeExpanded | kTreeCollapsed;
  CUITree::Prepare(&both);
  EXPECT_EQ(both.flags, kTreeCollapsed);
  // The scroll bars follow: 12 rows, 5 a page.
  EXPECT_EQ(vbar->GetMax(), 8);
  EXPECT_EQ(vbar->GetPageStep(), 5);
  EXPECT_TRUE(vbar->HasStyle(0xf0000));
  EXPECT_TRUE(hbar->HasStyle(0x70000));
}

TEST_F(TreeTest, CollapseAndExpandChangeTheCounts) {
  tree->Collapse(N("A"), false, true);
  EXPECT_EQ(tree->GetTotalRows(), 3);  // nine rows fewer
  EXPECT_EQ(Notes(), (std::vector<std::string>{"7 A"}));
  EXPECT_EQ(tree->RowOfNode(N("A2")), -1);
  tree->Collapse(N("A"), false, true);  // already collapsed: nothing
  EXPECT_TRUE(Notes().empty());
  tree->Expand(N("B"), false, true);
  EXPECT_EQ(tree->GetTotalRows(), 4);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"5 B"}));
  tree->Expand(N("A"), false, true);
  EXPECT_EQ(tree->GetTotalRows(), 13);
  // Collapsing a child inside an expanded parent shrinks the parent too.
  tree->Collapse(N("A2"), false, true);
  EXPECT_EQ(N("A")->visibleDescendants, 7);
  EXPECT_EQ(tree->GetTotalRows(), 11);
  // Expanding a hidden node's parents.
  tree->Collapse(N("A"), false, true);
  tree->ExpandParents(N("A2x"), true);
  EXPECT_EQ(tree->RowOfNode(N("A2x")), 5);
  EXPECT_EQ(tree->GetTotalRows(), 13);
}

TEST_F(TreeTest, CollapseAboveTheFirstVisibleRowKeepsAVisibleFirstNode) {
  tree->ScrollToRow(6, 0, true);
  EXPECT_EQ(Name(tree->GetFirstVisible()), "A2y");
  EXPECT_EQ(vbar->GetPos(), 6);
  tree->Collapse(N("A2"), false, true);
  EXPECT_EQ(Name(tree->GetFirstVisible()), "A2");
  EXPECT_EQ(tree->GetFirstRow(), 4);
}

TEST_F(TreeTest, InsertNodeModes) {
  struct Case {
    const char* what;
    const char* reference;
    s32 mode;
    const char* result;
    s32 total;
    s32 row;
  };
  const Case cases[] = {
      {"before a root", "B", kTreeInsertBefore, "null", 13, 10},
      {"before the first root", "A", kTreeInsertBefore, "null", 13, 0},
      {"after a leaf", "A2x", kTreeInsertAfter, "null", 13, 6},
      {"first child", "A3", kTreeInsertFirstChild, "null", 13, 8},
      {"first child of a collapsed node", "B", kTreeInsertFirstChild, "null", 12, -1},
      {"bad mode", "B", 0x3767, UNKNOWNERROR, 12, -1},
      {"reference outside", nullptr, kTreeInsertAfter, UNKNOWNERROR, 12, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeNode n;
    n.text = "new";
    TreeNode outside;
    TreeNode* ref = c.reference ? N(c.reference) : &outside;
    Result r = tree->InsertNode(&n, ref, c.mode);
    EXPECT_EQ(std::string(r ? r : "null"), c.result);
    EXPECT_EQ(tree->GetTotalRows(), c.total);
    EXPECT_EQ(tree->RowOfNode(&n), c.row);
    if (!r) {
      EXPECT_EQ(tree->RemoveNode(&n), nullptr);
    }
    EXPECT_EQ(tree->GetTotalRows(), 12);
  }
  // A node with its own expanded subtree brings its rows along.
  TreeNode top, kid;
  top.text = "top";
  kid.text = "kid";
  top.flags = kTreeExpanded;
  top.firstChild = &kid;
  kid.parent = &top;
  EXPECT_EQ(tree->InsertNode(&top, N("C"), kTreeInsertAfter), nullptr);
  EXPECT_EQ(tree->GetTotalRows(), 14);
  // A node already in the tree is refused: linking it again would make a loop.
  EXPECT_EQ(tree->InsertNode(N("A2"), N("C"), kTreeInsertAfter), UNKNOWNERROR);
  EXPECT_EQ(tree->InsertNode(&top, &top, kTreeInsertAfter), UNKNOWNERROR);
  EXPECT_EQ(tree->GetTotalRows(), 14);
  EXPECT_EQ(Visible().size(), 14u);
}

TEST_F(TreeTest, InsertIntoAnEmptyTree) {
  CCommonTreeBox empty(parent, nullptr, kStyleVisible, 9, 0);
  ASSERT_EQ(empty.Setup(nullptr, nullptr, expander, 0xFFFFFFFFu, 10, 10, 4, 0, nullptr, nullptr, 0),
            nullptr);
  TreeNode only;
  TreeNode elsewhere;
  EXPECT_EQ(empty.InsertNode(&only, &elsewhere, kTreeInsertAfter), nullptr);
  EXPECT_EQ(empty.GetRoots(), &only);
  EXPECT_EQ(empty.GetTotalRows(), 1);
}

TEST_F(TreeTest, RemoveNodeClearsWhatLiesInIt) {
  tree->SetCurrentNode(N("A2x"));
  tree->SetHotNode(N("A2"));
  tree->ScrollToRow(5, 0, true);
  EXPECT_EQ(Name(tree->GetFirstVisible()), "A2x");
  EXPECT_EQ(tree->RemoveNode(N("A2")), nullptr);
  EXPECT_EQ(tree->GetTotalRows(), 9);
  EXPECT_EQ(N("A")->visibleDescendants, 6);
  EXPECT_EQ(tree->GetCurrentNode(), nullptr);
  EXPECT_EQ(N("A2x")->flags & kTreeCurrent, 0u);
  EXPECT_EQ(tree->GetHotNode(), nullptr);
  EXPECT_EQ(Name(tree->GetFirstVisible()), "A3");  // the next sibling takes its row
  EXPECT_EQ(tree->RemoveNode(N("A2")), UNKNOWNERROR);
  EXPECT_EQ(tree->RemoveNode(nullptr), UNKNOWNERROR);
  EXPECT_EQ(tree->RemoveNode(N("A")), nullptr);
  EXPECT_EQ(tree->RemoveNode(N("B")), nullptr);
  EXPECT_EQ(tree->RemoveNode(N("C")), nullptr);
  EXPECT_EQ(tree->GetTotalRows(), 0);
  EXPECT_EQ(tree->GetRoots(), nullptr);
  EXPECT_EQ(tree->GetFirstVisible(), nullptr);
}

TEST_F(TreeTest, AnimatedExpandTicksThroughTheFrames) {
  md.terminal->SetTime(0);
  tree->SetAnimationDuration(200);  // 4 frames: a tick each 50 ms
  tree->Expand(N("B"), true, true);
  EXPECT_TRUE(tree->IsAnimating());
  EXPECT_EQ(tree->GetTotalRows(), 12);
  md.Pass();
  EXPECT_EQ(Notes(), (std::vector<std::string>{"6 B"}));
  Run(99);
  EXPECT_TRUE(tree->IsAnimating());
  Run(1);
  EXPECT_FALSE(tree->IsAnimating());
  EXPECT_EQ(tree->GetTotalRows(), 13);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"5 B"}));
  tree->Collapse(N("B"), true, true);
  md.Pass();
  Run(100);
  EXPECT_EQ(tree->GetTotalRows(), 12);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"8 B", "7 B"}));
}

TEST_F(TreeTest, RemovingTheAnimatedNodeStopsTheAnimation) {
  tree->Expand(N("B"), true, true);
  EXPECT_EQ(tree->RemoveNode(N("B")), nullptr);
  EXPECT_FALSE(tree->IsAnimating());
  Run(300);  // no tick reaches the removed node
  EXPECT_EQ(tree->GetTotalRows(), 11);
  EXPECT_EQ(N("B")->flags & kTreeExpanded, 0u);
}

TEST_F(TreeTest, ScrollBarNotificationsMoveTheView) {
  vbar->Notify(5, kMsgScrollTrack, 3, 0, kNotifySend);
  EXPECT_EQ(tree->GetFirstRow(), 3);
  EXPECT_EQ(Name(tree->GetFirstVisible()), "A1y");
  vbar->Notify(5, kMsgScrollDrag, 50, 3, kNotifySend);  // limited to the last page
  EXPECT_EQ(tree->GetFirstRow(), 8);
}

TEST_F(TreeTest, KeysScrollTheBars) {
  md.desktop->SetFocus(tree);
  struct Case {
    u32 key;
    s32 row, hpos;
  };
  // Narrow: the widest row (level 3 at 10 a level, 2 of text gap) and the left indent of 10
  // pass the width by 12.
  tree->SetRect(R(0, 0, 29, 49), false, false);
  tree->UpdateScrollBars();
  ASSERT_EQ(hbar->GetMax(), 12);
  const Case cases[] = {
      {34, 5, 0}, {34, 8, 0}, {40, 8, 0}, {38, 7, 0}, {33, 2, 0},
      {33, 0, 0}, {35, 0, 12}, {37, 0, 11}, {36, 0, 0}, {39, 0, 1},
  };
  for (const Case& c : cases) {
    md.os->FeedKey(kMsgKeyDown, c.key, 0);
    md.Pass();
    EXPECT_EQ(tree->GetFirstRow(), c.row) << c.key;
    EXPECT_EQ(vbar->GetPos(), c.row) << c.key;
    EXPECT_EQ(hbar->GetPos(), c.hpos) << c.key;
  }
}

TEST_F(TreeTest, MouseSelectsHotCurrentAndExpands) {
  // Rows are 10 high; the level columns start at x = 10 (the left indent).
  md.os->FeedMouse(kMsgMouseMove, 50, 15);
  md.Pass();
  EXPECT_EQ(Name(tree->GetHotNode()), "A1");
  EXPECT_EQ(Notes(), (std::vector<std::string>{"1 A1"}));
  struct Case {
    const char* what;
    s16 x, y;
    std::vector<std::string> notes;
    const char* current;
  };
  tree->ScrollToRow(8, 0, true);  // rows: A3x A3y B C
  const Case cases[] = {
      {"right of the expander column", 40, 5, {"2 A3x", "3 A3x"}, "A3x"},
      {"a leaf's expander column", 35, 15, {}, "A3x"},
      {"the same node again", 45, 5, {}, "A3x"},
      {"a root's expander column", 15, 25, {"6 B"}, "A3x"},
      {"past the last row", 50, 45, {}, "A3x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    parent->messages.clear();
    md.os->FeedMouse(kMsgMouseMove, c.x, c.y);
    md.os->FeedMouse(kMsgLeftDown, c.x, c.y);
    md.os->FeedMouse(kMsgLeftUp, c.x, c.y);
    md.Pass();
    std::vector<std::string> notes;
    for (const std::string& n : Notes())
      if (n[0] != '1') notes.push_back(n);  // hot changes aside
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(Name(tree->GetCurrentNode()), c.current);
  }
  EXPECT_EQ(md.desktop->GetFocus(), tree);
  EXPECT_TRUE(N("A3x")->flags & kTreeCurrent);
  md.os->FeedMouse(kMsgLeftDoubleClick, 50, 5);
  md.Pass();
  EXPECT_EQ(Notes().back(), "4 A3x");
}

TEST_F(TreeTest, SetupRefusesMissingParts) {
  struct Case {
    bool expander;
    s16 rowHeight, frames;
  };
  const Case cases[] = {{false, 10, 4}, {true, 0, 4}, {true, 10, 0}};
  for (const Case& c : cases) {
    CCommonTreeBox box(parent, nullptr, kStyleVisible, 9, 0);
    EXPECT_EQ(box.Setup(nullptr, nullptr, c.expander ? expander : nullptr, 0, c.rowHeight, 10,
                        c.frames, 0, nullptr, nullptr, 0),
              UNKNOWNERROR);
  }
  COptionTreeBox options(parent, nullptr, kStyleVisible, 9, 0);
  EXPECT_EQ(options.Setup(nullptr, 10, nullptr, nullptr, expander, 0, 10, 10, 4, 0, nullptr,
                          nullptr),
            UNKNOWNERROR);
  EXPECT_NE(DOKA::QueryClass<CUITree>(static_cast<CWindow*>(&options)), nullptr);
  EXPECT_NE(DOKA::QueryClass<CCommonTreeBox>(static_cast<CWindow*>(&options)), nullptr);
  EXPECT_EQ(DOKA::QueryClass<COptionTreeBox>(static_cast<CWindow*>(tree)), nullptr);
}

TEST_F(TreeTest, SortChildrenKeepsTheLastWhenAsked) {
  auto byName = [](const TreeNode* a, const TreeNode* b) {
    return std::string(b->text).compare(a->text);  // descending
  };
  TreeNode* head = N("A")->firstChild;
  CUITree::SortChildren(head, byName, true);
  N("A")->firstChild = head;
  EXPECT_EQ(Name(head) + Name(head->next) + Name(head->next->next), "A2A1A3");
  CUITree::SortChildren(head, byName, false);
  EXPECT_EQ(Name(head) + Name(head->next) + Name(head->next->next), "A3A2A1");
  EXPECT_EQ(head->next->next->next, nullptr);
}

TEST_F(TreeTest, PaintsExpanderFramesAndLines) {
  parent->m_Pixel = 0xFFFFFF;  // black lines on white
  tree->Invalidate(nullptr, true);
  md.Pass();
  CBitmap* screen = md.os->GetScreen();
  ASSERT_NE(screen, nullptr);
  // Line pixels in a column over the rows first to last (1-based page rows).
  auto dots = [screen](s32 x, s32 firstRow, s32 lastRow) {
    int n = 0;
    for (s32 y = (firstRow - 1) * 10; y < lastRow * 10; ++y)
      n += (screen->GetPixel(x, y) & 0xFFFFFF) == 0;
    return n;
  };
  EXPECT_EQ(dots(15, 2, 5), 0);  // no lines without the style
  tree->ModifyStyle(kTreeLines, 0, false);
  tree->Invalidate(nullptr, true);
  md.Pass();
  // A has a next sibling: a dotted line runs down its column through its children's rows; so
  // does A1's column through A1x and A1y (A2 follows A1).
  EXPECT_GT(dots(15, 2, 5), 10);
  EXPECT_LT(dots(15, 2, 5), 40);
  EXPECT_GT(dots(25, 3, 4), 5);
  EXPECT_LT(dots(25, 3, 4), 20);
  // Expanded A (row 0) shows the last frame, collapsed B (row 10, off the page) nothing yet.
  EXPECT_EQ(screen->GetPixel(15, 5) & 0xFFFFFF, 0x103u);
  tree->Collapse(N("A"), false, true);
  md.Pass();
  EXPECT_EQ(screen->GetPixel(15, 5) & 0xFFFFFF, 0x100u);  // A collapsed: the first frame
  EXPECT_EQ(screen->GetPixel(15, 15) & 0xFFFFFF, 0x100u);  // B
}

TEST_F(TreeTest, CommonBoxDrawsIconTextAndTheCurrentBackground) {
  static OnePixelFont font;
  CBitmapImage* icon = Strip(1);
  icon->SetCell(0, 0);
  TreeNode node;
  node.text = "abcd";
  node.icon = icon;
  Rect r = R(0, 60, 99, 99);
  CCommonTreeBox* box = new CCommonTreeBox(parent, &r, kStyleVisible | kTreeFillCurrent, 8, 0);
  ASSERT_EQ(box->Setup(&font, &node, expander, 0xFFFFFFFFu, 10, 10, 4, 0, nullptr, nullptr, 10),
            nullptr);
  EXPECT_EQ(box->GetNodeWidth(&node), 8 + 4 + 2);  // icon, text, gap
  box->SetIconOffset(1, 0);
  EXPECT_EQ(box->GetNodeWidth(&node), 1 + 8 + 4 + 2);
  box->SetColors(Color{0, 0, 0, 255}, Color{0x40, 0x50, 0x60, 255});
  box->SetCurrentNode(&node);
  md.Pass();
  CBitmap* screen = md.os->GetScreen();
  // The node's content starts at the left indent plus one level: the icon at x 21, the text
  // after it and the gap at x 31, its background as high as a line.
  EXPECT_EQ(screen->GetPixel(22, 62) & 0xFFFFFF, 0x100u);
  EXPECT_EQ(screen->GetPixel(31, 65) & 0xFFFFFF, 0x605040u);
  EXPECT_EQ(screen->GetPixel(34, 69) & 0xFFFFFF, 0x605040u);
  EXPECT_EQ(screen->GetPixel(35, 65) & 0xFFFFFF, 0u);
  EXPECT_EQ(screen->GetPixel(31, 70) & 0xFFFFFF, 0u);
  delete box;
  delete icon;
}

// ---- Option boxes

struct OptionTest : TreeTest {
  void SetUp() override {
    TreeTest::SetUp();
    Rect r = R(0, 60, 99, 99);
    box = new COptionTreeBox(parent, &r, kStyleVisible, 8, 0);
    parentNode = g.Add("P", nullptr, kTreeExpanded | kTreeUnticked);
    g.Add("K1", parentNode, kTreeUnticked);
    g.Add("K2", parentNode, kTreeUnticked);
    TreeNode* q = g.Add("Q", nullptr, kTreeCollapsed | kTreeTicked);
    g.Add("Q1", q, kTreeUnticked);
    ASSERT_EQ(box->Setup(check, 10, nullptr, g.roots, expander, 0xFFFFFFFFu, 10, 10, 4, 0, nullptr,
                         nullptr),
              nullptr);
    parent->messages.clear();
  }
  void TearDown() override {
    TreeTest::TearDown();
    delete check;
  }
  u32 State(const char* name) { return COptionTreeBox::OptionOf(g.Find(name)); }
  void ClickCheck(s32 row) {
    const Rect cell = box->CheckCell(row);
    md.os->FeedMouse(kMsgMouseMove, cell.left + 1, cell.top + 1);
    md.os->FeedMouse(kMsgLeftDown, cell.left + 1, cell.top + 1);
    md.os->FeedMouse(kMsgLeftUp, cell.left + 1, cell.top + 1);
    md.Pass();
  }

  Forest g;
  TreeNode* parentNode = nullptr;
  COptionTreeBox* box = nullptr;
  CBitmapImage* check = Strip(3);
};

TEST_F(OptionTest, ChildrenDecideTheParentAndParentsTheirChildren) {
  ClickCheck(2);  // K1
  EXPECT_EQ(State("K1"), kTreeTicked);
  EXPECT_EQ(State("P"), kTreeMixed);
  std::vector<std::string> notes;
  for (const CMessage& m : parent->messages)
    if (m.code == kMsgTreeOptionChanging || m.code == kMsgTreeTick)
      notes.push_back(std::to_string(m.code - 0xc100000) + " " +
                      Name(reinterpret_cast<TreeNode*>(m.param1)));
  EXPECT_EQ(notes, (std::vector<std::string>{"10 K1", "9 K1"}));
  ClickCheck(3);  // K2
  EXPECT_EQ(State("P"), kTreeTicked);
  ClickCheck(1);  // P: ticked becomes unticked, and so do the children
  EXPECT_EQ(State("P"), kTreeUnticked);
  EXPECT_EQ(State("K1"), kTreeUnticked);
  EXPECT_EQ(State("K2"), kTreeUnticked);
  ClickCheck(2);
  ClickCheck(1);  // mixed becomes unticked
  EXPECT_EQ(State("P"), kTreeUnticked);
  // A click beside the check cell changes nothing.
  md.os->FeedMouse(kMsgLeftDown, 60, 75);
  md.os->FeedMouse(kMsgLeftUp, 60, 75);
  md.Pass();
  EXPECT_EQ(State("K1"), kTreeUnticked);
}

TEST_F(OptionTest, ExpandingCopiesATickedStateButNotAMixedOne) {
  box->Expand(g.Find("Q"), false, true);
  EXPECT_EQ(State("Q1"), kTreeTicked);
  // A mixed parent's children keep their own states.
  ClickCheck(2);  // K1 ticked: P mixed
  box->Collapse(parentNode, false, true);
  ASSERT_EQ(State("P"), kTreeMixed);
  box->Expand(parentNode, false, true);
  EXPECT_EQ(State("K1"), kTreeTicked);
  EXPECT_EQ(State("K2"), kTreeUnticked);
  EXPECT_EQ(State("P"), kTreeMixed);
}

}  // namespace
