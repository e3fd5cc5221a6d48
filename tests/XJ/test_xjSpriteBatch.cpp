// The sprite batch: quads in order, the layer's coordinates, opacity, the switch that disables
// it, and a picture drawn by OpenGL.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "DdsFile.h"
#include "KOB/fs.h"
#include "support/Golden.h"
#include "support/MemFS.h"
#include "XJ/xjImage.h"
#include "XJ/xjImm.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjShader.h"
#include "XJ/xjSpriteBatch.h"
#include "XJ/xjTexture.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// A 2 x 2 DDS: red, green / blue, half-transparent white.
std::string Quadrants() {
  return XJTest::DdsFile(2, 2, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 128});
}

class SpriteTest : public ::testing::Test {
 protected:
  // withEffect: the sample "UI.fx" draws the quads.
  void Start(Gfx::IDevice* device, bool withEffect = false) {
    fs = new KOBTest::MemFS;
    fs->Put("q.dds", Quadrants());
    KOB::FS::SetRoot(fs.Get());
    RenderConfig::Create(nullptr);
    Imm::SetDevice(device);
    if (withEffect) {
      std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/shaders/UI.fx");
      std::stringstream text;
      text << in.rdbuf();
      fs->Put("shaders/UI.fx", text.str());
      ShaderContext c;
      c.device = device;
      SetShaderContext(c);
      shaders = std::make_unique<ShaderCache>();
    }
    SpriteBatch::Init(device, &textures, shaders.get());
  }
  void TearDown() override {
    SpriteBatch::Shutdown();
    shaders.reset();
    SetShaderContext(ShaderContext());
    Imm::Shutdown();
    Imm::SetDevice(nullptr);
    RenderConfig::Destroy();
    KOB::FS::ClearRoot();
  }
  KOB::RCPtr<KOBTest::MemFS> fs;
  TextureCache textures;
  std::unique_ptr<ShaderCache> shaders;
};

TEST_F(SpriteTest, QuadsInOrderWithOpacity) {
  Gfx::NullDevice device(64, 32);
  Start(&device);
  KOB::RCPtr<Texture> t = SpriteBatch::GetTexture("q.dds");
  SpriteBatch::AddQuad(0, 0, 64, 32, t.Get(), 0, 0);
  SpriteBatch::AddTexture(10, 4, t.Get(), 1);
  SpriteBatch::AddQuadByName(1, 1, 2, 2, "missing.dds", 0);
  EXPECT_EQ(SpriteBatch::GetQuadCount(), 3);
  device.ClearLog();
  SpriteBatch::Flush();
  ASSERT_EQ(device.GetDraws().size(), 3u);
  const auto& whole = device.GetDraws()[0];
  EXPECT_EQ(whole.vertices[0].x, 0.0f);
  EXPECT_EQ(whole.vertices[0].y, 32.0f);  // the top edge, y up from the bottom
  EXPECT_EQ(whole.vertices[0].color >> 24, 0u);  // opacity 0 still draws
  EXPECT_NE(whole.texture, 0);
  const auto& sized = device.GetDraws()[1];
  EXPECT_EQ(sized.vertices[5].x, 12.0f);  // the texture's own width
  EXPECT_EQ(sized.states.values[Gfx::ST_BLEND], 0u);  // pass 1: opaque
  EXPECT_EQ(whole.texture, sized.texture);  // one device copy per image
  EXPECT_EQ(device.GetTexture(), 0);
  // Kept until the next Clear; nothing drawn while the layer is switched off.
  RenderConfig::Get().DisableUILayer = true;
  device.ClearLog();
  SpriteBatch::Flush();
  EXPECT_TRUE(device.GetDraws().empty());
  RenderConfig::Get().DisableUILayer = false;
  SpriteBatch::Clear();
  EXPECT_EQ(SpriteBatch::GetQuadCount(), 0);
  SpriteBatch::Shutdown();
  EXPECT_EQ(device.GetTextureCount(), 0);
}

