/*
 * Paints a fixed scene of overlapping windows into a memory terminal, then changes it so that
 * parts have to be repainted. Run builds the windows and marks the desktop dirty; processing the
 * terminal's messages then leads to the OnPaint methods, which draw from each window's bounds.
 * RepaintAll needs the desktop that Run has made, while ScreenBGRA gives an empty result before
 * there is a screen. The sprite windows borrow one bitmap that CDemo owns, so it must outlive
 * them.
 */
#include "demo.h"

#include "DOKA/uiBitmap.h"
#include "DOKA/uiMemDC.h"

namespace DOKADemo {

using namespace DOKA;

namespace {

Rect32 R32(const Rect& r) { return Rect32{r.left, r.top, r.right, r.bottom}; }

// Color lists blue first, while the arguments here come red first. The result is a pixel value in
// the format of dc, so it should not be kept for a surface of another format.
u32 Px(CDC* dc, u8 red, u8 green, u8 blue) {
  const Color c{blue, green, red, 255};
  u32 pixel = 0;
  dc->ColorToPixel(&c, pixel);
  return pixel;
}

// A filled panel with a bevel and a title band.
class CPanel : public CWindow {
 public:
  // Colours given as Color{...} are blue first: Color{40, 140, 240, 255} is an orange, not a blue.
  CPanel(CWindow* parent, Rect r, Color fill, u32 style = kStyleVisible)
      : CWindow(parent, &r, style), m_Fill(fill) {}
  void OnPaint(CDC* dc, const Rect& clip) override {
    const Rect& r = Bounds();
    // The fill comes first because it would cover the band and bevels. It is limited to clip,
    // whereas those are placed from the bounds, so they fall on the same pixels whichever part is
    // repainted.
    dc->FillRect(R32(clip), Px(dc, m_Fill.red, m_Fill.green, m_Fill.blue));
    dc->FillRect(Rect32{r.left + 3, r.top + 3, r.right - 3, r.top + 12},
                 Px(dc, m_Fill.red / 2, m_Fill.green / 2, m_Fill.blue / 2));
    dc->DrawBevel(R32(r), Px(dc, 230, 230, 220), Px(dc, 30, 30, 40));
    dc->DrawBevel(Rect32{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, Px(dc, 170, 170, 160),
                  Px(dc, 70, 70, 80));
  }

 private:
  Color m_Fill;
};

// Patterned lines fanning out from a corner, a dotted frame and a solid cross.
class CLines : public CPanel {
 public:
  using CPanel::CPanel;
  void OnPaint(CDC* dc, const Rect& clip) override {
    // The panel's fill covers the clip area, so it has to be painted before the figures.
    CPanel::OnPaint(dc, clip);
    const Rect& r = Bounds();
    const u32 yellow = Px(dc, 250, 220, 60), white = Px(dc, 240, 240, 240), red = Px(dc, 220, 40, 40);
    // Multiplying before dividing keeps the fan even: for a span of 175, step 3 gives 65, where
    // 175 / 8 * 3 would give 63. The last argument is a 16-bit pattern: 0xF0F0 has four bits set
    // and four clear by turns, 0xFFFF has all set.
    for (int i = 0; i <= 8; ++i)
      dc->Line(r.left + 4, r.bottom - 4, r.left + 4 + (r.Width() - 8) * i / 8, r.top + 16, yellow,
               0xF0F0);
    dc->DrawRect(Rect32{r.left + 10, r.top + 20, r.right - 10, r.bottom - 10}, white, 0xAAAA);
    dc->Line(r.left + 10, r.top + 20, r.right - 10, r.bottom - 10, red, 0xFFFF);
    dc->Line(r.left + 10, r.bottom - 10, r.right - 10, r.top + 20, red, 0xFF00);
  }
};

// Concentric circles.
class CCircles : public CPanel {
 public:
  using CPanel::CPanel;
  void OnPaint(CDC* dc, const Rect& clip) override {
    CPanel::OnPaint(dc, clip);
    const Rect& r = Bounds();
    // The 6 pixels down keep the rings off the title band. For the box 32,104,175,227 the centre
    // is 103,171, so the largest ring, radius 54, starts at y 117, just below the band's last row,
    // 116.
    const s32 cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 + 6;
    for (int radius = 6, i = 0; radius <= 54; radius += 8, ++i)
      dc->Circle(cx, cy, radius, i % 2 ? Px(dc, 250, 250, 250) : Px(dc, 90, 230, 120));
    dc->Circle(cx, cy, 0, Px(dc, 255, 0, 0));
  }
};

// A transparent window that only blits a keyed sprite in a row.
class CSprites : public CWindow {
 public:
  CSprites(CWindow* parent, Rect r, CBitmap* sprite, u32 key)
      : CWindow(parent, &r, kStyleVisible | kStyleTransparent), m_Sprite(sprite), m_Key(key) {}
  void OnPaint(CDC* dc, const Rect&) override {
    const Rect& r = Bounds();
    // A sprite covers x to x + 23 and the step of 26 leaves a gap of 2; one that would not fit
    // whole is left out. The box 196,120,300,176 gets columns at 196, 222, 248 and 274 and rows at
    // 120 and 146.
    for (s32 x = r.left; x + 23 <= r.right; x += 26)
      for (s32 y = r.top; y + 23 <= r.bottom; y += 26) dc->Blit(m_Sprite, x, y, 24, 24, 0, 0, m_Key, nullptr);
  }

