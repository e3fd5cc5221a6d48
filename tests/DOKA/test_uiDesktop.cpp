#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "DOKA/uiDesktop.h"
#include "MemDesktop.h"

namespace {

using namespace DOKA;
using namespace DokaTest;

constexpr int kW = 64, kH = 48;

// The screen after presenting must show every pixel in the value of the window that paints it
// last (the bare desktop is 0).
::testing::AssertionResult ScreenMatchesTree(MemDesktop& world) {
  std::vector<Painted> order;
  PaintOrder(world.desktop, world.desktop->Bounds(), order);
  std::vector<u32> expected(kW * kH, 0);
  for (const Painted& p : order) {
    const Probe* probe = dynamic_cast<const Probe*>(p.window);
    for (int y = std::max<int>(p.area.top, 0); y <= std::min<int>(p.area.bottom, kH - 1); ++y)
      for (int x = std::max<int>(p.area.left, 0); x <= std::min<int>(p.area.right, kW - 1); ++x)
        expected[y * kW + x] = probe ? probe->m_Pixel : 0;
  }
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const u32 got = world.os->GetScreen()->GetPixel(x, y) & 0xFFFFFF;
      if (got != expected[y * kW + x])
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex
                                             << got << ", expected " << expected[y * kW + x];
    }
  return ::testing::AssertionSuccess();
}

void Forget(std::vector<Probe*>& windows, CWindow* gone) {
  windows.erase(std::remove_if(windows.begin(), windows.end(),
                               [&](Probe* p) { return p == gone || IsDescendant(p, gone); }),
                windows.end());
}

// Random trees are painted, then moved, hidden, shown, raised, lowered, re-parented and destroyed;
// after each pass the dirty areas repainted must leave the screen exactly as a full repaint would.
TEST(DesktopPainting, DirtyRepaintsMatchTheTree) {
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE(seed);
    MemDesktop world(kW, kH);
    std::mt19937 rng(seed);
    std::vector<Probe*> windows = RandomTree(world.desktop, rng, 6 + int(seed % 12));
    world.Pass();
    ASSERT_TRUE(ScreenMatchesTree(world));
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int step = 0; step < 25 && !windows.empty(); ++step) {
      SCOPED_TRACE(step);
      Probe* w = windows[pick(int(windows.size()))];
      switch (pick(8)) {
        case 0: {
          Rect r = w->Bounds();
          const int dx = pick(21) - 10;
          const int dy = pick(21) - 10;
          const int grow = pick(9) - 4;
          r = R(r.left + dx, r.top + dy, std::max(r.left + dx, r.right + dx + grow), r.bottom + dy);
          w->SetRect(r, true, pick(2));
          break;
        }
        case 1: w->ModifyStyle(0, kStyleVisible, true); break;
        case 2: w->ModifyStyle(kStyleVisible, 0, true); break;
        case 3: w->GetParent()->MoveChildToTop(w, true); break;
        case 4: w->GetParent()->MoveChildToBottom(w, true); break;
        case 6: {
          // To another parent (refused inside its own subtree).
          const int to = pick(int(windows.size()) + 1);
          w->SetParent(to == int(windows.size()) ? static_cast<CWindow*>(world.desktop) : windows[to], true);
          break;
        }
        case 5:
          w->Invalidate(nullptr, false);
          Forget(windows, w);
          delete w;
          break;
        case 7: {
          // Directly beneath a sibling, above or below it before.
          std::vector<CWindow*> siblings;
          for (CWindow* c = w->GetParent()->GetFirstChild(); c; c = c->GetNextSibling())
            if (c != w) siblings.push_back(c);
          if (!siblings.empty())
            w->GetParent()->MoveChildUnder(w, siblings[size_t(pick(int(siblings.size())))], true);
          break;
        }
      }
      if (pick(3) == 0) continue;  // several changes in one pass
      world.Pass();
      ASSERT_TRUE(ScreenMatchesTree(world));
    }
  }
}

