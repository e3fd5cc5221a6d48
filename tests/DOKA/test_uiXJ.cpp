// The interface over the renderer on the null graphics device: presenting uploads the dirty
// rectangles into the UI texture, main-window input becomes interface messages and passes on to
// the game when the interface does not use it, the wheel bubbles from the window under the
// pointer, and the clipboard keys work on the focused text field.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DOKA/uiPageFont.h"
#include "DOKA/uiTextW.h"
#include "DOKA/uiXJDesktop.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crClipboard.h"
#include "KOB/crTerminal.h"
#include "MemDesktop.h"
#include "TextWField.h"
#include "XJ/reRenderDevice.h"
#include "platform/plGfx.h"
#include "platform/plWindow.h"

namespace {

using namespace DOKA;
using DokaTest::Event;
using DokaTest::Probe;
using DokaTest::FixedFont;
using DokaTest::R;
using Platform::Gfx::NullDevice;
namespace Term = KOB::Terminal;

constexpr int kW = 64, kH = 48;
// Windows virtual-key codes. Alt is written as 0x12 where it is needed; Insert (0x2D) and Delete
// (0x2E) appear in the clipboard tests.
constexpr int kVkShift = 0x10, kVkControl = 0x11;

// Queue, terminal with the render device on the null back end, OS window with its 32-bit back
// buffer, desktop; the OS window listens to the main window's events.
struct Bridge {
  XJ::RenderDevice device;
  // Not owned: the render device holds the object. It stays null until the factory runs, so
  // Uploads and Texel may be used only on a bridge that was built with a device.
  NullDevice* null = nullptr;
  CDesktopMsgHeap queue{1024, 10};
  XJTerminal* terminal = nullptr;
  XJOSWindow* os = nullptr;
  XJDesktop* desktop = nullptr;

  // The order of steps matters. The factory must be in place before Init asks for a device, the
  // terminal needs the device and queue, and the OS window comes from the terminal. The desktop is
  // built on the OS window, which is registered as a listener last, so the SetSize call above it
  // does not reach this bridge.
  explicit Bridge(bool withDevice = true) {
    XJ::RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string&) {
      auto d = std::make_unique<NullDevice>(w, h);
      // The raw pointer is taken before ownership moves to the caller, because d is empty after
      // the move.
      null = d.get();
      return std::unique_ptr<Platform::Gfx::IDevice>(std::move(d));
    });
    if (withDevice) {
      EXPECT_TRUE(device.Init(kW, kH, 0, 0));
    }
    Term::SetSize(kW, kH, false);
    terminal = new XJTerminal(&queue, &device);
    os = static_cast<XJOSWindow*>(terminal->CreateOSWindow());
    EXPECT_EQ(os->SetDepth(A8R8G8B8), nullptr);
    desktop = new XJDesktop(os);
    Term::AddTarget(os);
  }
  // Key states belong to the Term functions and not to the bridge, so a key left down here would
  // show up as a modifier in a later test.
  ~Bridge() {
    // Keys held by a test are let go so the next one starts without modifiers.
    for (int vk : {kVkShift, kVkControl, 0x12}) KeyEvent(Platform::WindowEvent::kKeyUp, vk);
    // Members are destroyed only after this body ends, so the queue and the render device are
    // still alive while the terminal that was given them goes away.
    delete terminal;
    // The installed lambda captured this bridge's address. Left in place, the next device creation
    // would write through a dead object.
    XJ::RenderDevice::SetDeviceFactory(nullptr);
  }
  // A copy would delete the same terminal a second time, and the factory would still write its
  // device pointer into the first bridge.
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // One main-loop pass of the interface.
  void Pass() { terminal->ProcessMessages(); }
  // A key as the main window's translation hands it out (key states first, then listeners).
  static void KeyEvent(Platform::WindowEvent::Type type, int vk, char16_t ch = 0) {
    Platform::WindowEvent e;
    e.type = type;
    e.vk = vk;
    e.ch = ch;
    Term::WindowProc(e);
  }
  // Calls the listener directly so that a test can see its answer: 0 when the interface used the
  // input, 1 when it goes on to the game.
  int Mouse(int kind, int x, int y, int delta = 0) {
    return os->OnMouse(Term::MouseEvent{kind, x, y, delta});
  }
  // Bypasses WindowProc, so the key states stay as they are. Tests that depend on held modifiers
  // must go through KeyEvent instead.
  int Key(int kind, int vk, int ch = 0) { return os->OnKey(Term::KeyEvent{kind, vk, u16(ch)}); }
  // Picks the uploads out of the null device's log in the order they happened. rfind with position
  // 0 can match only at the start of a line, so it works as a prefix test.
  std::vector<std::string> Uploads() const {
    std::vector<std::string> out;
    for (const std::string& line : null->GetLog())
      if (line.rfind("UpdateTexture", 0) == 0) out.push_back(line);
    return out;
  }
  // The UI texture's pixel as 0xAARRGGBB.
  u32 Texel(int x, int y) const {
    // The copy has four bytes per pixel, blue first, row after row without gaps: pixel (10, 8) of
    // a 64 wide texture starts at byte (8 * 64 + 10) * 4 = 2088. The coordinates must lie inside
    // the texture. The value returned when reading fails has a nonzero alpha, so it cannot pass
    // for a transparent pixel.
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    if (!null->ReadTexture(terminal->GetTexture(), 0, 0, bgra, w, h)) return 0xDEADBEEF;
    const std::uint8_t* p = &bgra[std::size_t(y * w + x) * 4];
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
  }
};

