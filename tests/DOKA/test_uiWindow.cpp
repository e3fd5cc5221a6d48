#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "DOKA/uiWindow.h"
#include "MemDesktop.h"

namespace {

using namespace DOKA;
using namespace DokaTest;

constexpr int kW = 64, kH = 48;

// Hit testing, coverage and visible regions of random trees against pixel masks built from the
// paint order.
TEST(WindowTree, HitTestAndVisibleRegionsMatchPixelMasks) {
  int coverCases[2] = {0, 0};  // both answers of IsUncovered occur
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    MemDesktop world(kW, kH);
    std::mt19937 rng(seed);
    std::vector<Probe*> windows = RandomTree(world.desktop, rng, 12);
    std::vector<Painted> order;
    PaintOrder(world.desktop, world.desktop->Bounds(), order);

    // Whoever paints a pixel last owns it.
    std::vector<CWindow*> owner(kW * kH, nullptr);
    for (const Painted& p : order)
      for (int y = p.area.top; y <= p.area.bottom; ++y)
        for (int x = p.area.left; x <= p.area.right; ++x)
          if (x >= 0 && y >= 0 && x < kW && y < kH) owner[y * kW + x] = p.window;
    for (int y = -2; y < kH + 2; ++y)
      for (int x = -2; x < kW + 2; ++x) {
        const bool inside = x >= 0 && y >= 0 && x < kW && y < kH;
        ASSERT_EQ(world.desktop->WindowFromPoint(Point{s16(x), s16(y)}),
                  inside ? owner[y * kW + x] : nullptr)
            << x << "," << y;
      }

    std::vector<CWindow*> all(windows.begin(), windows.end());
    all.push_back(world.desktop);
    for (CWindow* w : all) {
      // Visible: inside the window cut to its ancestors, and under no window painted later
      // except its own descendants.
      std::vector<int> expected(kW * kH, 0);
      size_t at = 0;
      while (at < order.size() && order[at].window != w) ++at;
      if (at < order.size()) {
        const Rect& a = order[at].area;
        for (int y = std::max<int>(a.top, 0); y <= std::min<int>(a.bottom, kH - 1); ++y)
          for (int x = std::max<int>(a.left, 0); x <= std::min<int>(a.right, kW - 1); ++x) {
            bool hidden = false;
            for (size_t k = at + 1; k < order.size() && !hidden; ++k) {
              const Rect& b = order[k].area;
              hidden = !IsDescendant(order[k].window, w) && x >= b.left && x <= b.right &&
                       y >= b.top && y <= b.bottom;
            }
            expected[y * kW + x] = !hidden;
          }
      }
      Rect region[kVisibleRegionCapacity];
      s16 count = kVisibleRegionCapacity;
      ASSERT_EQ(w->GetVisibleRegion(region, count, nullptr), nullptr);
      std::vector<int> got(kW * kH, 0);
      for (s16 i = 0; i < count; ++i)
        for (int y = region[i].top; y <= region[i].bottom; ++y)
          for (int x = region[i].left; x <= region[i].right; ++x) {
            ASSERT_TRUE(x >= 0 && y >= 0 && x < kW && y < kH);
            ++got[y * kW + x];  // disjoint: never twice
          }
      ASSERT_EQ(got, expected);

      // Uncovered: the whole window lies inside its ancestors and every pixel is visible.
      bool uncovered = at < order.size() && order[at].area == w->Bounds();
      for (int y = w->Bounds().top; uncovered && y <= w->Bounds().bottom; ++y)
        for (int x = w->Bounds().left; uncovered && x <= w->Bounds().right; ++x)
          uncovered = x >= 0 && y >= 0 && x < kW && y < kH && expected[y * kW + x];
      // Above the desktop's level nothing covers, even outside the desktop's rectangle.
      if (w != world.desktop && w->HasStyle(kStyleVisible)) {
        EXPECT_EQ(w->IsUncovered(nullptr), uncovered);
        ++(uncovered ? coverCases[1] : coverCases[0]);
      }
    }
  }
  EXPECT_GT(coverCases[0], 20);
  EXPECT_GT(coverCases[1], 20);
}

