// Impostors drawn by OpenGL off screen with the sample impostor effect from a small hand-made
// atlas: the view picked from the object's angle, the tint, the patch offset, and a golden image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BillboardTestMap.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geEntity.h"
#include "XJ/xjBillboards.h"
#include "XJ/xjImage.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTexture.h"
#include "support/Golden.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// Builds a patch of four trees, renders it to an off-screen device and compares pixels at
// projected positions with the colours painted into the atlas. The shader context must be set
// before the effects are loaded, and the patch built and the camera globals filled before the
// draw. A second draw with the patch reported as hidden must leave the cleared picture untouched.
// Everything that uses the device lives in an inner block, so it is gone before the textures and
// entities are released.
constexpr int kWidth = 160, kHeight = 120;

// Eight views of billboard index 1, each a diamond of its own colour on a see-through background.
const std::uint32_t kViewColors[8] = {0xFFE04040, 0xFF40E040, 0xFF4040E0, 0xFFE0E040,
                                      0xFFE040E0, 0xFF40E0E0, 0xFFE0E0E0, 0xFF806040};

// Fills the single level texel by texel: background first, then a view's colour where the texel
// lies in that view's cell and inside its diamond.
KOB::RCPtr<Texture> MakeAtlas() {
  TexData data;
  data.width = data.height = kBillboardAtlasSize;
  data.levels = 1;
  ImageLevel level;
  level.width = level.height = kBillboardAtlasSize;
  level.data.resize(std::size_t(kBillboardAtlasSize) * kBillboardAtlasSize * 4);
  for (int y = 0; y < kBillboardAtlasSize; ++y) {
    for (int x = 0; x < kBillboardAtlasSize; ++x) {
      std::uint32_t c = kBillboardBackground;
      for (int view = 0; view < 8; ++view) {
        int cx = 0, cy = 0;
        BillboardViewport(1, view, cx, cy);
        // Distances from the middle of the cell, 32 texels in. With dx + dy below 28 the diamond
        // reaches at most 27 texels out, which leaves a background margin towards the neighbouring
        // views.
        const int dx = std::abs(x - (cx + 32)), dy = std::abs(y - (cy + 32));
        if (x >= cx && x < cx + kBillboardCell && y >= cy && y < cy + kBillboardCell && dx + dy < 28)
          c = kViewColors[view];
      }
      std::uint8_t* p = &level.data[(std::size_t(y) * kBillboardAtlasSize + std::size_t(x)) * 4];
      // Lowest byte first, so 0xFFE04040 is stored as 40, 40, E0, FF: blue, green, red, alpha.
      p[0] = std::uint8_t(c);
      p[1] = std::uint8_t(c >> 8);
      p[2] = std::uint8_t(c >> 16);
      p[3] = std::uint8_t(c >> 24);
    }
  }
  data.images.push_back(std::move(level));
  KOB::RCPtr<Texture> t(new Texture);
  t->Set("billboards", new TexImage(std::move(data)));
  return t;
}

// Compares the three colour bytes and ignores alpha. The bytes become int before the subtraction
// so that a negative difference does not wrap.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 8) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tolerance) return false;
  return true;
}

