// The interface drawn through the renderer bridge over a scene rendered by OpenGL off screen
// (llvmpipe): a layout dialog in the UI texture, blended over the frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "DOKA/uiDialog.h"
#include "DOKA/uiHashIni.h"
#include "DOKA/uiLayout.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiXJDesktop.h"
#include "DOKA/uiXJTerminal.h"
#include "DokaFiles.h"
#include "KOB/crTerminal.h"
#include "XJ/reRenderDevice.h"
#include "platform/plGfx.h"
#include "support/Golden.h"

namespace {

using namespace DOKA;
namespace Gfx = Platform::Gfx;

constexpr int kW = 160, kH = 120;

KOBTest::Picture ReadBackBuffer(Gfx::IDevice* gfx) {
  KOBTest::Picture p;
  EXPECT_TRUE(gfx->ReadPixels(0, p.bgra, p.width, p.height));
  return p;
}

// A clear and two overlapping triangles in clip coordinates (y up).
void DrawScene(Gfx::IDevice* gfx) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int t = 0; t < Gfx::TR_COUNT; ++t) gfx->SetTransform(Gfx::Transform(t), identity);
  gfx->SetState(Gfx::ST_CULL, Gfx::CULL_NONE);
  gfx->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF204070, 1.0f);
  const Gfx::Vertex a[3] = {{-0.9f, -0.9f, 0.5f, 0xFFE0A020}, {0.9f, -0.9f, 0.5f, 0xFFE0A020},
                            {0.0f, 0.9f, 0.5f, 0xFF20A0E0}};
  const Gfx::Vertex b[3] = {{-1.0f, 0.2f, 0.4f, 0xFFC03070}, {1.0f, 0.5f, 0.4f, 0xFFC03070},
                            {0.2f, -1.0f, 0.4f, 0xFF30C070}};
  gfx->Draw(Gfx::PRIM_TRIANGLELIST, 1, a);
  gfx->Draw(Gfx::PRIM_TRIANGLELIST, 1, b);
}

TEST(XJBridgeGL, LayoutDialogOverARenderedSceneMatchesGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
    return Gfx::CreateOffscreenDevice(w, h, error);
  });
  XJ::RenderDevice device;
  if (!device.Init(kW, kH, 0, 0)) {
    XJ::RenderDevice::SetDeviceFactory(nullptr);
    GTEST_SKIP() << "no OpenGL 3.3 context";
  }
  Gfx::IDevice* gfx = device.GetGfx();
  KOB::Terminal::SetSize(kW, kH, false);
  CRL* previousLoader = GetResourceLoader();
  CDefRL resources;
  SetResourceLoader(&resources);
  CDesktopMsgHeap queue(1024, 10);
  XJTerminal* terminal = new XJTerminal(&queue, &device);
  XJOSWindow* os = static_cast<XJOSWindow*>(terminal->CreateOSWindow());
  ASSERT_NE(os, nullptr);
  ASSERT_EQ(os->SetDepth(A8R8G8B8), nullptr);
  XJDesktop* desktop = new XJDesktop(os);

  const DokaTest::Bytes text = DokaTest::Fixture("doka-bridge-dialog.ini");
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(256);
  block->SetSize(KOB::u32(text.size()));
  block->Write(0, text.data(), KOB::u32(text.size()));
  CHashIni doc(100, 1000);
  ASSERT_EQ(doc.Load(block.Get()), nullptr);
  CUIDialog* dialog = new CUIDialog(desktop, nullptr, kStyleVisible);
  UIControlLoader loader;
  loader.Init(&doc, "doka-bridge-dialog Params", "doka-bridge-dialog");
  ASSERT_EQ(UIControlLoader::CreateDialogObjects(dialog, loader, UIControlTypes), nullptr);
  dialog->Show();
  terminal->ProcessMessages();

  DrawScene(gfx);
  const KOBTest::Picture scene = ReadBackBuffer(gfx);
  terminal->DrawTexture();
  const KOBTest::Picture shown = ReadBackBuffer(gfx);
  ASSERT_EQ(shown.width, kW);
  ASSERT_EQ(shown.height, kH);
  EXPECT_TRUE(KOBTest::MatchesGolden("doka-bridge-over-scene-160x120.png", shown));
  // Outside the dialog the scene is untouched; its opaque panel hides the scene, the right way up;
  // the half-transparent strip mixes with it.
  int changedOutside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 20 && x < 120 && y >= 16 && y < 86;
      if (!inside) changedOutside += shown.At(x, y) != scene.At(x, y);
    }
  EXPECT_EQ(changedOutside, 0);
  EXPECT_EQ(shown.At(60, 40) & 0xFFFFFF, 0x96281Eu);  // the inner panel's 150, 40, 30
  EXPECT_EQ(shown.At(30, 30) & 0xFFFFFF, 0xCBBD9Fu);  // the panel's 203, 189, 159
  const std::uint32_t strip = shown.At(70, 75), under = scene.At(70, 75);
  EXPECT_NE(strip, under);
  EXPECT_NEAR(int(strip >> 8 & 0xFF), (200 + int(under >> 8 & 0xFF)) / 2, 3);

  // Once the dialog is closed, the place it covered shows the scene again, not its old pixels.
  dialog->Close(0);
  terminal->ProcessMessages();
  DrawScene(gfx);
  terminal->DrawTexture();
  const KOBTest::Picture after = ReadBackBuffer(gfx);
  int stale = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) stale += after.At(x, y) != scene.At(x, y);
  EXPECT_EQ(stale, 0);

  delete terminal;
  SetResourceLoader(previousLoader);
  XJ::RenderDevice::SetDeviceFactory(nullptr);
}

}  // namespace
