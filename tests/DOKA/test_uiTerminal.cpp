/*
 * Exercises a terminal and its OS window in memory, without a real display. The fixture's tests
 * share one queue, terminal and window; a filter on the queue records message codes in a global
 * list, so tests can check what was announced and in which order. Drawing goes from the back
 * buffer through Present to a screen bitmap whose pixels are then counted. Some tests put a
 * desktop on the window, which makes it the target of the window's messages. The display mode
 * tests use small CTerminal subclasses instead, with no queue.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DOKA/uiMemDC.h"
#include "DOKA/uiTerminal.h"
#include "MemDesktop.h"

namespace {

using namespace DOKA;
using namespace DokaTest;

// Codes the filters saw, and their source kinds.
std::vector<std::pair<u32, s16>> g_Seen;
// Returning 1 lets a message travel on: the probe in the ProcessMessages test still receives what
// was recorded here.
int SeeAll(CMessage* m, MessageResult*) {
  g_Seen.push_back({m->code, m->sourceKind});
  return 1;
}

class Terminal : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so the filter sees nothing that creating the terminal
  // and window may send. Clearing the global list drops what the previous test left in it.
  void SetUp() override {
    g_Seen.clear();
    queue.AddFilter(SeeAll, 0);
  }
  // Declaration order matters: the terminal takes the queue's address and the window comes from
  // the terminal. TearDown deletes the terminal while the queue member is still alive.
  CDesktopMsgHeap queue{64, 4};
  CMemTerminal* terminal = new CMemTerminal(&queue, 32, 24, X8R8G8B8);
  CMemOSWindow* os = static_cast<CMemOSWindow*>(terminal->CreateOSWindow());
  void TearDown() override { delete terminal; }

  // Paints the back buffer with 0x00AA00 and the screen with 0, then presents the rectangles.
  void PresentAll(const std::vector<Rect>& rects) {
    // Writes to the screen bitmap directly, not through Present, so a pixel that Present leaves
    // out stays 0.
    CMemoryDC screen(os->GetScreen());
    screen.FillRect(Rect32{0, 0, 31, 23}, 0);
    CDC* dc = os->GetDC(true);
    // A failed ASSERT leaves only this helper; the calling test goes on and counts pixels.
    ASSERT_NE(dc, nullptr);
    dc->FillRect(Rect32{0, 0, 31, 23}, 0x00AA00);
    os->Present(dc, rects.data(), s16(rects.size()));
  }
  int CopiedPixels() {
    int n = 0;
    // The mask drops the top byte, which carries no colour in X8R8G8B8.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) n += (os->GetScreen()->GetPixel(x, y) & 0xFFFFFF) == 0x00AA00;
    return n;
  }
};

TEST_F(Terminal, OSWindowMessagesBeforeADesktopReachTheFiltersOnly) {
  ASSERT_NE(os, nullptr);
  EXPECT_EQ(os->GetTargetKind(), kTargetNone);
  terminal->SetTime(33);
  CMessage made;
  // With a message to fill in, SendInput delivers nothing and returns the terminal's time, here
  // 33. The same input with a null pointer below does go through the queue's filters.
  EXPECT_EQ(os->SendInput(0x111, 7, 8, &made), 33);
  EXPECT_TRUE(g_Seen.empty());  // only written out
  EXPECT_EQ(made.sourceKind, kSourceOSWindow);
  EXPECT_EQ(made.source, static_cast<void*>(os));
  EXPECT_EQ(made.postTime, 33u);
  EXPECT_EQ(made.dueTime, 33u);
  EXPECT_EQ(made.sequence + 1, NextTerminalMessageSequence());
  os->SendInput(0x111, 7, 8, nullptr);
  EXPECT_EQ(g_Seen, (std::vector<std::pair<u32, s16>>{{0x111, kSourceOSWindow}}));
  // The terminal's own messages: no target either.
  terminal->SendMessage(0x42, 0, 0, nullptr);
  EXPECT_EQ(g_Seen.back(), (std::pair<u32, s16>{0x42, kSourceTerminal}));
}

TEST_F(Terminal, SurfaceChangesAnnounceThemselvesOnlyWhenTheyChange) {
  CDesktop* desktop = new CDesktop(os);
  EXPECT_EQ(os->GetTargetKind(), kTargetWindow);
  g_Seen.clear();
  Rect r;
  os->GetRect(r, false);
  // The client area already has this size and place, so no rect-changed message may appear.
  EXPECT_EQ(os->SetRect(R(0, 0, 31, 23), 1), nullptr);
  for (const auto& seen : g_Seen) EXPECT_NE(seen.first, kMsgOSWindowRectChanged);
  // Edges are inclusive: 44 - 5 + 1 = 40 wide and 34 - 5 + 1 = 30 high. Desktop and back buffer
  // follow the new size, and the origin (5, 5) is what the point conversions at the end subtract
  // and add.
  EXPECT_EQ(os->SetRect(R(5, 5, 44, 34), 1), nullptr);
  EXPECT_EQ(g_Seen.front(), (std::pair<u32, s16>{kMsgOSWindowRectChanged, kSourceOSWindow}));
  EXPECT_EQ(desktop->Bounds(), R(0, 0, 39, 29));
  EXPECT_EQ(os->GetBackBuffer()->GetWidth(), 40);
  os->GetRect(r, true);
  EXPECT_EQ(r, R(0, 0, 39, 29));
  os->GetRect(r, false);
  EXPECT_EQ(r, R(0, 0, 31, 23));  // the outer rectangle is separate
  EXPECT_EQ(os->GetMaxSize().x, 32000);
  EXPECT_EQ(os->SetRect(R(0, 0, 1, 1), 2), BADPARAMS);
  Point p{10, 10};
  EXPECT_EQ(os->ScreenToClient(p).x, 5);
  EXPECT_EQ(os->ClientToScreen(p).y, 15);
}

TEST_F(Terminal, CoveredRegionDecidesWhatPresentCopies) {
  // Worked counts: R(2,2,5,5) has 4 x 4 = 16 pixels; R(4,4,9,5) has 12, of which 4 overlap, so it
  // adds 8. In the last case the surface keeps 2 x 2 pixels of the first rectangle and 2 x 4 of
  // the second.
  struct Case {
    std::vector<Rect> region;
    bool setRegion;
    int copied;  // of a full-surface present
  } cases[] = {
      {{}, false, 32 * 24},                                  // no region: everything
      {{R(0, 0, 31, 23)}, true, 32 * 24},                    // the whole surface: no region
      {{}, true, 0},                                         // count 0: nothing is covered
      {{R(1, 1, 0, 0), R(40, 40, 50, 50)}, true, 0},         // nothing on the surface either
      {{R(2, 2, 5, 5), R(4, 4, 9, 5)}, true, 16 + 8},        // the union only
      {{R(-5, -5, 1, 1), R(30, 20, 40, 40)}, true, 4 + 8},  // cut to the surface
  };
  // All cases share one window and a region lasts until the next is set, so the case without a
  // region has to come first.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.copied));
    if (c.setRegion) {
      ASSERT_EQ(os->SetOpaqueRegion(c.region.data(), s16(c.region.size())), nullptr);
    }
    PresentAll({R(0, 0, 31, 23)});
    EXPECT_EQ(CopiedPixels(), c.copied);
  }
}

// With a region of many rectangles and many dirty rectangles, every piece is copied.
TEST_F(Terminal, PresentCopiesEveryPieceOfManyRectangles) {
  std::vector<Rect> stripes;
  for (int x = 0; x < 32; x += 2) stripes.push_back(R(x, 0, x, 23));  // 16 columns
  ASSERT_EQ(os->SetOpaqueRegion(stripes.data(), s16(stripes.size())), nullptr);
  std::vector<Rect> rows;
  // Each row crosses every stripe in a single pixel, and the odd columns must stay 0.
  for (int y = 0; y < 24; ++y) rows.push_back(R(0, y, 31, y));  // 24 x 16 = 384 pieces
  PresentAll(rows);
  EXPECT_EQ(CopiedPixels(), 16 * 24);
}

TEST_F(Terminal, PresentIgnoresContextsOfOtherBitmapsAndTimesTheFrame) {
  CBitmap other;
  ASSERT_EQ(other.Create(4, 4, X8R8G8B8, nullptr, 1, 0), nullptr);
  os->Present(new CMemoryDC(&other), nullptr, 0);
  os->Present(nullptr, nullptr, 0);
  // Presenting time runs from GetDC to Present: 130 - 100 = 30.
  terminal->SetTime(100);
  CDC* dc = os->GetDC(true);
  terminal->SetTime(130);
  const Rect r = R(0, 0, 3, 3);
  os->Present(dc, &r, 1);
  EXPECT_EQ(os->GetPresentingTime(), 30u);
}

TEST_F(Terminal, DepthCreatesAndDropsTheBackBuffer) {
  CDesktop* desktop = new CDesktop(os);
  EXPECT_EQ(os->SetDepth(0), nullptr);
  EXPECT_EQ(os->GetBackBuffer(), nullptr);
  EXPECT_EQ(os->GetDC(true), nullptr);
  // Gives Redraw something to do; the frame still counts although there is no back buffer.
  desktop->AddDirtyRect(desktop->Bounds(), nullptr, false);
  const s32 frames = desktop->GetFrameCounter();
  desktop->Redraw();  // nothing to paint into
  EXPECT_EQ(desktop->GetFrameCounter(), frames + 1);

  // The display's format; then 8 bits with a palette of its own.
  EXPECT_EQ(os->SetDepth(-1), nullptr);
  ASSERT_NE(os->GetBackBuffer(), nullptr);
  EXPECT_EQ(os->GetBackBuffer()->GetFormat(), X8R8G8B8);
  EXPECT_EQ(os->GetBackBuffer()->GetPalette(), nullptr);
  EXPECT_EQ(os->SetDepth(Indexed8), nullptr);
  CPalette* palette = os->GetBackBuffer()->GetPalette();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->GetCount(), 256u);
  // A refused depth does not keep the previous buffer: the 8-bit one is gone afterwards.
  EXPECT_EQ(os->SetDepth(7), BMPBADTYPE);
  EXPECT_EQ(os->GetBackBuffer(), nullptr);
}

TEST_F(Terminal, PaletteEntriesAreRangeCheckedAndCut) {
  new CDesktop(os);
  ASSERT_EQ(os->SetDepth(Indexed8), nullptr);
  CPalette source;
  ASSERT_EQ(source.SetCount(4), nullptr);
  for (u32 i = 0; i < 4; ++i) {
    const Color c{u8(i), u8(10 * i), 200, 255};
    source.SetEntry(i, &c);
  }
  // The arguments after the source are first target entry, first source entry and count. Target
  // 256 lies just past the 256 entries, and source 4 just past the 4.
  EXPECT_EQ(os->SetPaletteEntries(&source, 256, 0, 1), BADPARAMS);
  EXPECT_EQ(os->SetPaletteEntries(&source, 0, 4, 1), BADPARAMS);
  g_Seen.clear();
  // Three source entries remain from 1 on, but only two target entries from 254 on. So 254 takes
  // entry 1 and 255 takes entry 2, whose green is 10 * 2 = 20; 253 stays untouched.
  EXPECT_EQ(os->SetPaletteEntries(&source, 254, 1, 100), nullptr);  // cut to 2 entries
  Color c;
  os->GetBackBuffer()->GetPalette()->GetEntry(255, c);
  EXPECT_EQ(c.green, 20);
  os->GetBackBuffer()->GetPalette()->GetEntry(253, c);
  EXPECT_EQ(c.red, 0);
  EXPECT_EQ(g_Seen.front().first, kMsgPaletteChanged);
  // Replaces the palette as a whole, so the count drops from 256 to 4.
  EXPECT_EQ(os->SetPalette(&source), nullptr);
  EXPECT_EQ(os->GetBackBuffer()->GetPalette()->GetCount(), 4u);
}

TEST_F(Terminal, ProcessMessagesPollsThenDeliversAtMostAHundredDueMessages) {
  CDesktop* desktop = new CDesktop(os);
  auto* w = new Probe(desktop, R(0, 0, 5, 5), 1);
  for (int i = 0; i < 150; ++i) w->PostMessage(w, 0x3000, MessageParam(i), 0, 0);
  os->FeedKey(kMsgKeyDown, 0x20, ' ');
  g_Seen.clear();
  terminal->ProcessMessages();
  // One key, one tick and the 100 posted messages allowed in a pass; the other 50 wait for the
  // next call.
  ASSERT_GE(g_Seen.size(), 102u);
  EXPECT_EQ(g_Seen[0].first, kMsgKeyDown);  // the feed first, then the tick
  EXPECT_EQ(g_Seen[1].first, kMsgTick);
  EXPECT_EQ(w->messages.size(), 100u);
  terminal->ProcessMessages();
  EXPECT_EQ(w->messages.size(), 150u);
  Point at;
  // No mouse input has been fed yet, so no window is under the cursor. The move fed next is polled
  // by ProcessMessages before the position is checked.
  EXPECT_EQ(terminal->GetOSWindowAtCursor(at), nullptr);
  os->FeedMouse(kMsgMouseMove, 3, 4);
  terminal->ProcessMessages();
  EXPECT_TRUE(os->IsCursorOver(at));
  EXPECT_EQ(at.x, 3);
  EXPECT_EQ(at.y, 4);
}

// A terminal with a list of modes, for the mode search.
class ModeTerminal : public CTerminal {
 public:
  struct Mode {
    s32 width, height;
    s16 format;
  };
  explicit ModeTerminal(std::vector<Mode> modes) : CTerminal(nullptr), m_Modes(std::move(modes)) {}
  // Mode numbers start at 1, and 0 both starts and ends the walk: with five modes 0 gives 1 and 5
  // gives 0. An empty list ends at once.
  s32 NextDisplayMode(s32 mode) override { return mode < s32(m_Modes.size()) ? mode + 1 : 0; }
  bool GetDisplayModeInfo(s32 mode, s32& w, s32& h, s16& f) override {
    if (mode < 1 || mode > s32(m_Modes.size())) return false;
    w = m_Modes[mode - 1].width;
    h = m_Modes[mode - 1].height;
    f = m_Modes[mode - 1].format;
    return true;
  }
  std::vector<Mode> m_Modes;
};

// Modes that repeat forever.
class LoopingTerminal : public CTerminal {
 public:
  LoopingTerminal() : CTerminal(nullptr) {}
  // Never returns 0, so a search has to end by itself instead of waiting for the end of the list.
  s32 NextDisplayMode(s32) override { return 1; }
  bool GetDisplayModeInfo(s32, s32& w, s32& h, s16& f) override {
    w = 800;
    h = 600;
    f = 5;
    return true;
  }
};

TEST(DisplayModes, FindDisplayModeTakesTheSmallestThatFits) {
  ModeTerminal t({{1024, 768, 5}, {800, 600, 5}, {640, 480, 5}, {800, 600, 6}, {1600, 1200, 5}});
  // Modes 1, 2 and 5 are large enough in format 5, and 800 x 600 is the smallest of them. Mode 4
  // has the same size but format 6.
  EXPECT_EQ(FindDisplayMode(&t, 700, 500, 5), 2);
  EXPECT_EQ(FindDisplayMode(&t, 640, 480, 5), 3);
  EXPECT_EQ(FindDisplayMode(&t, 800, 600, 6), 4);
  // Both sides must fit: no mode is 2000 wide, however small the height. 0xFFFF means nothing was
  // found, also for a null terminal.
  EXPECT_EQ(FindDisplayMode(&t, 2000, 100, 5), 0xFFFF);
  EXPECT_EQ(FindDisplayMode(nullptr, 1, 1, 5), 0xFFFF);
  LoopingTerminal looping;
  EXPECT_EQ(FindDisplayMode(&looping, 640, 480, 5), 1);
}

TEST(DisplayModes, AbstractTerminalHasNoWindowsOrModes) {
  ModeTerminal t({});
  EXPECT_EQ(t.CreateOSWindow(), nullptr);
  EXPECT_EQ(t.GetTime(), 0u);
  EXPECT_EQ(t.ProcessMessages(), 1);
  EXPECT_FALSE(t.DestroyOSWindow(nullptr));
  // Without a queue there is nowhere to send the message, and the result is 0.
  EXPECT_EQ(t.SendMessage(1, 0, 0, nullptr), 0);
}

}  // namespace