TEST(DesktopPainting, OverlappingDirtyRectsMergeAndTheListHoldsFifty) {
  MemDesktop world;
  CDesktop* d = world.desktop;
  d->Redraw();
  d->AddDirtyRect(R(0, 0, 9, 9), nullptr, false);
  d->AddDirtyRect(R(5, 5, 14, 14), nullptr, false);  // bounding box 225 < 200: no, kept apart
  EXPECT_EQ(d->GetDirtyCount(), 2);
  d->AddDirtyRect(R(2, 2, 12, 12), nullptr, false);  // overlaps both: all three become one
  ASSERT_EQ(d->GetDirtyCount(), 1);
  EXPECT_EQ(d->GetDirtyRects()[0], R(0, 0, 14, 14));
  d->Redraw();

  for (int i = 0; i < 50; ++i)
    d->AddDirtyRect(R(4 * (i % 10), 4 * (i / 10), 4 * (i % 10), 4 * (i / 10)), nullptr, false);
  ASSERT_EQ(d->GetDirtyCount(), 50);
  // The 51st merges with the last entry instead of being appended.
  d->AddDirtyRect(R(60, 40, 60, 40), nullptr, false);
  ASSERT_EQ(d->GetDirtyCount(), 50);
  EXPECT_EQ(d->GetDirtyRects()[49], R(36, 16, 60, 40));
  EXPECT_EQ(d->GetDirtyRects()[48], R(32, 16, 32, 16));
}

TEST(DesktopPainting, DirtyAreasUnderHiddenWindowsAndOpaqueWindowsAbove) {
  MemDesktop world;
  CDesktop* d = world.desktop;
  auto* hiddenParent = new Probe(d, R(0, 0, 30, 30), 1, nullptr, "", 0);
  auto* child = new Probe(hiddenParent, R(5, 5, 10, 10), 2);
  d->Redraw();
  child->Invalidate(nullptr, true);
  EXPECT_EQ(d->GetDirtyCount(), 0);
  // Nor is the area of a window taken out of the tree.
  auto* loose = new Probe(d, R(40, 0, 50, 10), 5);
  d->Redraw();
  d->RemoveChild(loose, false);
  loose->Invalidate(nullptr, true);
  EXPECT_EQ(d->GetDirtyCount(), 0);
  delete loose;
  // The desktop's own area counts either way.
  d->Invalidate(nullptr, false);
  EXPECT_EQ(d->GetDirtyCount(), 1);
  d->Redraw();

  // An opaque window above cuts off the band of the dirty area it covers, keeping its edge row.
  auto* below = new Probe(d, R(0, 0, 40, 40), 3);
  auto* above = new Probe(d, R(0, 20, 45, 45), 4);
  d->Redraw();
  below->Invalidate(nullptr, true);
  ASSERT_EQ(d->GetDirtyCount(), 1);
  EXPECT_EQ(d->GetDirtyRects()[0], R(0, 0, 40, 20));
  d->Redraw();
  // A transparent one cuts nothing.
  above->ModifyStyle(kStyleTransparent, 0, false);
  d->Redraw();
  below->Invalidate(nullptr, true);
  ASSERT_EQ(d->GetDirtyCount(), 1);
  EXPECT_EQ(d->GetDirtyRects()[0], R(0, 0, 40, 40));
}

// Trimming uses only what a window shows: a window whose grandparent clips it away cuts nothing.
TEST(DesktopPainting, WindowsClippedAwayDoNotTrim) {
  MemDesktop world;
  CDesktop* d = world.desktop;
  auto* below = new Probe(d, R(0, 0, 30, 30), 1);
  auto* grandparent = new Probe(d, R(0, 40, 30, 45), 2);
  auto* parent = new Probe(grandparent, R(0, 0, 60, 60), 3);
  new Probe(parent, R(0, 0, 30, 30), 4);  // would cover below, but grandparent clips it away
  d->Redraw();
  below->Invalidate(nullptr, true);
  ASSERT_EQ(d->GetDirtyCount(), 1);
  EXPECT_EQ(d->GetDirtyRects()[0], R(0, 0, 30, 30));
}

