// Presenting the interface over the renderer at 1920 x 1080 after one text line changed: the
// bridge uploads the dirty rectangle into the UI texture; its peer, in the same run, repaints the
// same line and uploads the whole texture, as a bridge without dirty rectangles would. On OpenGL
// off screen (llvmpipe) when a context can be made, else on the null device, whose texture update
// is a row-by-row memcpy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiDC.h"
#include "DOKA/uiXJDesktop.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crTerminal.h"
#include "XJ/reRenderDevice.h"
#include "platform/plGfx.h"

using namespace DOKA;
namespace Gfx = Platform::Gfx;

namespace {

constexpr int kW = 1920, kH = 1080;
// A console line of text: 640 x 16 pixels.
const Rect kLine{40, 900, 679, 915};

// An opaque panel whose colour changes each time it is told to.
class Panel : public CWindow {
 public:
  Panel(CWindow* parent, const Rect& r) : CWindow(parent, &r, kStyleVisible) {}
  void OnPaint(CDC* dc, const Rect& clip) override {
    dc->FillRect(Rect32{clip.left, clip.top, clip.right, clip.bottom}, m_Pixel);
  }
  u32 m_Pixel = 0x00203040;
};

struct Bridge {
  XJ::RenderDevice device;
  CDesktopMsgHeap queue{1024, 10};
  XJTerminal* terminal = nullptr;
  XJOSWindow* os = nullptr;
  Panel* panel = nullptr;
  bool gl = false;

  Bridge() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // A small frame: only the UI texture is screen-sized.
    XJ::RenderDevice::SetDeviceFactory([this](int w, int h, std::uint32_t, std::string& error) {
      std::unique_ptr<Gfx::IDevice> d = Gfx::CreateOffscreenDevice(w, h, error);
      gl = d != nullptr;
      if (!d) d = std::make_unique<Gfx::NullDevice>(w, h);
      return d;
    });
    device.Init(64, 64, 0, 0);
    XJ::RenderDevice::SetDeviceFactory(nullptr);
    KOB::Terminal::SetSize(kW, kH, false);
    terminal = new XJTerminal(&queue, &device);
    os = static_cast<XJOSWindow*>(terminal->CreateOSWindow());
    os->SetDepth(A8R8G8B8);
    XJDesktop* desktop = new XJDesktop(os);
    panel = new Panel(desktop, Rect{0, 0, s16(kW - 1), s16(kH - 1)});
    terminal->ProcessMessages();
  }
  ~Bridge() { delete terminal; }

  void ChangeLine() {
    panel->m_Pixel ^= 0x00FFFFFF;
    panel->Invalidate(&kLine, true);
  }
  void UploadAll() {
    CBitmap* back = os->GetBackBuffer();
    device.GetGfx()->UpdateTexture(terminal->GetTexture(), 0, 0, kW, kH, back->GetPixelAddress(0, 0),
                                   back->GetPitch());
  }
};

Bridge& Shared() {
  static Bridge bridge;
  return bridge;
}

void Label(benchmark::State& state, const Bridge& b) {
  state.SetLabel(b.gl ? "OpenGL" : "null device");
  if (!b.terminal->GetTexture()) state.SkipWithError("no UI texture");
}

void BM_PresentDirtyLine(benchmark::State& state) {
  Bridge& b = Shared();
  Label(state, b);
  for (auto _ : state) {
    b.ChangeLine();
    b.terminal->ProcessMessages();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kLine.Width()) * kLine.Height() * 4);
}
BENCHMARK(BM_PresentDirtyLine);

// The peer: the same repaint, then the whole texture (the dirty line's own upload is 0.5 % of it).
void BM_PresentFullTexture(benchmark::State& state) {
  Bridge& b = Shared();
  Label(state, b);
  for (auto _ : state) {
    b.ChangeLine();
    b.terminal->ProcessMessages();
    b.UploadAll();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kW) * kH * 4);
}
BENCHMARK(BM_PresentFullTexture);

}  // namespace
