// A whole game frame drawn off screen by OpenGL: the camera's row matrices, the 0..1 depth of its
// projection and the sky background, against a golden image; and a screenshot of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "KOB/fs.h"
#include "TAZ/geSceneParams.h"
#include "XJ/xjEngine.h"
#include "XJ/xjRenderConfig.h"
#include "support/Golden.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

class EngineGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    std::unique_ptr<Gfx::IDevice> probe = Gfx::CreateOffscreenDevice(8, 8, error);
    if (!probe) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << "): GL tests skipped";
    probe.reset();
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& err) {
      return Gfx::CreateOffscreenDevice(w, h, err);
    });
    VideoSettings v;
    v.width = 64;
    v.height = 48;
    engine = std::make_unique<Engine>();
    ASSERT_TRUE(engine->Init(v, nullptr));
    RenderConfig::Get().FovAngle = 1.5707964f;
    scene.skyColor.SetConstant(0xFF6080C0);
    scene.fogColor.SetConstant(0xFF000000);
    scene.farPlane.SetConstant(100000);
    engine->SetSceneParams(&scene);
    camera.frame.LookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1});
    engine->SetCamera(&camera);
  }
  void TearDown() override {
    engine.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    KOB::FS::ClearRoot();
  }
  KOBTest::Picture Read() {
    Image img;
    EXPECT_TRUE(engine->GetDevice()->ReadRenderTarget(0, img));
    return {img.width, img.height, img.bgra};
  }

  TAZ::SceneParams scene;
  Camera camera;
  std::unique_ptr<Engine> engine;
};

TEST_F(EngineGLTest, TriangleInFrontOfTheSkyMatchesGolden) {
  engine->PrepareFrame(0);
  RenderDevice& dev = *engine->GetDevice();
  dev.SetTransform(Gfx::TR_WORLD, Matrix::Identity());
  // A triangle in the plane y = 0, seen from 10 units in front: red at the top (z up).
  const Gfx::Vertex tri[3] = {{0, 0, 4, 0xFFFF0000}, {4, 0, -3, 0xFF00FF00}, {-4, 0, -3, 0xFF0000FF}};
  dev.Draw(Gfx::PRIM_TRIANGLELIST, 1, tri);
  // Beyond the far plane (1000 units): clipped away.
  const Gfx::Vertex far[3] = {{0, 2000, 400, 0xFFFFFFFF}, {400, 2000, -300, 0xFFFFFFFF},
                              {-400, 2000, -300, 0xFFFFFFFF}};
  dev.Draw(Gfx::PRIM_TRIANGLELIST, 1, far);
  engine->RenderScene();
  engine->FinishFrame();
  const KOBTest::Picture p = Read();
  engine->EndFrame();
  EXPECT_TRUE(KOBTest::MatchesGolden("xj-frame-triangle-sky.png", p));
  EXPECT_EQ(p.At(1, 1), 0xFF6080C0u);   // sky in the corner
  EXPECT_EQ(p.At(32, 30) >> 24, 0xFFu);  // the triangle covers the centre
  EXPECT_NE(p.At(32, 30), 0xFF6080C0u);
}

TEST_F(EngineGLTest, ScreenshotOfAGameFrameShowsTheFrame) {
  KOB::RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  engine->RequestScreenshot("Screenshots/frame.png", nullptr, nullptr);
  engine->PrepareFrame(0);
  engine->RenderScene();
  engine->FinishFrame();
  engine->EndFrame();
  const std::string text = fs->Text("Screenshots/frame.png");
  KOBTest::Picture p;
  ASSERT_TRUE(KOBTest::DecodePicture(std::vector<std::uint8_t>(text.begin(), text.end()), p));
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.height, 48);
  EXPECT_EQ(p.At(10, 40), 0xFF6080C0u);
}

}  // namespace
