// The colour picker: the colour conversions, what keys and the mouse do to the picked colour and
// the listener chain, the preview scale, and a golden image of the drawn window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KOB/crTerminal.h"
#include "XJ/xjColorPicker.h"
#include "XJ/xjImm.h"
#include "support/Golden.h"

namespace CP = XJ::ColorPicker;
namespace Gfx = Platform::Gfx;
namespace Term = KOB::Terminal;

namespace {

// Holds the edited colour and counts the calls of Set, so that a test can tell a colour that was
// applied from one that was merely read.
struct Access : CP::ColorAccess {
  void Get(int* r, int* g, int* b) override { *r = rgb[0], *g = rgb[1], *b = rgb[2]; }
  void Set(int r, int g, int b) override {
    rgb[0] = r, rgb[1] = g, rgb[2] = b;
    ++sets;
  }
  int rgb[3] = {0, 0, 0};
  int sets = 0;
};

// The print function is a plain function pointer, so the lines go to a global; SetUp empties it,
// and a test counts just its own lines.
std::vector<std::string> g_Printed;
void Print(const char* line) { g_Printed.push_back(line); }

class ColorPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Printed.clear();
    CP::SetPrintFunction(Print);
    XJ::Imm::SetDevice(&device);
    CP::Create();
  }
  // Imm is shut down while its device is still set, and the pointer is then cleared because the
  // device member dies with the fixture.
  void TearDown() override {
    CP::Destroy();
    CP::SetPrintFunction(nullptr);
    XJ::Imm::Shutdown();
    XJ::Imm::SetDevice(nullptr);
  }
  // GetPicker returns null after Destroy, so P, Mouse and Key may be used only while the picker
  // exists.
  CP::ColPick& P() { return *CP::GetPicker(); }
  // Calls the picker's handler directly, past the listener list. A result of 0 means the picker
  // took the event, 1 that it passes it on.
  int Mouse(int kind, int x, int y) { return P().OnMouse(Term::MouseEvent{kind, x, y, 0}); }
  int Key(int kind, int vk) { return P().OnKey(Term::KeyEvent{kind, vk, 0}); }

  Gfx::NullDevice device{640, 480};
  Access access;
};