// Builds the log line expected for one upload. The last two numbers are width and height, not the
// right and bottom edges, so the inclusive rectangle 12,20 to 31,20 is written as 12 20 20 1.
std::string Upload(int texture, int x, int y, int w, int h) {
  return "UpdateTexture " + std::to_string(texture) + " " + std::to_string(x) + " " + std::to_string(y) +
         " " + std::to_string(w) + " " + std::to_string(h);
}

TEST(XJBridge, TextureIsScreenSizedAndTransparentUntilPainted) {
  Bridge b;
  ASSERT_NE(b.terminal->GetTexture(), 0);
  EXPECT_EQ(b.terminal->GetTextureWidth(), kW);
  EXPECT_EQ(b.terminal->GetTextureHeight(), kH);
  Rect surface;
  b.os->GetRect(surface, true);
  // Rectangles include their right and bottom edges, so a surface 64 pixels wide ends at 63.
  EXPECT_EQ(surface, R(0, 0, kW - 1, kH - 1));
  b.Pass();
  // The bare desktop is painted transparent.
  EXPECT_EQ(b.Texel(0, 0) >> 24, 0u);
  EXPECT_EQ(b.Texel(kW - 1, kH - 1) >> 24, 0u);
}

TEST(XJBridge, PresentingUploadsOnlyTheDirtyRectangles) {
  Bridge b;
  // The colour is given with alpha 0, yet the texel read below has alpha FF: window painting makes
  // its pixels opaque. The panel ends at x = 39, so x = 40 is the first bare desktop pixel beside
  // it.
  Probe* panel = new Probe(b.desktop, R(10, 8, 39, 27), 0x00FF0000);
  b.Pass();
  EXPECT_EQ(b.Texel(10, 8), 0xFFFF0000u);
  EXPECT_EQ(b.Texel(40, 8) >> 24, 0u);
  b.null->ClearLog();
  // Nothing changed: nothing is uploaded.
  b.Pass();
  EXPECT_TRUE(b.Uploads().empty());
  // One line of a control changes: that line alone goes up.
  const Rect line = R(12, 20, 31, 20);
  // Changing the colour does not repaint by itself. Only the invalidated line takes the new
  // colour, which is why the pixel one row above it is still red afterwards.
  panel->m_Pixel = 0x0000FF00;
  panel->Invalidate(&line, true);
  b.Pass();
  const int t = b.terminal->GetTexture();
  EXPECT_EQ(b.Uploads(), std::vector<std::string>{Upload(t, 12, 20, 20, 1)});
  EXPECT_EQ(b.Texel(12, 20), 0xFF00FF00u);
  EXPECT_EQ(b.Texel(12, 19), 0xFFFF0000u);
  // Two far-apart areas go up as two rectangles.
  b.null->ClearLog();
  // Opposite corners of the panel, because dirty areas that lie close together may be merged into
  // one rectangle.
  const Rect a = R(10, 8, 11, 9), c = R(38, 26, 39, 27);
  panel->Invalidate(&a, true);
  panel->Invalidate(&c, true);
  b.Pass();
  const std::vector<std::string> expected = {Upload(t, 10, 8, 2, 2), Upload(t, 38, 26, 2, 2)};
  std::vector<std::string> got = b.Uploads();
  // The order of the two uploads is not part of the rule. The expected list is already in string
  // order, since "10 ..." sorts before "38 ...".
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

// The texture is drawn over the scene: where a window closes it must turn transparent again, or
// the window would stay on screen.
TEST(XJBridge, ClosedWindowTurnsTransparentInTheTexture) {
  Bridge b;
  Probe* dialog = new Probe(b.desktop, R(4, 4, 23, 19), 0x000000FF);
  b.Pass();
  ASSERT_EQ(b.Texel(10, 10), 0xFF0000FFu);
  // Closing takes it off the desktop with a redraw of its area.
  b.desktop->RemoveChild(dialog, true);
  // RemoveChild only unlinks the window. The object still exists and has to be deleted by the
  // test.
  delete dialog;
  b.Pass();
  EXPECT_EQ(b.Texel(10, 10) >> 24, 0u);
  EXPECT_EQ(b.Texel(4, 4) >> 24, 0u);
}

TEST(XJBridge, WithoutGraphicsDeviceTheInterfaceRunsWithoutTexture) {
  // Declared before the bridge so that it is destroyed after it: probes log their own destruction
  // into this vector.
  std::vector<Event> log;
  Bridge b(false);
  EXPECT_EQ(b.terminal->GetTexture(), 0);
  EXPECT_EQ(b.os->GetDC(false), nullptr);
  new Probe(b.desktop, R(0, 0, 9, 9), 0x00FF0000, &log, "panel");
  b.Pass();
  // Input handling does not depend on the texture: the point lies on the panel, so the click
  // counts as used.
  EXPECT_EQ(b.Mouse(Term::MOUSE_LDOWN, 2, 2), 0);
  // Must simply return when there is neither a texture nor a device to draw with.
  b.terminal->DrawTexture();
  EXPECT_FALSE(log.empty());
}

TEST(XJBridge, BitmapCopyTakesOnlyAlphaBitmapsAndClipsToTheTexture) {
  Bridge b;
  const int t = b.terminal->GetTexture();
  CBitmap plain, alpha, upward;
  ASSERT_EQ(plain.Create(8, 8, X8R8G8B8, nullptr, 1, 0), nullptr);
  ASSERT_EQ(alpha.Create(8, 8, A8R8G8B8, nullptr, 1, 0), nullptr);
  // The -1 makes this bitmap keep its rows bottom first. SetPixel still counts y from the top, so
  // both alpha bitmaps are filled by the same loop.
  ASSERT_EQ(upward.Create(8, 8, A8R8G8B8, nullptr, -1, 0), nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Each pixel carries its own position, y in the second lowest byte and x in the lowest, so a
      // texel read back tells which source pixel landed there.
      alpha.SetPixel(x, y, u32(0x80000000u | y << 8 | x));
      upward.SetPixel(x, y, u32(0x40000000u | y << 8 | x));
    }
  struct Case {
    const char* name;
    CBitmap* bitmap;
    // Destination corner, size, then source corner. With destination 10,10, size 8x8 and source
    // -2,-3, the copy starts 2 and 3 pixels later, at 12,13, and 6x5 remain. With source 5,6 in
    // the 8x8 bitmap only 3x2 pixels are left, however large the requested size is.
    s32 x, y, w, h, sx, sy;
    std::vector<std::string> uploads;
  };
  const Case cases[] = {
      {"other formats are ignored", &plain, 0, 0, 8, 8, 0, 0, {}},
      {"inside", &alpha, 2, 3, 4, 2, 1, 1, {Upload(t, 2, 3, 4, 2)}},
      {"negative source moves the destination", &alpha, 10, 10, 8, 8, -2, -3, {Upload(t, 12, 13, 6, 5)}},
      {"size cut to the bitmap", &alpha, 0, 0, 100, 100, 5, 6, {Upload(t, 0, 0, 3, 2)}},
      {"clipped at the surface's corner", &alpha, kW - 3, kH - 2, 8, 8, 0, 0, {Upload(t, kW - 3, kH - 2, 3, 2)}},
      {"clipped before the surface", &alpha, -6, -7, 8, 8, 0, 0, {Upload(t, 0, 0, 2, 1)}},
      {"wholly outside", &alpha, kW, 0, 8, 8, 0, 0, {}},
      {"rows bottom first", &upward, 30, 30, 2, 3, 4, 2, {Upload(t, 30, 30, 2, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.null->ClearLog();
    // The caller owns the device context, and each case takes a fresh one.
    std::unique_ptr<CDC> dc(b.os->GetDC(false));
    ASSERT_TRUE(dc);
    dc->Blit(c.bitmap, c.x, c.y, c.w, c.h, c.sx, c.sy, kNoKey, nullptr);
    // The upload is in the log right after Blit. This path needs no message pass, unlike the
    // painting of windows.
    EXPECT_EQ(b.Uploads(), c.uploads);
  }
  // What went up is the bitmap's pixels with their alpha, the right way up.
  EXPECT_EQ(b.Texel(2, 3), 0x80000101u);
  // The source corner was 4,2, so the first texel holds y = 2 and x = 4. The texel below checks
  // the opposite corner, source 5,4; with the rows upside down both would differ.
  EXPECT_EQ(b.Texel(30, 30), 0x40000204u);
  EXPECT_EQ(b.Texel(31, 32), 0x40000405u);
}

TEST(XJBridge, DrawTextureBlendsOverTheFrameAndRestoresTheDevice) {
  Bridge b;
  // Both states start as the opposite of what drawing needs, so the checks at the end fail if
  // DrawTexture does not put them back.
  b.null->SetState(Platform::Gfx::ST_BLEND, 0);
  b.null->SetState(Platform::Gfx::ST_ZENABLE, 1);
  b.null->ClearLog();
  b.terminal->DrawTexture();
  ASSERT_EQ(b.null->GetDraws().size(), 1u);
  const NullDevice::DrawRecord& d = b.null->GetDraws()[0];
  EXPECT_EQ(d.texture, b.terminal->GetTexture());
  EXPECT_EQ(d.primCount, 2u);
  // The record keeps the states as they were at the moment of the draw, while GetState further
  // down reads what is left afterwards.
  EXPECT_EQ(d.states.values[Platform::Gfx::ST_BLEND], 1u);
  EXPECT_EQ(d.states.values[Platform::Gfx::ST_SRCBLEND], u32(Platform::Gfx::BL_SRCALPHA));
  EXPECT_EQ(d.states.values[Platform::Gfx::ST_DSTBLEND], u32(Platform::Gfx::BL_INVSRCALPHA));
  EXPECT_EQ(d.states.values[Platform::Gfx::ST_ZENABLE], 0u);
  EXPECT_EQ(b.null->GetState(Platform::Gfx::ST_BLEND), 0u);
  EXPECT_EQ(b.null->GetState(Platform::Gfx::ST_ZENABLE), 1u);
  EXPECT_EQ(b.null->GetTexture(), 0);
}

TEST(XJBridge, ResizeMakesTheTextureAnewExceptDuringAModeChange) {
  Bridge b;
  // The OS window is a listener, so the texture and the desktop follow the new size at once,
  // without a message pass.
  Term::SetSize(40, 30, false);
  EXPECT_EQ(b.terminal->GetTextureWidth(), 40);
  EXPECT_EQ(b.terminal->GetTextureHeight(), 30);
  EXPECT_EQ(b.desktop->Bounds(), R(0, 0, 39, 29));
  const int texture = b.terminal->GetTexture();
  // Between these two calls a new size still reaches the surface but must leave the texture alone.
  // The two then differ: the surface is 50x20 and the texture 40x30.
  b.device.BeginModeChange();
  Term::SetSize(50, 20, false);
  b.device.EndModeChange();
  EXPECT_EQ(b.terminal->GetTexture(), texture);
  EXPECT_EQ(b.terminal->GetTextureWidth(), 40);
  Rect surface;
  b.os->GetRect(surface, true);
  EXPECT_EQ(surface, R(0, 0, 49, 19));
  // Painting during the change stays inside the old texture.
  new Probe(b.desktop, R(0, 0, 49, 19), 0x00FF0000);
  b.Pass();
  // The window is 50x20 and the texture still 40 wide, so 39,19 is the last corner they share.
  // Columns 40 to 49 have no texel to go to.
  EXPECT_EQ(b.Texel(39, 19), 0xFFFF0000u);
  // The size announced after the change makes the texture anew, and the desktop paints all of it
  // again although its surface keeps its size.
  Term::SetSize(50, 20, false);
  // Only checked for being a valid texture: whether the new one gets a different number is left
  // open.
  EXPECT_NE(b.terminal->GetTexture(), 0);
  EXPECT_EQ(b.terminal->GetTextureWidth(), 50);
  b.Pass();
  // The probe was not invalidated after the size call, so its colour can be here only if the new
  // texture caused a full repaint.
  EXPECT_EQ(b.Texel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(b.Texel(49, 19), 0xFFFF0000u);
  Term::SetSize(kW, kH, false);
}

// The pass-on rule: the listener answers 0 for input the interface used and 1 for input that goes
// on to the game.
TEST(XJBridge, MouseInputPassesOnOnlyWhereNoWindowTakesIt) {
  std::vector<Event> log;
  Bridge b;
  new Probe(b.desktop, R(20, 10, 39, 29), 0x00FF0000, &log, "dialog");
  b.Pass();
  struct Step {
    const char* name;
    int kind, x, y;
    int passedOn;
  };
  // The steps build on each other and must stay in this order. A press on the bare desktop
  // captures the mouse until the release, so the moves and releases in between pass on even over
  // the dialog. Once the capture ends, the same place belongs to the dialog again.
  const Step steps[] = {
      {"move over the bare desktop", Term::MOUSE_MOVE, 5, 5, 1},
      {"click on a dialog straight from the bare desktop", Term::MOUSE_LDOWN, 25, 15, 0},
      {"release on the dialog", Term::MOUSE_LUP, 25, 15, 0},
      {"move over the dialog", Term::MOUSE_MOVE, 26, 15, 0},
      {"right click on the dialog", Term::MOUSE_RDOWN, 26, 15, 0},
      {"click on the bare desktop", Term::MOUSE_LDOWN, 5, 5, 1},
      {"move onto the dialog while the desktop holds the capture", Term::MOUSE_MOVE, 25, 15, 1},
      {"release while the desktop holds the capture", Term::MOUSE_LUP, 25, 15, 1},
      {"move over the dialog after the capture", Term::MOUSE_MOVE, 27, 16, 0},
      {"double click on the bare desktop", Term::MOUSE_LDOUBLE, 1, 1, 1},
      {"release of the double click", Term::MOUSE_LUP, 1, 1, 1},
      {"middle press on the bare desktop", Term::MOUSE_MDOWN, 2, 2, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(b.Mouse(s.kind, s.x, s.y), s.passedOn);
  }
  // The last step is a middle press without a release, so this also shows that such a press leaves
  // no capture behind.
  EXPECT_EQ(b.desktop->GetCapture(), nullptr);
  // The dialog saw its own clicks and none from the capture.
  int dialogClicks = 0;
  for (const Event& e : log) dialogClicks += e.who == "dialog" && e.code == kMsgLeftDown;
  // Exactly one left press, from the second step. A second one would mean that a click on the bare
  // desktop had reached the dialog.
  EXPECT_EQ(dialogClicks, 1);
}

TEST(XJBridge, MouseEventsBecomeMessagesWithTheirPoint) {
  std::vector<Event> log;
  Bridge b;
  new Probe(b.desktop, R(0, 0, kW - 1, kH - 1), 0x00FF0000, &log, "all");
  b.Pass();
  const int kinds[] = {Term::MOUSE_MOVE,  Term::MOUSE_LDOWN, Term::MOUSE_LUP,    Term::MOUSE_LDOUBLE,
                       Term::MOUSE_RDOWN, Term::MOUSE_RUP,   Term::MOUSE_RDOUBLE, Term::MOUSE_MDOWN,
                       Term::MOUSE_MUP,   Term::MOUSE_MDOUBLE};
  // Paired with kinds by index, so both arrays must keep the same order and length.
  const u32 codes[] = {kMsgMouseMove, kMsgLeftDown,  kMsgLeftUp,   kMsgLeftDoubleClick, kMsgRightDown,
                       kMsgRightUp,   kMsgRightDoubleClick, kMsgMiddleDown, kMsgMiddleUp, kMsgMiddleDoubleClick};
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    log.clear();
    b.Mouse(kinds[i], 7, 9);
    ASSERT_FALSE(log.empty()) << i;
    // Only the last entry is compared, because other messages may be logged ahead of the one the
    // event stands for.
    EXPECT_EQ(log.back(), (Event{"all", codes[i], 7, 9})) << i;
  }
  // Kinds outside the list send nothing.
  log.clear();
  // An unknown mouse kind answers 0, unlike an unknown key kind, which is passed on with 1.
  EXPECT_EQ(b.Mouse(11, 7, 9), 0);
  EXPECT_EQ(b.Mouse(-1, 7, 9), 0);
  EXPECT_TRUE(log.empty());
}

// A message that waits long in the queue, filling it.
CMessage Waiting(CWindow* target) {
  CMessage m;
  m.targetKind = kTargetWindow;
  m.target = target;
  m.code = 0x7777;
  // Far beyond the clock of these tests, so the message is never due and keeps its place in the
  // queue.
  m.dueTime = 0x7FFFFFFF;
  return m;
}

TEST(XJBridge, MoveIsDroppedWhileTheQueueIsHalfFullAndClicksAreNot) {
  std::vector<Event> log;
  Bridge b;
  Probe* dialog = new Probe(b.desktop, R(0, 0, 31, 31), 0x00FF0000, &log, "dialog");
  b.Pass();
  const u32 half = b.queue.GetCapacity() / 2;
  // Half of them cancelled: compaction makes room and the move arrives.
  for (u32 i = 0; i < half; ++i) ASSERT_EQ(b.queue.Push(Waiting(dialog)), nullptr);
  // Queue positions start at 1. A cancelled entry keeps its place until the queue is compacted, so
  // the count still reads as half full when the move arrives.
  for (u32 i = 1; i <= b.queue.GetCount(); i += 2) b.queue.CancelAt(i);
  log.clear();
  b.Mouse(Term::MOUSE_MOVE, 3, 4);
  EXPECT_NE(std::find(log.begin(), log.end(), Event{"dialog", kMsgMouseMove, 3, 4}), log.end());
  // The count can have fallen below half only because handling the move compacted the queue.
  EXPECT_LT(b.queue.GetCount() * 2, b.queue.GetCapacity());
  // Live messages filling half the queue: the move is dropped, the click is not.
  while (b.queue.GetCount() < half) ASSERT_EQ(b.queue.Push(Waiting(dialog)), nullptr);
  log.clear();
  // A dropped move still answers 0: it is discarded, not handed on to the game.
  EXPECT_EQ(b.Mouse(Term::MOUSE_MOVE, 5, 6), 0);
  EXPECT_TRUE(log.empty());
  b.Mouse(Term::MOUSE_LDOWN, 5, 6);
  EXPECT_NE(std::find(log.begin(), log.end(), Event{"dialog", kMsgLeftDown, 5, 6}), log.end());
  // One fewer than half: the move is delivered.
  b.queue.Compact();
  log.clear();
  // The compaction before this removed the dead entries, so position 1 is a live message.
  // Cancelling it and compacting again brings the count just under the limit.
  b.queue.CancelAt(1);
  b.queue.Compact();
  ASSERT_LT(b.queue.GetCount() * 2, b.queue.GetCapacity());
  b.Mouse(Term::MOUSE_MOVE, 7, 8);
  EXPECT_NE(std::find(log.begin(), log.end(), Event{"dialog", kMsgMouseMove, 7, 8}), log.end());
}

// A window that takes the wheel clears the pass-on flag, as a scrolling control does.
class WheelUser : public Probe {
 public:
  using Probe::Probe;
  // Set by the test after construction. While false, the window only records the wheel message and
  // the flag stays as it was.
  bool uses = false;
  MessageResult HandleMessage(CMessage* m) override {
    // The message goes on to Probe either way, so a window that uses the wheel also appears in the
    // list of windows reached.
    if (m->code == kMsgWheel && uses) PassInputOn = 0;
    return Probe::HandleMessage(m);
  }
};

TEST(XJBridge, WheelGoesToTheWindowUnderThePointerAndBubblesUp) {
  struct Case {
    const char* name;
    bool outerUses, middleUses, innerUses;
    int x, y;
    int passedOn;
    // The windows that got the message, the one that used it included.
    std::vector<std::string> reached;
  };
  const Case cases[] = {
      {"the inner window uses it", true, true, true, 12, 12, 0, {"inner"}},
      {"bubbles to the first ancestor that uses it", true, true, false, 12, 12, 0, {"inner", "middle"}},
      {"bubbles to the top", true, false, false, 12, 12, 0, {"inner", "middle", "outer"}},
      {"nobody uses it: on to the game", false, false, false, 12, 12, 1, {"inner", "middle", "outer"}},
      {"starts at the deepest window under the pointer", true, true, true, 6, 6, 0, {"middle"}},
      {"over the bare desktop: on to the game", true, true, true, 50, 40, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bridge for each case, because the probes collect their messages and would carry them
    // into the next case.
    Bridge b;
    WheelUser* outer = new WheelUser(b.desktop, R(0, 0, 29, 29), 1, nullptr, "outer");
    WheelUser* middle = new WheelUser(outer, R(4, 4, 25, 25), 2, nullptr, "middle");
    WheelUser* inner = new WheelUser(middle, R(10, 10, 20, 20), 3, nullptr, "inner");
    // Has the focus and would use the wheel, but does not lie under any of the points. If it
    // turned up among the windows reached, the wheel would be following the focus instead of the
    // pointer.
    WheelUser* other = new WheelUser(b.desktop, R(40, 0, 50, 10), 4, nullptr, "focus");
    outer->uses = c.outerUses;
    middle->uses = c.middleUses;
    inner->uses = c.innerUses;
    other->uses = true;
    b.desktop->SetFocus(other);
    b.Pass();
    // Point 12,12 lies in all three nested windows. Point 6,6 is inside middle (4 to 25) but
    // outside inner (10 to 20), so bubbling starts at middle.
    EXPECT_EQ(b.Mouse(Term::MOUSE_WHEEL, c.x, c.y, -240), c.passedOn);
    std::vector<std::string> reached;
    // The list is built in this fixed order and not by arrival, so the check proves which windows
    // were reached, not the sequence between them.
    for (WheelUser* w : {inner, middle, outer, other})
      for (const CMessage& m : w->messages)
        if (m.code == kMsgWheel) {
          reached.push_back(w == inner ? "inner" : w == middle ? "middle" : w == outer ? "outer" : "focus");
          // The wheel's -240 arrives as -2, one step for each 120. The inner cast keeps the low 32
          // bits so that the outer one restores the sign.
          EXPECT_EQ(s32(u32(m.param2)), -2);
          EXPECT_EQ(UnpackPoint(m.param1).x, c.x);
          EXPECT_EQ(UnpackPoint(m.param1).y, c.y);
        }
    EXPECT_EQ(reached, c.reached);
  }
}

// A bridge with a focused multi-line edit field.
struct TextBridge : Bridge {
  FixedFont font;
  // Written with parentheses on purpose: braces around 256 would make a vector holding that single
  // character.
  std::vector<char16_t> buffer = std::vector<char16_t>(256);
  CUITextW* field = nullptr;
  explicit TextBridge(const char* text) {
    const Rect r = R(0, 0, 59, 39);
    field = new CUITextW(desktop, &r, kStyleVisible | kTextEdit | kTextMultiline, 7, 0);
    EXPECT_EQ(field->Init(buffer.data(), s32(buffer.size()), &font, 0), nullptr);
    EXPECT_EQ(field->SetText(text, false), nullptr);
    // Focus comes first and the pass after it, so everything pending from the setup is handled
    // before a test sends its keys.
    desktop->SetFocus(field);
    Pass();
  }
  std::string FieldText() const {
    char out[512];
    EXPECT_EQ(field->GetText(out, sizeof out), nullptr);
    return out;
  }
  // A key pressed and let go with modifier keys held around it.
  void Chord(std::vector<int> modifiers, int vk) {
    // Goes through WindowProc so that the key states hold the modifiers by the time vk reaches the
    // listener. The modifiers are let go last, since they must still count as held while vk is
    // down.
    for (int m : modifiers) KeyEvent(Platform::WindowEvent::kKeyDown, m);
    KeyEvent(Platform::WindowEvent::kKeyDown, vk);
    KeyEvent(Platform::WindowEvent::kKeyUp, vk);
    for (int m : modifiers) KeyEvent(Platform::WindowEvent::kKeyUp, m);
  }
};

TEST(XJBridge, KeysPassOnOnlyWithoutAFocusedWindow) {
  TextBridge b("abc");
  // A focused window takes each of these keys, whatever it then does with them, so the game sees
  // none of them.
  EXPECT_EQ(b.Key(Term::KEY_DOWN, 'Q', 'Q'), 0);
  EXPECT_EQ(b.Key(Term::KEY_CHAR, -1, 'q'), 0);
  EXPECT_EQ(b.Key(Term::KEY_UP, 'Q', 'Q'), 0);
  // Kinds outside the list are passed on untouched.
  EXPECT_EQ(b.Key(6, 'Q', 'Q'), 1);
  b.desktop->SetFocus(nullptr);
  EXPECT_EQ(b.Key(Term::KEY_DOWN, 'Q', 'Q'), 1);
  EXPECT_EQ(b.Key(Term::KEY_UP, 'Q', 'Q'), 1);
}

TEST(XJBridge, KeyEventsCarryKeyCharacterAndModifiers) {
  std::vector<Event> log;
  Bridge b;
  Probe* focus = new Probe(b.desktop, R(0, 0, 9, 9), 1, &log, "focus");
  b.desktop->SetFocus(focus);
  b.Pass();
  focus->messages.clear();
  struct Case {
    int kind, vk, ch;
    u32 code;
  };
  const Case cases[] = {{Term::KEY_DOWN, 'K', 'K', kMsgKeyDown},
                        {Term::KEY_UP, 'K', 'K', kMsgKeyUp},
                        {Term::KEY_CHAR, -1, 0x4E2D, kMsgChar},
                        {Term::KEY_COMPOSITION, -1, 0, kMsgImeChange},
                        {Term::KEY_COMPOSITION_START, -1, 0, kMsgImeStart},
                        {Term::KEY_COMPOSITION_END, -1, 0, kMsgImeEnd}};
  for (const Case& c : cases) {
    log.clear();
    b.Key(c.kind, c.vk, c.ch);
    ASSERT_EQ(log.size(), 1u) << c.code;
    // The key code travels as 16 bits: -1 for events without a key arrives as 65535, while 'K'
    // stays 75. The character 0x4E2D shows that text beyond one byte comes through whole.
    EXPECT_EQ(log[0], (Event{"focus", c.code, s32(u32(c.vk) << 16 >> 16), c.ch})) << c.code;
  }
  // The modifier bits come from the main window's key states: Alt 1, Ctrl 2, Shift 8.
  const std::pair<std::vector<int>, u32> mods[] = {
      {{}, 0}, {{0x12}, kModAlt}, {{kVkControl}, kModCtrl}, {{kVkShift}, kModShift},
      {{kVkControl, kVkShift, 0x12}, kModAlt | kModCtrl | kModShift}};
  for (const auto& [keys, bits] : mods) {
    for (int k : keys) Bridge::KeyEvent(Platform::WindowEvent::kKeyDown, k);
    EXPECT_EQ(XJOSWindow::ReadModifiers(), bits);
    for (int k : keys) Bridge::KeyEvent(Platform::WindowEvent::kKeyUp, k);
  }
  // All keys are up again, so no bits may remain. A key left down by an earlier test would show
  // here too.
  EXPECT_EQ(XJOSWindow::ReadModifiers(), 0u);
}

TEST(XJBridge, ClipboardKeysNeedTheExactModifiers) {
  struct Case {
    std::vector<int> modifiers;
    int vk;
    XJDesktop::ClipboardKey expected;
  };
  // Each shortcut needs exactly its own modifiers, an extra one cancels it. Insert copies with
  // Ctrl and pastes with Shift, while Delete cuts with Shift and does nothing with Ctrl.
  const Case cases[] = {
      {{kVkControl}, 'C', XJDesktop::kClipCopy},
      {{kVkControl}, 0x2D, XJDesktop::kClipCopy},
      {{kVkControl}, 'X', XJDesktop::kClipCut},
      {{kVkControl}, 'V', XJDesktop::kClipPaste},
      {{kVkControl}, 'A', XJDesktop::kClipSelectAll},
      {{kVkShift}, 0x2D, XJDesktop::kClipPaste},
      {{kVkShift}, 0x2E, XJDesktop::kClipCut},
      {{kVkControl, kVkShift}, 'C', XJDesktop::kClipNone},
      {{kVkControl, 0x12}, 'V', XJDesktop::kClipNone},
      {{kVkShift}, 'C', XJDesktop::kClipNone},
      {{}, 'C', XJDesktop::kClipNone},
      {{kVkControl}, 0x2E, XJDesktop::kClipNone},
      {{kVkControl}, 'B', XJDesktop::kClipNone},
  };
  for (const Case& c : cases) {
    // No bridge is needed here: the static KeyEvent changes the shared key states, and the lookup
    // is a function of key and modifiers alone.
    for (int k : c.modifiers) Bridge::KeyEvent(Platform::WindowEvent::kKeyDown, k);
    EXPECT_EQ(XJDesktop::GetClipboardKey(u32(c.vk), XJOSWindow::ReadModifiers()), c.expected) << c.vk;
    for (int k : c.modifiers) Bridge::KeyEvent(Platform::WindowEvent::kKeyUp, k);
  }
}

TEST(XJBridge, ClipboardKeysWorkOnTheFocusedTextField) {
  KOB::Clipboard::SetText("");
  struct Case {
    const char* name;
    std::vector<int> modifiers;
    int vk;
    const char* clipboardBefore;
    const char* textAfter;
    const char* clipboardAfter;  // null: none
  };
  // The field holds "hello world" with "world" selected.
  const Case cases[] = {
      {"Ctrl+C copies", {kVkControl}, 'C', "", "hello world", "world"},
      {"Ctrl+Insert copies", {kVkControl}, 0x2D, "", "hello world", "world"},
      {"Ctrl+X cuts", {kVkControl}, 'X', "", "hello ", "world"},
      {"Shift+Delete cuts", {kVkShift}, 0x2E, "", "hello ", "world"},
      {"Ctrl+V pastes over the selection", {kVkControl}, 'V', "there", "hello there", "there"},
      {"Shift+Insert pastes", {kVkShift}, 0x2D, "you", "hello you", "you"},
      {"pasted CR LF becomes LF", {kVkControl}, 'V', "a\r\nb", "hello a\nb", "a\r\nb"},
      {"paste without clipboard text changes nothing", {kVkControl}, 'V', "", "hello world", nullptr},
      {"Ctrl+Shift+C is no clipboard key", {kVkControl, kVkShift}, 'C', "keep", "hello world", "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBridge b("hello world");
    // The end is exclusive: characters 6 to 10 of the 11 are selected, which is "world".
    b.field->SetSelection(6, 11, false);
    KOB::Clipboard::SetText(c.clipboardBefore);
    b.Chord(c.modifiers, c.vk);
    EXPECT_EQ(b.FieldText(), c.textAfter);
    // Pasting converts only what goes into the field. The clipboard keeps its CR LF, so that case
    // expects different line breaks in the two places.
    const char* clip = KOB::Clipboard::GetText();
    if (c.clipboardAfter)
      EXPECT_STREQ(clip, c.clipboardAfter);
    else
      EXPECT_EQ(clip, nullptr);
  }
  KOB::Clipboard::SetText("");
  // Ctrl+A selects the whole text.
  TextBridge b("select me");
  b.Chord({kVkControl}, 'A');
  EXPECT_EQ(b.field->GetSelStart(), 0);
  // The text has 9 characters, and the selection's end is the position after the last one.
  EXPECT_EQ(b.field->GetSelEnd(), 9);
}

// The copy buffer must hold a CR for every LF of the selection.
TEST(XJBridge, MultiLineCopyWritesEveryLineBreakAsCRLF) {
  const struct {
    const char* text;
    // Each LF grows into two characters, so a selection of three line breaks copies as six. That
    // case is the worst one for the size of the buffer, as no ordinary character dilutes the
    // growth.
    const char* copied;
  } cases[] = {
      {"one\ntwo", "one\r\ntwo"},
      {"\n\n\n", "\r\n\r\n\r\n"},
      {"a\nb\nc\n", "a\r\nb\r\nc\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    KOB::Clipboard::SetText("");
    TextBridge b(c.text);
    b.field->SelectAll();
    b.Chord({kVkControl}, 'C');
    EXPECT_STREQ(KOB::Clipboard::GetText(), c.copied);
    // Works on the selection made before the copy, which shows that copying leaves the selection
    // in place.
    b.Chord({kVkControl}, 'X');
    EXPECT_STREQ(KOB::Clipboard::GetText(), c.copied);
    EXPECT_EQ(b.FieldText(), "");
  }
  KOB::Clipboard::SetText("");
}

TEST(XJBridge, ClipboardKeyOnAControlThatIsNoTextFieldIsSwallowed) {
  std::vector<Event> log;
  Bridge b;
  Probe* button = new Probe(b.desktop, R(0, 0, 9, 9), 1, &log, "button");
  b.desktop->SetFocus(button);
  b.Pass();
  KOB::Clipboard::SetText("untouched");
  log.clear();
  Bridge::KeyEvent(Platform::WindowEvent::kKeyDown, kVkControl);
  // Drops whatever the Ctrl press itself logged, so that the check below concerns the C key alone.
  log.clear();
  Bridge::KeyEvent(Platform::WindowEvent::kKeyDown, 'C', 'C');
  // The shortcut is used up even though this control has no text to copy: the button gets no
  // message and the clipboard keeps its content.
  EXPECT_TRUE(log.empty());
  Bridge::KeyEvent(Platform::WindowEvent::kKeyUp, 'C', 'C');
  Bridge::KeyEvent(Platform::WindowEvent::kKeyUp, kVkControl);
  EXPECT_STREQ(KOB::Clipboard::GetText(), "untouched");
  // Other keys still reach it.
  log.clear();
  // The same key as before, now without Ctrl, so it is an ordinary key press and arrives with its
  // code and character.
  Bridge::KeyEvent(Platform::WindowEvent::kKeyDown, 'C', 'C');
  EXPECT_EQ(log, (std::vector<Event>{{"button", kMsgKeyDown, 'C', 'C'}}));
  Bridge::KeyEvent(Platform::WindowEvent::kKeyUp, 'C', 'C');
  KOB::Clipboard::SetText("");
}

}  // namespace