 private:
  CBitmap* m_Sprite;
  u32 m_Key;
};

constexpr s16 kFormat = R5G6B5;  // circles are drawn on 16-bit surfaces

// A 24 x 24 diamond with a ring on a magenta key.
Result MakeSprite(CBitmap& sprite, u32& key) {
  if (Result r = sprite.Create(24, 24, kFormat, nullptr, 1, 0)) return r;
  CMemoryDC dc(&sprite);
  // The key is a pixel value, not a colour, so it is converted in the sprite's own format, which
  // is also the terminal's.
  key = Px(&dc, 255, 0, 255);
  dc.FillRect(Rect32{0, 0, 23, 23}, key);
  for (int y = 0; y < 24; ++y) {
    // half runs 0 to 11 and back to 0, so the lines stay within columns 0 to 23. The green value
    // peaks at 90 + 23 * 6 = 228, which still fits a byte.
    const int half = y < 12 ? y : 23 - y;
    dc.Line(11 - half, y, 12 + half, y, Px(&dc, 60, 90 + y * 6, 220), 0xFFFF);
  }
  dc.Circle(11, 11, 5, Px(&dc, 255, 255, 255));
  return nullptr;
}

// The casts let plain int coordinates into the 16-bit fields; values must lie within -32768 to
// 32767.
Rect Box(int l, int t, int r, int b) { return Rect{s16(l), s16(t), s16(r), s16(b)}; }

}  // namespace

// m_Queue is declared before m_Terminal, so it is constructed before its address is passed on and
// still exists when the destructor deletes the terminal.
CDemo::CDemo() : m_Terminal(new CMemTerminal(&m_Queue, kWidth, kHeight, kFormat)) {}

CDemo::~CDemo() {
  delete m_Terminal;  // the OS window takes the desktop and its windows with it
  // Deleted after the windows that point to it; null if Run never got that far.
  delete m_Sprite;
}

Result CDemo::Run() {
  m_OS = static_cast<CMemOSWindow*>(m_Terminal->CreateOSWindow());
  // Early returns free nothing here: what has been made is already in the members, for the
  // destructor.
  if (!m_OS) return ALLOCFAIL;
  m_Desktop = new CDesktop(m_OS);
  m_Sprite = new CBitmap;
  if (!m_Desktop || !m_Sprite) return ALLOCFAIL;
  u32 key = 0;
  if (Result r = MakeSprite(*m_Sprite, key)) return r;

  new CPanel(m_Desktop, Box(16, 16, 191, 143), Color{160, 110, 70, 255});
  CWindow* circles = new CCircles(m_Desktop, Box(32, 104, 175, 227), Color{40, 80, 40, 255});
  CWindow* lines = new CLines(m_Desktop, Box(120, 56, 303, 183), Color{40, 30, 30, 255});
  new CSprites(lines, Box(196, 120, 300, 176), m_Sprite, key);
  CWindow* note = new CPanel(m_Desktop, Box(236, 12, 311, 71), Color{40, 140, 240, 255});
  new CSprites(m_Desktop, Box(4, 200, 60, 235), m_Sprite, key);
  m_Desktop->AddDirtyRect(m_Desktop->Bounds(), nullptr, false);
  // This first paint has to finish before the changes below, so that they act on a screen already
  // drawn.
  m_Terminal->ProcessMessages();

  // The circles move right and down (over the lines' corner), the note goes.
  circles->SetRect(Box(150, 110, 293, 233), true, true);
  m_Desktop->MoveChildToTop(circles, true);
  // Clears the visible bit and sets none; the window still exists and stays with the desktop.
  note->ModifyStyle(0, kStyleVisible, true);
  m_Terminal->AdvanceTime(16);
  m_Terminal->ProcessMessages();
  return nullptr;
}

void CDemo::RepaintAll() {
  m_Desktop->AddDirtyRect(m_Desktop->Bounds(), nullptr, false);
  m_Terminal->ProcessMessages();
}

std::vector<std::uint8_t> CDemo::ScreenBGRA() const {
  std::vector<std::uint8_t> out;
  CBitmap* screen = m_OS ? m_OS->GetScreen() : nullptr;
  if (!screen) return out;
  CMemoryDC dc(screen);
  out.reserve(std::size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const u32 v = screen->GetPixel(x, y);
      Color c;
      // The screen holds 16-bit pixels, so the context serves only to expand them to bytes; alpha
      // is written as a constant 255.
      dc.PixelToColor(&v, c);
      out.insert(out.end(), {c.blue, c.green, c.red, 255});
    }
  return out;
}

}  // namespace DOKADemo