// A window sent to the bottom registers where it showed before the move: the window now above it
// must be repainted there.
TEST(DesktopPainting, LoweredWindowRepaintsWhereItShowed) {
  MemDesktop world(kW, kH);
  CDesktop* d = world.desktop;
  new Probe(d, R(0, 10, 20, 30), 1);
  auto* top = new Probe(d, R(0, 0, 20, 20), 2);
  world.Pass();
  EXPECT_EQ(world.os->GetScreen()->GetPixel(5, 15) & 0xFFFFFF, 2u);
  d->MoveChildToBottom(top, true);
  world.Pass();
  EXPECT_EQ(world.os->GetScreen()->GetPixel(5, 15) & 0xFFFFFF, 1u);
  EXPECT_TRUE(ScreenMatchesTree(world));
}

class DesktopInput : public ::testing::Test {
 protected:
  std::vector<Event> log;  // outlives the windows
  MemDesktop world{kW, kH};
  CDesktop* d = world.desktop;
  Probe* a = new Probe(d, R(0, 0, 19, 19), 1, &log, "a");
  Probe* b = new Probe(d, R(30, 0, 49, 19), 2, &log, "b");

  void Mouse(u32 code, int x, int y) {
    world.os->FeedMouse(code, s16(x), s16(y));
    world.Pass();
  }
  std::vector<Event> Take() { return std::exchange(log, {}); }
};

TEST_F(DesktopInput, HoverAndDoubleClicksNeedAPressSinceTheHoverChanged) {
  Mouse(kMsgMouseMove, 5, 5);
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", kMsgMouseEnter, 5, 5}, {"a", kMsgMouseMove, 5, 5}}));
  Mouse(kMsgLeftDoubleClick, 5, 5);
  Mouse(kMsgRightDoubleClick, 5, 5);
  Mouse(kMsgMiddleDoubleClick, 5, 5);
  Mouse(kMsgLeftUp, 5, 5);
  Mouse(kMsgLeftDoubleClick, 5, 5);
  Mouse(kMsgRightDoubleClick, 5, 5);
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", kMsgLeftDown, 5, 5},
                                        {"a", kMsgRightDown, 5, 5},
                                        {"a", kMsgMiddleDoubleClick, 5, 5},
                                        {"a", kMsgLeftUp, 5, 5},
                                        {"a", kMsgLeftDoubleClick, 5, 5},
                                        {"a", kMsgRightDoubleClick, 5, 5}}));
  Mouse(kMsgMouseMove, 35, 6);
  Mouse(kMsgLeftDoubleClick, 35, 6);
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", kMsgMouseLeave, 35, 6},
                                        {"b", kMsgMouseEnter, 35, 6},
                                        {"b", kMsgMouseMove, 35, 6},
                                        {"b", kMsgLeftDown, 35, 6}}));
  EXPECT_EQ(d->GetHover(), b);
  // Over the bare desktop the desktop itself is the hover window.
  Mouse(kMsgMouseMove, 25, 30);
  EXPECT_EQ(d->GetHover(), d);
}

TEST_F(DesktopInput, CaptureTakesAllMouseInputUntilReleased) {
  Mouse(kMsgMouseMove, 5, 5);
  Take();
  d->SetCapture(a);
  EXPECT_EQ(world.terminal->GetCaptureOSWindow(), world.os);
  Mouse(kMsgMouseMove, 35, 5);
  Mouse(kMsgLeftUp, 35, 5);
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", kMsgMouseLeave, 35, 5},
                                        {"a", kMsgMouseMove, 35, 5},
                                        {"a", kMsgLeftUp, 35, 5}}));
  EXPECT_EQ(d->GetHover(), nullptr);
  d->SetCapture(nullptr);
  EXPECT_EQ(world.terminal->GetCaptureOSWindow(), nullptr);
  world.Pass();
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", kMsgCaptureLost, 35, 5}, {"b", kMsgMouseEnter, 35, 5}}));
}