TEST(BillboardsGL, ImpostorsShowTheirViewTintedAtTheirPlace) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // Must come before the device is created. A driver that is set to something other than "dummy"
  // is kept.
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(kWidth, kHeight, error);
  // A machine without a context skips the test; nothing has been loaded by this point, so there is
  // nothing to undo.
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  XJTest::LoadSampleEntities();
  {
    TAZ::Entity* tree = TAZ::FindEntity("Tree");
    ASSERT_NE(tree, nullptr);
    // Has to match the index MakeAtlas paints, as the other cells hold just background.
    tree->SetBillboardMap(1);
    ShaderGlobals globals;
    ShaderContext c;
    c.device = device.get();
    // The context points at locals of this block, which is why it is replaced by an empty one at
    // the end of the block.
    c.globals = &globals;
    SetShaderContext(c);
    ShaderCache shaders;
    KOB::RCPtr<Shader> effect = shaders.GetShader("bbobject.fx");
    ASSERT_TRUE(effect);
    KOB::RCPtr<Texture> atlas = MakeAtlas();
    // The effect that draws the atlas pictures builds too.
    KOB::RCPtr<Shader> pictures = shaders.GetShader("genbb.fx");
    ASSERT_TRUE(pictures);
    pictures->BeginShader();
    pictures->BeginPass(0);
    // The program is asked for between BeginPass and EndPass, while the pass is current.
    EXPECT_NE(pictures->GetCurrentProgram(), 0);
    pictures->EndPass();
    pictures->EndShader();

    // Four trees in a row in patch (1, 0) of a 102400-unit map, seen from the south; the
    // object's angle picks the view (0, 90, 180 and 270 degrees: views 0, 2, 4, 6 seen from the
    // south), the last one tinted (150, 50, 50).
    XJTest::ListMap map;
    std::vector<std::unique_ptr<TAZ::GameObject>> objects;
    const int angles[4] = {0, 90, 180, 270};
    for (int i = 0; i < 4; ++i) {
      auto o = std::make_unique<TAZ::GameObject>();
      o->SetState(TAZ::GetIdleStateIndex());
      o->SetEntity(tree);
      // World units are hundredths of renderer units, so the trees stand at x = 74, 79, 84 and 89,
      // y = 20.
      o->SetPos({6400 + 1000 + i * 500, 2000, 0});
      o->SetOrientation(angles[i], 0, 0);
      // The modifier is 0xFF963232. Its channels times 1.28 are 192, 64 and 64, which against a
      // neutral 128 are the factors 1.5, 0.5 and 0.5.
      if (i == 3) o->SetColorModifier(0xFF960000 | 0x3232);
      map.objects.push_back(o.get());
      objects.push_back(std::move(o));
    }
    Billboards bb;
    // The map is 16 patches wide, 6400 units each, so x from 6400 up to 12800 is column 1.
    bb.Init(&map, 102400, device.get());
    bb.BuildPatch(1, 0);
    ASSERT_EQ(bb.GetCell(1, 0).count, 4u);

    Camera camera;
    camera.aspect = float(kWidth) / float(kHeight);
    camera.fovY = 0.8f;
    camera.nearZ = 1.0f;
    camera.farZ = 1000.0f;
    // 81.5 is halfway between the outer trees at 74 and 89. Eye and target share one height, so
    // the view is level and looks along +y.
    const Vec3 eye{64 + 17.5f, -5, 1.6f}, target{64 + 17.5f, 20, 1.6f};
    camera.frame.LookAt(eye, target, {0, 0, 1});
    globals.SetMatrix(ShaderGlobals::View, camera.GetViewMatrix());
    globals.SetMatrix(ShaderGlobals::Projection, camera.GetProjectionMatrix());
    globals.SetVector3(ShaderGlobals::EyePosWorld, eye);
    device->BindTarget(0);
    device->SetViewport(0, 0, kWidth, kHeight, 0, 1);
    device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF000000, 1.0f);
    Billboards::RenderParams p;
    p.device = device.get();
    p.effect = effect.Get();
    p.atlas = atlas.Get();
    p.viewDir = camera.frame.rotation[2];
    bb.Render(p);
    KOBTest::Picture picture;
    ASSERT_TRUE(device->ReadPixels(0, picture.bgra, picture.width, picture.height));
    EXPECT_EQ(device->TakeError(), 0u);
    // Each tree's middle on screen: its view's colour, the last one times (1.5, 0.5, 0.5).
    const std::uint32_t expected[4] = {kViewColors[0], kViewColors[2], kViewColors[4], 0xFFFF7070};
    // View 6 is 0xE0 = 224 in each channel: 224 x 1.5 = 336 is held to 255, and 224 x 0.5 = 112 is
    // 0x70, hence 0xFFFF7070.
    for (int i = 0; i < 4; ++i) {
      const Vec3 centre{64 + 10.0f + 5.0f * float(i), 20, 1.6f};
      // Points are row vectors here, so the view matrix comes first in the product and row 3 holds
      // the translation.
      const Matrix vp = camera.GetViewMatrix() * camera.GetProjectionMatrix();
      float clip[4];
      for (int k = 0; k < 4; ++k)
        clip[k] = centre.x * vp.m[0][k] + centre.y * vp.m[1][k] + centre.z * vp.m[2][k] + vp.m[3][k];
      const int x = int((clip[0] / clip[3] * 0.5f + 0.5f) * kWidth);
      // Clip space has y pointing up while picture rows run down from the top, so y is flipped and
      // x is not.
      const int y = int((0.5f - clip[1] / clip[3] * 0.5f) * kHeight);
      EXPECT_TRUE(Near(picture.At(x, y), expected[i])) << i << ": " << std::hex << picture.At(x, y);
    }
    EXPECT_TRUE(KOBTest::MatchesGolden("billboards-row-160x120.png", picture));

    // A patch not in view is not drawn.
    device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF000000, 1.0f);
    // Refuses the one patch that was built, so nothing may be drawn.
    p.visible = [](int column, int row) { return !(column == 1 && row == 0); };
    bb.Render(p);
    KOBTest::Picture hidden;
    ASSERT_TRUE(device->ReadPixels(0, hidden.bgra, hidden.width, hidden.height));
    bool anyLit = false;
    // The clear colour is black with full alpha; alpha is masked out so that a lit pixel can come
    // from a quad alone.
    for (int y = 0; y < hidden.height; ++y)
      for (int x = 0; x < hidden.width; ++x) anyLit = anyLit || (hidden.At(x, y) & 0xFFFFFF) != 0;
    EXPECT_FALSE(anyLit);
    bb.Done();
    SetShaderContext(ShaderContext());
  }
  // Runs after the block has ended but while the device still exists.
  ReleaseDeviceTextures();
  TAZ::DestroyEntities();
  KOB::FS::ClearRoot();
}

}  // namespace