// Hue, saturation and brightness run from 0 to 255. Hue 213 gives 213 * 6 / 255 = 5.012, so sector
// 5 with a fraction of 0.012, and blue falls to 255 * (1 - 0.012) = 252.
TEST(ColorPickerColours, HSBToRGB) {
  struct Case {
    int h, s, b, r, g, bl;
  } const cases[] = {
      {0, 255, 255, 255, 0, 0},    {255, 255, 255, 255, 0, 0},  // 360 degrees is red again
      {85, 255, 255, 0, 255, 0},   {170, 255, 255, 0, 0, 255},  {0, 0, 255, 255, 255, 255},
      {0, 0, 0, 0, 0, 0},          {0, 255, 51, 51, 0, 0},      {128, 0, 255, 255, 255, 255},
      {213, 255, 255, 255, 0, 252},  // sector 5: (brightness, p, q)
      {21, 255, 255, 255, 125, 0},   // sector 0: t rises
  };
  for (const Case& c : cases) {
    // No case expects -1, so an output left unwritten fails.
    int r = -1, g = -1, b = -1;
    CP::HSBToRGB(c.h, c.s, c.b, &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.h << " " << c.s << " " << c.b;
    EXPECT_EQ(g, c.g) << c.h << " " << c.s << " " << c.b;
    EXPECT_EQ(b, c.bl) << c.h << " " << c.s << " " << c.b;
  }
}

// Results are cut down, not rounded: yellow at 60 degrees gives 60 * 255 / 360 = 42.5 and becomes
// 42; (100, 50, 50) has the saturation 50 * 255 / 100 = 127.5, which becomes 127. Brightness is
// the largest channel.
TEST(ColorPickerColours, RGBToHSB) {
  struct Case {
    int r, g, b, h, s, br;
  } const cases[] = {
      {0, 255, 0, 85, 255, 255},    {0, 255, 128, 106, 255, 255},  // 150 degrees
      {255, 0, 0, 0, 255, 255},     {0, 0, 255, 170, 255, 255},    {0, 0, 0, 0, 0, 0},
      {128, 128, 128, 0, 0, 128},   {255, 0, 128, 233, 255, 255},  // red on top, green below blue
      {255, 255, 0, 42, 255, 255},  {100, 50, 50, 0, 127, 100},
  };
  for (const Case& c : cases) {
    int h = -1, s = -1, br = -1;
    CP::RGBToHSB(c.r, c.g, c.b, &h, &s, &br);
    EXPECT_EQ(h, c.h) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(s, c.s) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(br, c.br) << c.r << " " << c.g << " " << c.b;
  }
}

TEST_F(ColorPickerTest, OpenNeedsAPickerAndAnAccess) {
  access.rgb[0] = 0, access.rgb[1] = 255, access.rgb[2] = 128;
  CP::Open(nullptr, 100, "x");  // no colour to show
  EXPECT_FALSE(CP::IsShown());
  CP::Open(&access, 150, nullptr);
  EXPECT_TRUE(CP::IsShown());
  EXPECT_EQ(CP::GetAccess(), &access);
  EXPECT_STREQ(CP::GetName(), "[?]");
  EXPECT_EQ(P().hue, 106);
  EXPECT_EQ(P().previewPercent, 150);
  EXPECT_EQ(P().startColor[2], 128);
  // Opening reads the colour without writing it back. The conversion to hue loses fractions, so a
  // write here could change a colour nobody touched.
  EXPECT_EQ(access.sets, 0);
  // The temporary string is gone after this statement, so GetName can answer below only from a
  // copy, which keeps 127 of the 300 characters.
  CP::Open(&access, 100, std::string(300, 'n').c_str());
  EXPECT_EQ(std::string(CP::GetName()), std::string(127, 'n'));

  // Destroying an open picker also drops its access, and a later Open has no effect. TearDown
  // destroys once more, so Destroy has to bear having no picker.
  CP::Destroy();
  EXPECT_EQ(CP::GetPicker(), nullptr);
  EXPECT_EQ(CP::GetAccess(), nullptr);
  CP::Open(&access, 100, "x");
  EXPECT_EQ(CP::GetAccess(), nullptr);
  CP::Update();  // nothing to draw
  EXPECT_TRUE(device.GetDraws().empty());
}

TEST_F(ColorPickerTest, KeysCloseWithTheResultOrTheStartColour) {
  EXPECT_EQ(Key(Term::KEY_DOWN, 13), 1);  // hidden: passed on
  access.rgb[0] = 10, access.rgb[1] = 20, access.rgb[2] = 30;
  CP::Open(&access, 100, "fogcolor");
  // Another key, the release of Enter and its character event are passed on and leave the window
  // open; closing takes the key-down event.
  EXPECT_EQ(Key(Term::KEY_DOWN, 65), 1);
  EXPECT_EQ(Key(Term::KEY_UP, 13), 1);
  EXPECT_EQ(Key(Term::KEY_CHAR, 13), 1);
  EXPECT_TRUE(CP::IsShown());
  EXPECT_EQ(Mouse(Term::MOUSE_LDOWN, 130, 130), 0);  // white
  EXPECT_EQ(Key(Term::KEY_DOWN, 13), 0);
  EXPECT_FALSE(CP::IsShown());
  EXPECT_EQ(CP::GetAccess(), nullptr);
  ASSERT_EQ(g_Printed.size(), 1u);
  EXPECT_EQ(g_Printed[0], "fogcolor = (255, 255, 255)");
  EXPECT_EQ(access.rgb[0], 255);  // Enter keeps the last applied colour

  // This session starts from white, the colour Enter kept, so white is what Escape has to bring
  // back.
  CP::Open(&access, 100, "fogcolor");
  EXPECT_EQ(Mouse(Term::MOUSE_LDOWN, 429, 429), 0);
  EXPECT_NE(access.rgb[0], 255);
  EXPECT_EQ(Key(Term::KEY_DOWN, 27), 0);
  EXPECT_FALSE(CP::IsShown());
  EXPECT_EQ(access.rgb[0] * 65536 + access.rgb[1] * 256 + access.rgb[2], 0xFFFFFF);
  // Cancelling prints nothing: the one line is still that of Enter.
  EXPECT_EQ(g_Printed.size(), 1u);
}

// Events in sequence on a shown picker: what each returns and leaves.
TEST_F(ColorPickerTest, MouseDragsTheSquareTheBarAndTheWindow) {
  EXPECT_EQ(Mouse(Term::MOUSE_LDOWN, 200, 200), 1);  // hidden
  EXPECT_FALSE(P().dragSquare);
  access.rgb[0] = 255;
  CP::Open(&access, 100, "c");
  // One row is an event and the state after it; rows build on each other, so their order matters.
  // The square covers pixels 130 to 429: at 280 the saturation is 150 * 255 / 300 = 127 and the
  // brightness 255 - 127 = 128.
  struct Step {
    int kind, x, y, ret;
    int hue, saturation, brightness;  // -1: not checked
    bool square, bar, frame;
    int sets;
  } const steps[] = {
      {Term::MOUSE_LDOWN, 50, 50, 1, 0, 255, 255, false, false, false, 0},      // outside: the game's
      {Term::MOUSE_LDOWN, 130, 130, 0, 0, 0, 255, true, false, false, 1},       // square's first pixel
      {Term::MOUSE_MOVE, 1000, 1000, 0, 0, 254, 1, true, false, false, 2},      // clamped to the last
      {Term::MOUSE_MOVE, 280, 280, 0, 0, 127, 128, true, false, false, 3},
      {Term::MOUSE_RDOWN, 200, 200, 1, 0, 127, 128, true, false, false, 3},
      {Term::MOUSE_LUP, 280, 280, 1, 0, 127, 128, false, false, false, 3},
      {Term::MOUSE_MOVE, 300, 300, 1, 0, 127, 128, false, false, false, 3},    // no drag
      {Term::MOUSE_LDOWN, 460, 429, 0, 254, 127, 128, false, true, false, 4},  // the bar's last row
      {Term::MOUSE_MOVE, 0, -50, 0, 0, 127, 128, false, true, false, 5},
      {Term::MOUSE_LUP, 0, 0, 1, 0, 127, 128, false, false, false, 5},
      {Term::MOUSE_MOVE, 490, 200, 1, 0, 127, 128, false, false, false, 5},
      {Term::MOUSE_LDOWN, 490, 200, 0, 0, 127, 128, false, false, true, 5},    // frame: right of the bar
      {Term::MOUSE_MOVE, 500, 190, 0, 0, 127, 128, false, false, true, 5},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    EXPECT_EQ(Mouse(s.kind, s.x, s.y), s.ret);
    EXPECT_EQ(P().hue, s.hue);
    EXPECT_EQ(P().saturation, s.saturation);
    EXPECT_EQ(P().brightness, s.brightness);
    EXPECT_EQ(P().dragSquare, s.square);
    EXPECT_EQ(P().dragHue, s.bar);
    EXPECT_EQ(P().dragFrame, s.frame);
    // The count grows when the square or the bar applies a colour; a frame drag or an event passed
    // on leaves it alone.
    EXPECT_EQ(access.sets, s.sets);
  }
  EXPECT_EQ(access.rgb[0], 128);
  // The whole window moved by (10, -10) with the frame drag.
  EXPECT_EQ(P().frameRect.x, 110);
  EXPECT_EQ(P().frameRect.y, 90);
  // The square and the bar keep window positions of their own, so the drag has to shift them with
  // the frame: 130 + 10 = 140 across and 130 - 10 = 120 down.
  EXPECT_EQ(P().squareRect.x, 140);
  EXPECT_EQ(P().hueRect.y, 120);
  // A drag moves by the distance from the last mouse position, so that position has to follow each
  // move; a stale one would add the same distance again.
  EXPECT_EQ(P().lastMouse[0], 500);
}

TEST_F(ColorPickerTest, IsTheLastListener) {
  // Passes everything on and counts what it saw.
  struct Taker : Term::Target {
    int OnMouse(const Term::MouseEvent&) override { return ++seen, 1; }
    int seen = 0;
  } earlier;
  // The picker was added first in SetUp; take it out and add it after another listener.
  Term::RemoveTarget(&P());
  Term::AddTarget(&earlier);
  Term::AddTarget(&P());
  CP::Open(&access, 100, "c");
  EXPECT_EQ(Term::SendMouse(Term::MOUSE_LDOWN, 200, 200, 0), 0);
  EXPECT_EQ(Term::SendMouse(Term::MOUSE_LDOWN, 5, 5, 0), 1);
  // It saw both presses, even the one the picker took, so it is asked before the picker.
  EXPECT_EQ(earlier.seen, 2);
  CP::Destroy();  // leaves the list
  EXPECT_EQ(Term::SendMouse(Term::MOUSE_LDOWN, 200, 200, 0), 1);
  // The list holds a pointer to this local, which must leave before the test returns.
  Term::RemoveTarget(&earlier);
}

TEST_F(ColorPickerTest, PreviewScalesOnlyTheSquare) {
  access.rgb[0] = access.rgb[1] = access.rgb[2] = 255;
  CP::Open(&access, 200, "c");
  CP::Update();
  // Background, five square rows, the hue marker, the bar, the cursor.
  const auto& draws = device.GetDraws();
  // The indices below rely on this order: 0 is the background, 1 to 5 the rows, 6 the marker, 7
  // the bar and 8 the cursor.
  ASSERT_EQ(draws.size(), 9u);
  EXPECT_EQ(draws[0].vertices[0].color, 0xFF3232B4u);
  EXPECT_EQ(draws[1].vertices[0].color, 0xFFFFFFFFu);  // clamped
  // The second vertex of the fourth row lies on its lower edge, at brightness 255 - 4 * 51 = 51;
  // at 200 percent that is 102, or 0x66.
  EXPECT_EQ(draws[4].vertices[1].color, 0xFF666666u);  // 51 doubled
  EXPECT_EQ(draws[7].vertices[0].color, 0xFFFF0000u);  // the bar is not scaled
  EXPECT_EQ(draws[8].vertices[0].color, 0xFF000000u);  // cursor grey of full brightness
  EXPECT_EQ(Mouse(Term::MOUSE_LDOWN, 130, 280), 0);
  EXPECT_EQ(access.rgb[0] * 65536 + access.rgb[1] * 256 + access.rgb[2], 0x808080);  // not scaled
}

TEST_F(ColorPickerTest, GoldenImage) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // The variable has to be set before the device is created. A driver chosen by the user stays,
  // unless it is the dummy one.
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto gl = Gfx::CreateOffscreenDevice(320, 240, error);
  if (!gl) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  XJ::Imm::SetDevice(gl.get());
  access.rgb[0] = 40, access.rgb[1] = 160, access.rgb[2] = 220;
  CP::Open(&access, 100, "skycolor");
  // Dragged by its frame to fit the small picture.
  P().frameRect = {10, 10, 290, 220};
  P().squareRect = {20, 20, 200, 200};
  P().hueRect = {250, 20, 30, 200};
  gl->BindTarget(0);
  gl->SetViewport(0, 0, 320, 240, 0, 1);
  gl->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF000000, 1.0f);
  CP::Update();
  KOBTest::Picture p;
  ASSERT_TRUE(gl->ReadPixels(0, p.bgra, p.width, p.height));
  // Imm lets go of the OpenGL device before that local dies, and gets the null device back for
  // TearDown.
  XJ::Imm::Shutdown();
  XJ::Imm::SetDevice(&device);
  EXPECT_TRUE(KOBTest::MatchesGolden("color_picker.png", p));
}

}  // namespace