TEST_F(DesktopInput, LeavingTheOSWindowReleasesTheCapture) {
  Mouse(kMsgMouseMove, 5, 5);
  d->SetCapture(a);
  Take();
  world.os->FeedMouseLeave();
  world.Pass();
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", kMsgCaptureLost, 5, 5}}));
  EXPECT_EQ(d->GetCapture(), nullptr);
  EXPECT_EQ(d->GetHover(), nullptr);
  EXPECT_EQ(world.terminal->GetCaptureOSWindow(), nullptr);
  // Without capture the hover window is told that the pointer left.
  Mouse(kMsgMouseMove, 35, 5);
  Take();
  world.os->FeedMouseLeave();
  world.Pass();
  EXPECT_EQ(Take(), (std::vector<Event>{{"b", kMsgMouseLeave, 35, 5}}));
}

TEST_F(DesktopInput, ClicksOutsideAModalDialogGoToTheDialog) {
  auto* dialog = new Probe(d, R(20, 25, 60, 45), 3, &log, "dialog");
  auto* button = new Probe(dialog, R(40, 30, 50, 40), 4, &log, "button");
  d->SetModal(dialog);
  EXPECT_EQ(world.terminal->GetModalOSWindow(), world.os);
  Mouse(kMsgLeftDown, 5, 5);  // over a
  Mouse(kMsgLeftDown, 45, 35);
  EXPECT_EQ(Take(), (std::vector<Event>{{"dialog", kMsgMouseEnter, 5, 5},
                                        {"dialog", kMsgLeftDown, 5, 5},
                                        {"dialog", kMsgMouseLeave, 45, 35},
                                        {"button", kMsgMouseEnter, 45, 35},
                                        {"button", kMsgLeftDown, 45, 35}}));

  // Keys reach the modal window and its direct children only.
  auto* deep = new Probe(button, R(41, 31, 42, 32), 5, &log, "deep");
  for (CWindow* focus : std::vector<CWindow*>{a, deep, button, dialog}) {
    d->SetFocus(focus);
    world.os->FeedKey(kMsgKeyDown, 0x41, 'a', kModShift);
    world.Pass();
  }
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", kMsgFocusGained, 0, 0},
                                        {"a", kMsgFocusLost, 0, 0},
                                        {"deep", kMsgFocusGained, 0, 0},
                                        {"deep", kMsgFocusLost, 0, 0},
                                        {"button", kMsgFocusGained, 0, 0},
                                        {"button", kMsgKeyDown, 0x41, 'a'},
                                        {"button", kMsgFocusLost, 0, 0},
                                        {"dialog", kMsgFocusGained, 0, 0},
                                        {"dialog", kMsgKeyDown, 0x41, 'a'}}));
  EXPECT_TRUE(world.terminal->IsKeyDown(0x41));
  EXPECT_EQ(world.terminal->GetFocusOSWindow(), world.os);

  // Destroying the modal window clears it.
  delete dialog;
  EXPECT_EQ(d->GetModal(), nullptr);
  EXPECT_EQ(world.terminal->GetModalOSWindow(), nullptr);
}

TEST_F(DesktopInput, DestroyingTheFocusWindowClearsTheFocusWithoutFocusLost) {
  d->SetFocus(a);
  EXPECT_EQ(d->GetPrevFocus(), a);
  Take();
  delete a;
  EXPECT_EQ(Take(), (std::vector<Event>{{"a", 0xDEAD, 0, 0}}));
  EXPECT_EQ(d->GetFocus(), nullptr);
  EXPECT_EQ(d->GetPrevFocus(), nullptr);
  EXPECT_NE(world.queue.FindMessage(d, kMsgFocusDestroyed, nullptr, nullptr), nullptr);
  // Keys now go nowhere.
  world.os->FeedKey(kMsgKeyDown, 0x41, 'a');
  world.Pass();
  EXPECT_TRUE(Take().empty());
}