TEST(WindowTree, VisibleRegionClipAndHiddenAncestors) {
  MemDesktop world(kW, kH);
  auto* a = new Probe(world.desktop, R(0, 0, 39, 29), 1);
  auto* inner = new Probe(a, R(10, 10, 20, 20), 2);
  new Probe(world.desktop, R(15, 0, 25, 40), 3);  // above a and inner
  Rect region[8];
  s16 count = 8;
  const Rect clip = R(12, 12, 30, 14);
  ASSERT_EQ(inner->GetVisibleRegion(region, count, &clip), nullptr);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(region[0], R(12, 12, 14, 14));

  // Under a hidden parent the region is empty, and that is success.
  a->ModifyStyle(0, kStyleVisible, false);
  count = 8;
  EXPECT_EQ(inner->GetVisibleRegion(region, count, nullptr), nullptr);
  EXPECT_EQ(count, 0);

  // Pieces that do not fit the caller's array are reported.
  a->ModifyStyle(kStyleVisible, 0, false);
  count = 1;
  EXPECT_EQ(a->GetVisibleRegion(region, count, nullptr), BUFFERTOOSMALL);
}

// Many small opaque windows above one window: the working region runs out of room, which is
// reported, and what is returned still covers every visible pixel.
TEST(WindowTree, CrowdedVisibleRegionIsReportedAndStillCovers) {
  MemDesktop world(200, 100);
  auto* base = new Probe(world.desktop, R(0, 0, 199, 99), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) new Probe(world.desktop, R(x * 10 + 2, y * 10 + 2, x * 10 + 5, y * 10 + 5), 2);
  Rect region[kVisibleRegionCapacity];
  s16 count = kVisibleRegionCapacity;
  EXPECT_EQ(base->GetVisibleRegion(region, count, nullptr), BUFFERTOOSMALL);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool covered = x % 10 >= 2 && x % 10 <= 5 && y % 10 >= 2 && y % 10 <= 5;
      if (covered) continue;
      EXPECT_TRUE(RectsContain(Point{s16(x), s16(y)}, region, count)) << x << "," << y;
    }
}