TEST_F(SpriteTest, DrawsOnOpenGL) {
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(32, 16, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  Start(device.get());
  device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF000000u, 1.0f);
  KOB::RCPtr<Texture> t = SpriteBatch::GetTexture("q.dds");
  SpriteBatch::AddQuad(0, 0, 16, 16, t.Get(), 0, 255);
  SpriteBatch::AddQuad(16, 0, 32, 16, t.Get(), 0, 128);
  SpriteBatch::Flush();
  KOBTest::Picture picture;
  ASSERT_TRUE(device->ReadPixels(0, picture.bgra, picture.width, picture.height));
  // Top-left quadrant red, bottom-left blue (texture rows top first).
  EXPECT_EQ(picture.At(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(picture.At(1, 14) & 0xFFFFFF, 0x0000FFu);
  EXPECT_TRUE(KOBTest::MatchesGolden("sprites-32x16.png", picture, 8, 0.02));
  SpriteBatch::Shutdown();
  shaders.reset();
  Imm::SetDevice(nullptr);
}

// Through the effect: each quad draws with the program of its pass, "opacity" scaled to 0..1 and
// the texture on the "image" unit; a pass the effect lacks falls back to the device's pipeline.
TEST_F(SpriteTest, QuadsDrawWithTheEffect) {
  Gfx::NullDevice device(64, 32);
  Start(&device, true);
  KOB::RCPtr<Texture> t = SpriteBatch::GetTexture("q.dds");
  SpriteBatch::AddQuad(0, 0, 64, 32, t.Get(), 0, 51);
  SpriteBatch::AddQuad(0, 0, 8, 8, t.Get(), 1, 255);
  SpriteBatch::AddQuad(0, 0, 8, 8, t.Get(), 7, 255);
  device.ClearLog();
  SpriteBatch::Flush();
  ASSERT_EQ(device.GetDraws().size(), 3u);
  KOB::RCPtr<Shader> fx = shaders->GetShader("UI.fx");
  ASSERT_EQ(fx->programs.size(), 2u);
  EXPECT_EQ(device.GetDraws()[0].program, fx->programs[0]);
  EXPECT_EQ(device.GetDraws()[0].states.values[Gfx::ST_BLEND], 1u);
  EXPECT_EQ(device.GetDraws()[1].program, fx->programs[1]);
  EXPECT_EQ(device.GetDraws()[1].states.values[Gfx::ST_BLEND], 0u);
  EXPECT_EQ(device.GetDraws()[2].program, 0);
  const std::vector<float>* opacity = device.GetUniform(fx->programs[0], "opacity");
  ASSERT_TRUE(opacity);
  EXPECT_FLOAT_EQ((*opacity)[0], 0.2f);
  EXPECT_NE(device.GetUnitTexture(fx->GetTextureUnit("image")), 0);
  EXPECT_EQ(device.GetProgram(), 0);
  SpriteBatch::Shutdown();
  fx = nullptr;
  shaders.reset();
}

TEST_F(SpriteTest, DrawsOnOpenGLWithTheEffect) {
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(32, 16, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  Start(device.get(), true);
  device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF000000u, 1.0f);
  KOB::RCPtr<Texture> t = SpriteBatch::GetTexture("q.dds");
  SpriteBatch::AddQuad(0, 0, 16, 16, t.Get(), 0, 255);
  SpriteBatch::AddQuad(16, 0, 32, 16, t.Get(), 0, 128);
  SpriteBatch::Flush();
  EXPECT_EQ(device->TakeError(), 0u);
  KOBTest::Picture picture;
  ASSERT_TRUE(device->ReadPixels(0, picture.bgra, picture.width, picture.height));
  EXPECT_EQ(picture.At(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(picture.At(1, 14) & 0xFFFFFF, 0x0000FFu);
  // The same picture as the device's own pipeline draws.
  EXPECT_TRUE(KOBTest::MatchesGolden("sprites-32x16.png", picture, 8, 0.02));
  SpriteBatch::Shutdown();
  shaders.reset();
  Imm::SetDevice(nullptr);
}

}  // namespace