TEST_F(DesktopInput, WheelGoesToTheFocusWindowAsAMessage) {
  d->SetFocus(b);
  world.os->FeedMouse(kMsgWheel, 5, 5, -2);
  world.Pass();
  ASSERT_EQ(b->messages.size(), 1u);
  EXPECT_EQ(b->messages[0].code, kMsgWheel);
  EXPECT_EQ(s32(u32(b->messages[0].param2)), -2);
  EXPECT_EQ(b->messages[0].source, static_cast<CWindow*>(d));
}

// A desktop that covers only where its windows are, painting its bare area grey.
class OverlayDesktop : public CDesktop {
 public:
  using CDesktop::CDesktop;
  Result GetOpaqueRegion(Rect*, s16& count) override {
    count = 0;
    return nullptr;
  }
  void OnPaint(CDC* dc, const Rect& clip) override {
    dc->FillRect(Rect32{clip.left, clip.top, clip.right, clip.bottom}, 0x808080);
  }
};

TEST(DesktopRegion, CoveredRegionLimitsWhatIsPresented) {
  CDesktopMsgHeap queue(64, 4);
  static std::vector<MessageParam> handed;
  handed.clear();
  queue.AddFilter(
      [](CMessage* m, MessageResult*) {
        if (m->code == kMsgCoveredRegionHanded) handed.push_back(m->param1);
        return 1;
      },
      0);
  auto* terminal = new CMemTerminal(&queue, kW, kH, X8R8G8B8);
  auto* os = static_cast<CMemOSWindow*>(terminal->CreateOSWindow());
  auto* d = new OverlayDesktop(os);
  new Probe(d, R(5, 5, 14, 14), 0x11);
  new Probe(d, R(10, 10, 19, 24), 0x22);
  d->AddDirtyRect(d->Bounds(), d, true);
  terminal->ProcessMessages();
  EXPECT_EQ(handed, std::vector<MessageParam>{0});
  ASSERT_GT(os->GetCoveredCount(), 0);
  s64 area = 0;
  for (s16 i = 0; i < os->GetCoveredCount(); ++i) area += RectArea(os->GetCoveredRegion()[i]);
  EXPECT_EQ(area, 100 + 150 - 25);
  CBitmap* screen = os->GetScreen();
  EXPECT_EQ(screen->GetPixel(7, 7) & 0xFFFFFF, 0x11u);
  EXPECT_EQ(screen->GetPixel(15, 20) & 0xFFFFFF, 0x22u);
  EXPECT_EQ(screen->GetPixel(30, 30) & 0xFFFFFF, 0u);  // not covered: not presented
  EXPECT_EQ(os->GetBackBuffer()->GetPixel(30, 30) & 0xFFFFFF, 0x808080u);
  // Nothing changed: the region is not handed again.
  terminal->ProcessMessages();
  EXPECT_EQ(handed.size(), 1u);
  delete terminal;
}