TEST(WindowTree, LinkingAndZOrder) {
  std::vector<Event> log;  // outlives the windows, which log their destruction
  MemDesktop world;
  auto* parent = new Probe(world.desktop, R(0, 0, 40, 40), 1, &log, "parent");
  auto* older = new Probe(parent, R(0, 0, 20, 20), 2, &log, "older");
  auto* newer = new Probe(parent, R(10, 10, 30, 30), 3, &log, "newer");
  // A new child is hit before its older siblings and painted after them.
  EXPECT_EQ(parent->ChildFromPoint(Point{15, 15}), newer);
  older->m_LogPaint = newer->m_LogPaint = true;
  world.desktop->AddDirtyRect(R(0, 0, 63, 47), nullptr, false);
  world.desktop->Redraw();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].who, "older");
  EXPECT_EQ(log[1].who, "newer");

  EXPECT_TRUE(parent->MoveChildToTop(older, false));
  EXPECT_EQ(parent->GetFirstChild(), older);
  EXPECT_EQ(parent->ChildFromPoint(Point{15, 15}), older);
  EXPECT_TRUE(parent->MoveChildToBottom(older, false));
  EXPECT_EQ(parent->GetLastChild(), older);
  // Directly beneath a sibling: from above it, and from below a third one.
  auto* third = new Probe(parent, R(0, 0, 5, 5), 4, &log, "third");
  EXPECT_TRUE(parent->MoveChildUnder(third, newer, false));
  EXPECT_EQ(parent->GetFirstChild(), newer);
  EXPECT_EQ(newer->GetNextSibling(), third);
  EXPECT_EQ(third->GetNextSibling(), older);
  EXPECT_EQ(older->GetPrevSibling(), third);
  EXPECT_TRUE(parent->MoveChildUnder(newer, older, false));
  EXPECT_EQ(parent->GetFirstChild(), third);
  EXPECT_EQ(third->GetPrevSibling(), nullptr);
  EXPECT_EQ(parent->GetLastChild(), newer);
  EXPECT_EQ(newer->GetPrevSibling(), older);
  EXPECT_EQ(newer->GetNextSibling(), nullptr);
  EXPECT_TRUE(parent->MoveChildUnder(newer, older, false));  // already there
  EXPECT_EQ(parent->GetLastChild(), newer);
  // Not both children, or one window twice: nothing moves.
  EXPECT_FALSE(parent->MoveChildUnder(third, third, false));
  EXPECT_FALSE(parent->MoveChildUnder(third, parent, false));
  EXPECT_FALSE(world.desktop->MoveChildUnder(third, older, false));
  EXPECT_EQ(parent->GetFirstChild(), third);
  delete third;
  log.clear();
  parent->MoveChildToTop(newer, false);
  parent->MoveChildToBottom(older, false);
  // Not a child: nothing moves.
  EXPECT_FALSE(world.desktop->MoveChildToTop(older, false));
  EXPECT_FALSE(world.desktop->RemoveChild(nullptr, false));
  EXPECT_EQ(older->GetParent(), parent);
  EXPECT_TRUE(parent->IsChild(older));
  EXPECT_FALSE(world.desktop->IsChild(older));

  // Inserting a window that already has a parent moves it instead of linking it twice.
  world.desktop->InsertChildTop(older, false);
  EXPECT_EQ(older->GetParent(), world.desktop);
  EXPECT_EQ(parent->GetFirstChild(), newer);
  EXPECT_EQ(parent->GetLastChild(), newer);
  EXPECT_EQ(newer->GetNextSibling(), nullptr);
  EXPECT_EQ(newer->GetPrevSibling(), nullptr);
  // A window cannot become a child of its own subtree.
  parent->SetParent(newer, false);
  EXPECT_EQ(parent->GetParent(), world.desktop);
  newer->InsertChildTop(parent, false);
  EXPECT_EQ(parent->GetParent(), world.desktop);
  EXPECT_EQ(newer->GetFirstChild(), nullptr);

  // Hidden children are not hit: the parent is.
  newer->ModifyStyle(0, kStyleVisible, false);
  EXPECT_EQ(world.desktop->WindowFromPoint(Point{25, 25}), parent);
  EXPECT_EQ(parent->FindChild(0), newer);
  EXPECT_EQ(parent->FindChild(7), nullptr);
}

TEST(WindowTree, SetRectMovesChildrenOnlyWithTheCorner) {
  MemDesktop world;
  auto* w = new Probe(world.desktop, R(10, 10, 30, 30), 1);
  auto* child = new Probe(w, R(12, 12, 14, 14), 2);
  auto* grandchild = new Probe(child, R(13, 13, 13, 13), 3);
  w->SetRect(R(10, 10, 40, 35), false, true);  // size only
  EXPECT_EQ(child->Bounds(), R(12, 12, 14, 14));
  w->SetRect(R(15, 5, 45, 30), false, true);
  EXPECT_EQ(child->Bounds(), R(17, 7, 19, 9));
  EXPECT_EQ(grandchild->Bounds(), R(18, 8, 18, 8));
  w->SetRect(R(0, 0, 30, 25), false, false);
  EXPECT_EQ(child->Bounds(), R(17, 7, 19, 9));
}

