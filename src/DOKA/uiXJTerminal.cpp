/*
 * Connects the interface to the renderer's main window. Input events enter through XJOSWindow,
 * become interface messages and are delivered during the call, after which PassInputOn tells the
 * main window whether to pass the event on. Pixels go the other way: CXJDC::Blit clips a bitmap
 * and uploads it into the texture held by XJTerminal, and DrawTexture puts that texture on the
 * screen. Window and terminal share the texture's lifetime: the window creates it, remakes it on a
 * size change and releases it when destroyed.
 */
#include "DOKA/uiXJTerminal.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDesktop.h"
#include "XJ/reRenderDevice.h"
#include "platform/plGfx.h"
#include "platform/plTime.h"

namespace DOKA {

namespace Gfx = Platform::Gfx;

namespace {

// Virtual keys of the modifiers and their bits.
constexpr int kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;

Gfx::IDevice* GfxOf(XJ::RenderDevice* device) { return device ? device->GetGfx() : nullptr; }

bool KeyHeld(int vk) { return (KOB::Terminal::GetKeyState(vk) & 1) != 0; }

}  // namespace

// ---- XJTerminal

XJTerminal::XJTerminal(CMessageHeap* queue, XJ::RenderDevice* device)
    : CTerminal(queue), m_Device(device) {}

// The windows go first because XJOSWindow's destructor reaches back into the terminal. A second
// ReleaseTexture finds the id already 0 and merely resets the fields. The render device must still
// exist here, as it destroys the texture.
XJTerminal::~XJTerminal() {
  DestroyOSWindows();
  ReleaseTexture();
}

void XJTerminal::Quit() { KOB::Terminal::Quit(); }

COSWindow* XJTerminal::CreateOSWindow() {
  // One window at a time: the pointer is cleared by the window's destructor, after which another
  // can be created.
  if (m_OSWindow) return nullptr;
  m_OSWindow = new XJOSWindow(this);
  return m_OSWindow;
}

COSWindow* XJTerminal::GetOSWindow(s32) { return m_OSWindow; }
COSWindow* XJTerminal::GetFocusOSWindow() { return m_OSWindow; }

// The window is returned wherever the cursor is; its position is not tested against the window's
// rectangle.
COSWindow* XJTerminal::GetOSWindowAtCursor(Point& out) {
  int x = 0, y = 0;
  KOB::Terminal::GetCursorPos(x, y);
  out = Point{s16(x), s16(y)};
  return m_OSWindow;
}

void XJTerminal::ShowCursor() { KOB::Terminal::ShowCursor(); }
void XJTerminal::HideCursor() { KOB::Terminal::HideCursor(); }
bool XJTerminal::IsKeyDown(s32 virtualKey) { return KeyHeld(virtualKey); }
s32 XJTerminal::GetCurrentDisplayMode() { return KOB::Terminal::GetCurrentDisplayMode(); }
s32 XJTerminal::SetDisplayMode(s32 mode) { return KOB::Terminal::SetDisplayMode(mode) ? 1 : 0; }
s32 XJTerminal::NextDisplayMode(s32 mode) { return KOB::Terminal::NextDisplayMode(mode); }

bool XJTerminal::GetDisplayModeInfo(s32 mode, s32& width, s32& height, s16& format) {
  int w = 0, h = 0, bits = 0, rate = 0;
  // On failure the caller's width, height and format are left unwritten.
  if (!KOB::Terminal::GetDisplayModeInfo(mode, w, h, bits, rate)) return false;
  width = w;
  height = h;
  switch (bits) {
    case 8: format = Indexed8; break;
    case 16: format = X1R5G5B5; break;
    case 24:
    case 32: format = R8G8B8; break;
    default: format = 0; break;
  }
  return true;
}

namespace {
// Shared by all terminals, since SetClock is static.
u32 (*g_Clock)() = nullptr;
}  // namespace

u32 XJTerminal::GetTime() { return g_Clock ? g_Clock() : platform::TickMs(); }
void XJTerminal::SetClock(u32 (*clock)()) { g_Clock = clock; }

bool XJTerminal::CreateTexture(s32 width, s32 height) {
  // The old texture goes before the checks, so a failed call leaves id 0 and size 0 x 0 rather
  // than a texture of the former size.
  ReleaseTexture();
  Gfx::IDevice* gfx = GfxOf(m_Device);
  if (!gfx || width <= 0 || height <= 0) return false;
  Gfx::TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.linear = false;
  // Fully transparent until the desktop paints.
  const std::vector<std::uint8_t> clear(Gfx::TexLevelBytes(Gfx::TexFormat::BGRA8, width, height), 0);
  const std::uint8_t* level = clear.data();
  const std::size_t size = clear.size();
  // One level is supplied, so the pointer and its byte count are passed as arrays of length one.
  // The size fields are set only after this succeeds.
  m_Texture = gfx->CreateTextureLevels(desc, &level, &size);
  if (!m_Texture) return false;
  m_TextureWidth = width;
  m_TextureHeight = height;
  return true;
}

void XJTerminal::ReleaseTexture() {
  if (m_Texture)
    if (Gfx::IDevice* gfx = GfxOf(m_Device)) gfx->DestroyTexture(m_Texture);
  // The id is forgotten even when there is no graphics device to destroy it with.
  m_Texture = 0;
  m_TextureWidth = m_TextureHeight = 0;
}

void XJTerminal::DrawTexture() {
  Gfx::IDevice* gfx = GfxOf(m_Device);
  if (!gfx || !m_Texture) return;
  Gfx::DrawScreenQuad(*gfx, m_Texture, 0, 0, float(m_TextureWidth), float(m_TextureHeight), true);
}

// ---- XJOSWindow

void XJOSWindow::ScreenSize(s32& width, s32& height) {
  if (KOB::Terminal::IsFullscreen()) {
    width = KOB::Terminal::GetDesktopWidth();
    height = KOB::Terminal::GetDesktopHeight();
  } else {
    width = KOB::Terminal::GetWidth();
    height = KOB::Terminal::GetHeight();
  }
}

XJOSWindow::XJOSWindow(XJTerminal* terminal) : COSWindow(terminal) {
  s32 width = 0, height = 0;
  ScreenSize(width, height);
  // Edges are inclusive, hence the minus one: a 1920 x 1080 screen gives (0, 0, 1919, 1079).
  m_Surface = m_Outer = Rect{0, 0, s16(width - 1), s16(height - 1)};
  if (terminal && terminal->CreateTexture(width, height)) m_Surface = Rect{0, 0, s16(width - 1), s16(height - 1)};
}

XJOSWindow::~XJOSWindow() {
  if (XJTerminal* terminal = Terminal()) {
    terminal->ReleaseTexture();
    // Lets CreateOSWindow make a new window; the comparison keeps a window that is not the
    // registered one from clearing the pointer.
    if (terminal->m_OSWindow == this) terminal->m_OSWindow = nullptr;
  }
  ReleaseBackBuffer();
}

void XJOSWindow::Poll() {
  if (m_Terminal && m_Terminal->GetQueue()) SendInput(kMsgTick, 0, 0, nullptr);
}

CDC* XJOSWindow::GetDC(bool withBackBuffer) {
  // The base class's context has precedence; the direct one is made only when that gives null and
  // a texture exists.
  if (CDC* dc = COSWindow::GetDC(withBackBuffer)) return dc;
  XJTerminal* terminal = Terminal();
  if (!terminal || !terminal->GetTexture()) return nullptr;
  CXJDC* dc = new CXJDC(terminal, m_Surface);
  if (!dc) return nullptr;
  dc->OffsetOrigin(m_Surface.left, m_Surface.top);
  m_DCTime = terminal->GetTime();
  return dc;
}

u32 XJOSWindow::ReadModifiers() {
  u32 bits = 0;
  if (KeyHeld(kVkMenu)) bits |= kModAlt;
  if (KeyHeld(kVkControl)) bits |= kModCtrl;
  if (KeyHeld(kVkShift)) bits |= kModShift;
  return bits;
}

int XJOSWindow::OnKey(const KOB::Terminal::KeyEvent& event) {
  // Keys start as passed on, the reverse of the mouse: XJDesktop clears the flag when a window
  // other than itself has the focus. The flag must be set before SendInput and read after it,
  // because handlers change it during delivery.
  PassInputOn = 1;
  u32 code = 0;
  switch (event.kind) {
    case KOB::Terminal::KEY_CHAR: code = kMsgChar; break;
    case KOB::Terminal::KEY_UP: code = kMsgKeyUp; break;
    case KOB::Terminal::KEY_DOWN: code = kMsgKeyDown; break;
    case KOB::Terminal::KEY_COMPOSITION: code = kMsgImeChange; break;
    case KOB::Terminal::KEY_COMPOSITION_START: code = kMsgImeStart; break;
    case KOB::Terminal::KEY_COMPOSITION_END: code = kMsgImeEnd; break;
    default: return 1;
  }
  // Virtual key above, character below: C with the character 0x63 becomes 0x00430063.
  const u32 param1 = u32(event.vk) << 16 | event.ch;
  SendInput(code, param1, ReadModifiers(), nullptr);
  return int(PassInputOn);
}

int XJOSWindow::OnMouse(const KOB::Terminal::MouseEvent& event) {
  // Mouse input starts as kept, and XJDesktop sets the flag to 1 when the event reaches the bare
  // desktop or no window uses the wheel.
  PassInputOn = 0;
  // Indexed by MouseEvent's kind, so the order here must match the numbering of those kinds.
  static constexpr u32 kCodes[] = {kMsgMouseMove,  kMsgWheel,           kMsgLeftDown,
                                   kMsgLeftUp,     kMsgLeftDoubleClick, kMsgRightDown,
                                   kMsgRightUp,    kMsgRightDoubleClick, kMsgMiddleDown,
                                   kMsgMiddleUp,   kMsgMiddleDoubleClick};
  if (event.kind < 0 || event.kind >= int(std::size(kCodes))) return int(PassInputOn);
  const MessageParam point = PackPoint(Point{s16(event.x), s16(event.y)});
  const u32 code = kCodes[event.kind];
  if (code == kMsgMouseMove) {
    // Moves are dropped while the queue is half full: they are many and the next one says it all.
    CMessageHeap* queue = m_Terminal ? m_Terminal->GetQueue() : nullptr;
    // With a capacity of 64 this begins at 32 messages. Compact gets a chance to make room first;
    // if the count is still 32 or more, the move is dropped and PassInputOn is still 0, so it is
    // not passed on either.
    if (queue && queue->GetCount() * 2 >= queue->GetCapacity()) {
      queue->Compact();
      if (queue->GetCount() * 2 >= queue->GetCapacity()) return int(PassInputOn);
    }
  }
  // The wheel delta is turned into steps of 120: 240 gives 2.
  const MessageParam param2 = code == kMsgWheel ? MessageParam(u32(event.delta / 120)) : 0;
  SendInput(code, point, param2, nullptr);
  return int(PassInputOn);
}

int XJOSWindow::OnNotify(int code) {
  if (code != KOB::Terminal::NOTIFY_SIZE) return 1;
  s32 width = 0, height = 0;
  ScreenSize(width, height);
  const Rect rect{0, 0, s16(width - 1), s16(height - 1)};
  XJTerminal* terminal = Terminal();
  XJ::RenderDevice* device = terminal ? terminal->GetDevice() : nullptr;
  // During a mode change the texture is left alone and only the rectangles are updated.
  const bool changingMode = device && device->IsChangingMode();
  // A texture of the same size keeps its pixels.
  bool remade = false;
  if (!changingMode && terminal &&
      (width != terminal->GetTextureWidth() || height != terminal->GetTextureHeight() || !terminal->GetTexture()))
    remade = terminal->CreateTexture(width, height);
  // Must be taken before SetRect replaces m_Surface. If a mode change goes from 800 x 600 to 1024
  // x 768, the first notice updates the surface alone; a later one remakes the texture but finds
  // the surface equal, which is the case the dirty rectangle below covers.
  const bool surfaceChanged = !(rect == m_Surface);
  SetRect(rect, 0);
  SetRect(rect, 1);
  // A new texture starts transparent. A new surface size makes the desktop repaint everything;
  // after a video-mode change the surface already has its size, so the desktop is told here.
  if (remade && !surfaceChanged)
    if (CDesktop* desktop = DOKA::QueryClass<CDesktop>(m_Target)) desktop->AddDirtyRect(desktop->Bounds(), nullptr, false);
  return 1;
}

// ---- CXJDC

CXJDC::CXJDC(XJTerminal* terminal, const Rect& surface) : m_Terminal(terminal) {
  Rect32 r{surface.left, surface.top, surface.right, surface.bottom};
  const s32 tw = terminal ? terminal->GetTextureWidth() : 0, th = terminal ? terminal->GetTextureHeight() : 0;
  r.left = std::max<s32>(r.left, 0);
  r.top = std::max<s32>(r.top, 0);
  // Inclusive edges again. Without a texture tw and th are 0, right and bottom become -1, and the
  // empty clip makes Blit write nothing.
  r.right = std::min<s32>(r.right, tw - 1);
  r.bottom = std::min<s32>(r.bottom, th - 1);
  m_Bounds = r;
  m_Clip = r;
}

// Clips in three steps: to the bitmap, then, after adding the origin, to the clip's left and top,
// then to its right and bottom. Source and destination move together so that pixels stay aligned.
// The colour key and translation table are ignored.
void CXJDC::Blit(CBitmap* bitmap, s32 x, s32 y, s32 width, s32 height, s32 sx, s32 sy, u32, const u8*) {
  if (!bitmap || bitmap->GetFormat() != A8R8G8B8 || !m_Terminal) return;
  Gfx::IDevice* gfx = GfxOf(m_Terminal->GetDevice());
  const int texture = m_Terminal->GetTexture();
  if (!gfx || !texture || !bitmap->Lock()) return;
  // A source start left of the bitmap moves the destination instead: sx -3, x 10, width 20 become
  // sx 0, x 13, width 17.
  if (sx < 0) {
    x -= sx;
    width += sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    height += sy;
    sy = 0;
  }
  width = std::min(width, bitmap->GetWidth() - sx);
  height = std::min(height, bitmap->GetHeight() - sy);
  x += m_OriginX;
  y += m_OriginY;
  if (x < m_Clip.left) {
    sx += m_Clip.left - x;
    width -= m_Clip.left - x;
    x = m_Clip.left;
  }
  if (y < m_Clip.top) {
    sy += m_Clip.top - y;
    height -= m_Clip.top - y;
    y = m_Clip.top;
  }
  // Plus one for the inclusive edge: with clip.right 99 and x 90, ten columns remain. Parts wholly
  // outside give zero or negative sizes, which the next test rejects.
  width = std::min(width, m_Clip.right - x + 1);
  height = std::min(height, m_Clip.bottom - y + 1);
  if (width <= 0 || height <= 0) return;
  const u8* first = bitmap->GetPixelAddress(sx, sy);
  if (!first) return;
  // The distance between two rows is measured from their addresses, so its sign shows the row
  // order. A single row has no second address to compare and uses the pitch.
  const std::ptrdiff_t step = height > 1 ? bitmap->GetPixelAddress(sx, sy + 1) - first : bitmap->GetPitch();
  if (step >= std::ptrdiff_t(width) * 4 && step <= 0x7FFFFFFF) {
    // Rows top first in memory: the device reads them where they are.
    gfx->UpdateTexture(texture, x, y, width, height, first, int(step));
    return;
  }
  // Rows bottom first: turned over on the way.
  std::vector<u8> rows(std::size_t(width) * std::size_t(height) * 4);
  for (s32 row = 0; row < height; ++row)
    std::memcpy(&rows[std::size_t(row) * std::size_t(width) * 4], bitmap->GetPixelAddress(sx, sy + row),
                std::size_t(width) * 4);
  gfx->UpdateTexture(texture, x, y, width, height, rows.data(), width * 4);
}

}  // namespace DOKA