// More separate windows than the covered region holds: it falls back to a box around them all
// rather than leaving windows out.
TEST(DesktopRegion, CrowdedCoveredRegionStillCoversEveryWindow) {
  CDesktopMsgHeap queue(64, 4);
  auto* terminal = new CMemTerminal(&queue, kW, kH, X8R8G8B8);
  auto* os = static_cast<CMemOSWindow*>(terminal->CreateOSWindow());
  auto* d = new OverlayDesktop(os);
  std::vector<Probe*> windows;
  for (int i = 0; i < 60; ++i)
    windows.push_back(new Probe(d, R(4 * (i % 15) + 1, 4 * (i / 15) + 1, 4 * (i % 15) + 2, 4 * (i / 15) + 2), 0x33));
  terminal->ProcessMessages();
  for (Probe* w : windows) {
    const Point p{w->Bounds().left, w->Bounds().top};
    EXPECT_TRUE(RectsContain(p, os->GetCoveredRegion(), os->GetCoveredCount()));
    EXPECT_EQ(os->GetScreen()->GetPixel(p.x, p.y) & 0xFFFFFF, 0x33u);
  }
  delete terminal;
}

// The desktop leaves when told that its OS window goes, and the OS window no longer targets it.
TEST(DesktopOSWindow, DesktopDeletedByTheGoingMessageIsNoLongerTargeted) {
  std::vector<Event> log;
  MemDesktop world(kW, kH);
  auto* w = new Probe(world.desktop, R(0, 0, 9, 9), 1, &log, "w");
  w->PostMessage(world.desktop, kMsgOSWindowDestroyed, 0, 0, 0);
  world.Pass();
  EXPECT_EQ(log.back(), (Event{"w", 0xDEAD, 0, 0}));
  EXPECT_EQ(world.os->GetTarget(), nullptr);
  EXPECT_EQ(world.os->GetTargetKind(), kTargetCancelled);
  world.os->FeedMouse(kMsgLeftDown, 1, 1);
  world.Pass();
}

TEST(DesktopOSWindow, PaletteResizeAndDestructionMessages) {
  std::vector<Event> log;
  MemDesktop world(kW, kH);
  CDesktop* d = world.desktop;
  auto* aware = new Probe(d, R(0, 0, 9, 9), 1, &log, "aware", kStyleVisible | kStyleColorAware);
  EXPECT_TRUE(aware->HasStyle(kStyleColorUpdate));
  aware->ModifyStyle(0, kStyleColorUpdate, false);
  world.Pass();
  ASSERT_EQ(d->GetDirtyCount(), 0);

  world.os->SendInput(kMsgPaletteChanged, 0, 0, nullptr);
  EXPECT_TRUE(aware->HasStyle(kStyleColorUpdate));
  ASSERT_EQ(d->GetDirtyCount(), 1);
  EXPECT_EQ(d->GetDirtyRects()[0], R(0, 0, kW - 1, kH - 1));
  world.Pass();

  // A new surface size: the desktop follows, children are told, everything is repainted.
  const s32 frames = d->GetFrameCounter();
  EXPECT_EQ(world.os->SetRect(R(100, 100, 100 + 79, 100 + 59), 1), nullptr);
  EXPECT_EQ(d->Bounds(), R(0, 0, 79, 59));
  ASSERT_EQ(aware->messages.size(), 1u);
  EXPECT_EQ(aware->messages[0].code, kMsgOSWindowResized);
  EXPECT_EQ(d->GetFrameCounter(), frames + 1);
  EXPECT_EQ(world.os->GetBackBuffer()->GetWidth(), 80);
  EXPECT_EQ(world.os->GetBackBuffer()->GetHeight(), 60);

  // Posted messages of the tree die with the OS window, which takes the desktop with it.
  aware->PostMessage(aware, 0x4444, 0, 0, 1000);
  const CWindow* awareId = aware;
  ASSERT_NE(world.queue.FindMessage(awareId, 0x4444, nullptr, nullptr), nullptr);
  EXPECT_TRUE(world.terminal->DestroyOSWindow(world.os));
  EXPECT_FALSE(world.terminal->DestroyOSWindow(world.os));
  EXPECT_EQ(log.back(), (Event{"aware", 0xDEAD, 0, 0}));
  EXPECT_EQ(world.queue.FindMessage(awareId, 0x4444, nullptr, nullptr), nullptr);
  world.terminal->SetTime(5000);
  world.Pass();
}

}  // namespace