TEST(WindowTree, RedrawFlagsRegisterDirtyAreas) {
  MemDesktop world;
  CDesktop* d = world.desktop;
  auto* w = new Probe(d, R(10, 10, 20, 20), 1);
  d->Redraw();  // empties the dirty list
  ASSERT_EQ(d->GetDirtyCount(), 0);

  w->ModifyStyle(0, kStyleVisible, false);  // hiding without redraw
  EXPECT_EQ(d->GetDirtyCount(), 0);
  w->ModifyStyle(kStyleVisible, 0, false);
  w->ModifyStyle(0, kStyleVisible, true);  // hiding with redraw: the old area
  ASSERT_EQ(d->GetDirtyCount(), 1);
  EXPECT_EQ(d->GetDirtyRects()[0], R(10, 10, 20, 20));
  d->Redraw();
  // Invisible windows register nothing.
  w->Invalidate(nullptr, true);
  EXPECT_EQ(d->GetDirtyCount(), 0);

  // Moving with redraw registers the old and the new area (merged when that is smaller).
  w->ModifyStyle(kStyleVisible, 0, false);
  w->SetRect(R(40, 30, 50, 40), true, false);
  ASSERT_EQ(d->GetDirtyCount(), 2);
  EXPECT_EQ(d->GetDirtyRects()[0], R(10, 10, 20, 20));
  EXPECT_EQ(d->GetDirtyRects()[1], R(40, 30, 50, 40));
}

TEST(WindowTree, GetCursorAtTakesCursorIds) {
  MemDesktop world;
  auto* outer = new Probe(world.desktop, R(0, 0, 40, 40), 1, nullptr, "", kStyleVisible | kStyleSetCursor);
  auto* forced = new Probe(outer, R(10, 10, 20, 20), 2, nullptr, "", kStyleVisible | kStyleForceCursor);
  outer->SetCursorId(5);
  forced->SetCursorId(9);
  s32 id = 1;
  EXPECT_EQ(world.desktop->GetCursorAt(Point{15, 15}, id), forced);
  EXPECT_EQ(id, 9);
  id = 1;
  EXPECT_EQ(world.desktop->GetCursorAt(Point{30, 30}, id), outer);
  EXPECT_EQ(id, 5);
  id = 1;
  EXPECT_EQ(world.desktop->GetCursorAt(Point{50, 45}, id), world.desktop);
  EXPECT_EQ(id, 1);
}

TEST(WindowTree, MulDivTruncatesTowardZeroWithWideProducts) {
  EXPECT_EQ(MulDiv(s32(100000), s32(30000), s32(7)), 428571428);
  EXPECT_EQ(MulDiv(s32(-7), s32(3), s32(2)), -10);
  EXPECT_EQ(MulDiv(s16(300), s16(300), s16(1000)), s16(90));
  EXPECT_EQ(MulDiv(u16(60000), u16(60000), u16(65535)), u16(54932));
  EXPECT_EQ(MulDiv(u32(4000000000u), u32(3), u32(4)), 3000000000u);
  EXPECT_EQ(MulDiv(s32(5), s32(5), s32(0)), 0);
}

// Window messages travel through the desktop's queue on the terminal's clock.
TEST(WindowMessages, PostedAndSentThroughTheDesktopQueue) {
  MemDesktop world;
  auto* a = new Probe(world.desktop, R(0, 0, 9, 9), 1);
  auto* b = new Probe(world.desktop, R(20, 0, 29, 9), 2);
  b->m_Answer = 77;
  world.terminal->SetTime(1000);
  ASSERT_EQ(a->PostMessage(b, 0x5001, 1, 2, 50), nullptr);
  ASSERT_EQ(a->PostMessage(b, 0x5002, 0, 0, 50), nullptr);
  ASSERT_EQ(a->PostMessage(b, 0x5003, 0, 0, 10), nullptr);  // posted later, due sooner
  world.terminal->SetTime(1049);
  world.Pass();
  ASSERT_EQ(b->messages.size(), 1u);
  EXPECT_EQ(b->messages[0].code, 0x5003u);
  world.terminal->SetTime(1050);
  world.Pass();
  ASSERT_EQ(b->messages.size(), 3u);
  const CMessage& m = b->messages[1];
  EXPECT_EQ(m.code, 0x5001u);
  EXPECT_EQ(b->messages[2].code, 0x5002u);
  EXPECT_EQ(m.targetKind, kTargetWindow);
  EXPECT_EQ(m.sourceKind, kSourceWindow);
  EXPECT_EQ(m.source, static_cast<CWindow*>(a));
  EXPECT_EQ(m.param1, 1u);
  EXPECT_EQ(m.param2, 2u);
  EXPECT_EQ(m.postTime, 1000u);
  EXPECT_EQ(m.dueTime, 1050u);
  EXPECT_LT(m.sequence, b->messages[2].sequence);

  // Sent: delivered at once with sequence 0 and the target's answer.
  EXPECT_EQ(a->SendMessage(b, 0x6000, 3, 4, 0), 77);
  ASSERT_EQ(b->messages.size(), 4u);
  EXPECT_EQ(b->messages[3].sequence, 0u);
  EXPECT_EQ(b->messages[3].postTime, 1050u);
}

TEST(WindowMessages, FiltersSeeSentMessagesFirst) {
  MemDesktop world;
  auto* a = new Probe(world.desktop, R(0, 0, 9, 9), 1);
  static u32 seen;
  seen = 0;
  world.queue.AddFilter(
      [](CMessage* m, MessageResult* result) {
        seen = m->code;
        if (m->code != 0x7001) return 1;
        *result = 5;
        return 0;
      },
      0);
  EXPECT_EQ(a->SendMessage(a, 0x7001, 0, 0, 0), 5);
  EXPECT_EQ(seen, 0x7001u);
  EXPECT_TRUE(a->messages.empty());
  EXPECT_EQ(a->SendMessage(a, 0x7002, 0, 0, 0), 0);
  EXPECT_EQ(a->messages.size(), 1u);
}

TEST(WindowMessages, DestroyedWindowsMessagesAreCancelledOrLoseTheirSource) {
  std::vector<Event> log;
  MemDesktop world;
  auto* a = new Probe(world.desktop, R(0, 0, 9, 9), 1);
  auto* b = new Probe(world.desktop, R(20, 0, 29, 9), 2);
  auto* gone = new Probe(world.desktop, R(40, 0, 49, 9), 3, &log, "gone");
  a->PostMessage(gone, 0x100A, 0, 0, 5);
  gone->PostMessage(b, 0x100B, 0, 0, 5);
  delete gone;
  world.terminal->SetTime(10);
  world.Pass();
  ASSERT_EQ(b->messages.size(), 1u);
  EXPECT_EQ(b->messages[0].sourceKind, kSourceNone);
  EXPECT_EQ(b->messages[0].source, nullptr);
  EXPECT_EQ(log.size(), 1u);  // only its destruction
  EXPECT_EQ(world.queue.GetCount(), 0u);
}

// A window without a desktop's terminal has no queue: posting reports it and sending answers 0,
// while the sequence number is still taken.
TEST(WindowMessages, WithoutQueueNothingIsSent) {
  CWindow root;
  auto* child = new Probe(&root, R(0, 0, 5, 5), 1);
  const u32 before = g_WindowMessageSequence;
  EXPECT_EQ(child->PostMessage(child, 0x10, 0, 0, 0), NOTFOUND);
  EXPECT_EQ(g_WindowMessageSequence, before + 1);
  EXPECT_EQ(child->SendMessage(child, 0x10, 0, 0, 0), 0);
  EXPECT_TRUE(child->messages.empty());
}

TEST(WindowMessages, DesktopQueueDispatchesOtherKindsAsItsBase) {
  CDesktopMsgHeap queue(4, 1);
  CMessage m;
  m.targetKind = kTargetWindow;
  m.target = nullptr;
  EXPECT_EQ(queue.Dispatch(&m), 0);
  m.SetTarget([](CMessage*) -> MessageResult { return 3; });
  EXPECT_EQ(queue.Dispatch(&m), 3);
}

}  // namespace
