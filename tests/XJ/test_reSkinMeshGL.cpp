// A skinned walker and a vertex-animated flag made by the mesh tool, drawn through the render
// queue by OpenGL off screen with the sample effects, against golden images: the packed layouts,
// their declarations, the bone palette in the effect and the tween of a frame pair.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "KOB/fs.h"
#include "XJ/reSkinMesh.h"
#include "XJ/reVertexMesh.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "animDesc.h"
#include "animWriters.h"
#include "support/Golden.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// These tests draw one animated object off screen through the real render queue and compare the
// picture with a stored one. SetUp generates the models with the mesh tool, puts them and the
// effect files into a memory file system, and connects device, buffer pools, factories and shader
// context in that order; TearDown takes them apart. Each test then loads a mesh, animation and
// shader, draws at two times, and also checks that the two pictures differ, so that an animation
// that stands still cannot pass.
class AnimMeshGL : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // The dummy driver offers no OpenGL, so it is replaced, as is an unset one. Any other choice
    // in the environment is respected.
    if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    device = Gfx::CreateOffscreenDevice(64, 48, error);
    // A machine without a suitable context skips the test instead of failing it. TearDown still
    // runs after a skip.
    if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
    for (const char* name : {"shaders/Skinned.fx", "shaders/VertexAnim.fx", "shaders/common.fxh"}) {
      std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
      ASSERT_TRUE(in) << name;
      fs->Put(name,
              std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    MeshTool::AnimatedModel model;
    MeshTool::Error e;
    ASSERT_TRUE(
        MeshTool::ParseAnimatedDescription("material m 0 0 1 1\nwalker m height=1.8\nflag m "
                                           "base=-0.75,0,0.4 size=1.5,1 cells=8,4 amplitude=0.3\n",
                                           "d", model, e))
        << e.message;
    std::vector<std::uint8_t> bytes;
    // Stores whatever bytes holds at the moment of the call, so each put has to come straight
    // after the writer of that file.
    auto put = [&](const char* name) { fs->Put(name, std::string(bytes.begin(), bytes.end())); };
    ASSERT_TRUE(MeshTool::WriteSkinMesh(model.walker, bytes, e)) << e.message;
    put("walker.skmsh");
    ASSERT_TRUE(MeshTool::WriteSkinAnim(model.cycles.at("walk"), bytes, e)) << e.message;
    put("walker_walk.skanm");
    ASSERT_TRUE(MeshTool::WriteVertexMesh(model.flag, bytes, e)) << e.message;
    put("flag.vmsh");
    ASSERT_TRUE(MeshTool::WriteVertexAnim(model.flagAnim, bytes, e)) << e.message;
    put("flag.vanm");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
    VertexBuffer::SetDevice(device.get());
    KOB::RCPtr<VertexBuffer> vb;
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 18, 1, BUF_STATIC);
    // Both factories receive this same pool, so skinned and vertex-animated vertices are placed in
    // one buffer although their layouts differ.
    vertexPool = std::make_unique<VertexBufferList>(vb);
    KOB::RCPtr<IndexBuffer> ib;
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 14, BUF_STATIC);
    indexPool = std::make_unique<IndexBufferList>(ib);
    SkinMeshFactory::Init(device.get(), vertexPool.get(), indexPool.get());
    VertexMeshFactory::Init(device.get(), vertexPool.get(), indexPool.get());
    ShaderContext c;
    c.device = device.get();
    // The context keeps a pointer to the fixture's globals, so later changes reach the shaders,
    // and the context must be cleared before the fixture goes.
    c.globals = &globals;
    SetShaderContext(c);
    globals.SetMatrix(ShaderGlobals::Projection,
                      MatrixPerspectiveFovLH(1.0f, 64.0f / 48.0f, 0.5f, 100.0f));
    // Fog starts far beyond the far plane at 100, so it does not tint the picture.
    globals.SetFloat(ShaderGlobals::FogStart, 1000);
    globals.SetFloat(ShaderGlobals::FogEnd, 2000);
    globals.SetColor(ShaderGlobals::SunColor, 0xFFE0C080);
    globals.SetColor(ShaderGlobals::SunBackColor, 0xFF303050);
    globals.SetVector(ShaderGlobals::SunDirWorld, {-0.4f, 0.6f, -0.7f, 0});
    shaders = std::make_unique<ShaderCache>();
  }
  void TearDown() override {
    // After a skipped SetUp nothing below was created or registered, so there is nothing to undo.
    if (!device) return;
    // The shaders go while their context and device are still set.
    shaders.reset();
    SetShaderContext(ShaderContext());
    SkinMeshFactory::Shutdown();
    VertexMeshFactory::Shutdown();
    // The factories were given raw pointers to the pools, so the pools are released only after
    // both have shut down.
    indexPool.reset();
    vertexPool.reset();
    VertexBuffer::SetDevice(nullptr);
    KOB::FS::ClearRoot();
  }

  // Draws the object alone through a queue and reads the picture back.
  KOBTest::Picture Draw(IRenderObj& obj, const Vec3& eye, const Vec3& at) {
    Camera camera;
    camera.frame.LookAt(eye, at, {0, 0, 1});
    globals.SetMatrix(ShaderGlobals::View, camera.GetViewMatrix());
    device->BindTarget(0);
    device->SetViewport(0, 0, 64, 48, 0, 1);
    device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF6080C0, 1.0f);
    // Drops any error left from earlier calls, so that the check after drawing reports only what
    // the queue caused.
    device->TakeError();
    RenderQueue queue(device.get(), false);
    obj.AddToQueue(queue);
    // Exactly one operation is expected, so the picture shows this object and nothing else.
    EXPECT_EQ(queue.GetCount(), 1);
    queue.RenderOpaque(false);
    EXPECT_EQ(device->TakeError(), 0u);
    KOBTest::Picture p;
    EXPECT_TRUE(device->ReadPixels(0, p.bgra, p.width, p.height));
    queue.Clear();
    return p;
  }

  std::unique_ptr<Gfx::IDevice> device;
  KOB::RCPtr<KOBTest::MemFS> fs{new KOBTest::MemFS};
  std::unique_ptr<VertexBufferList> vertexPool;
  std::unique_ptr<IndexBufferList> indexPool;
  ShaderGlobals globals;
  std::unique_ptr<ShaderCache> shaders;
};

// Counts the pixels whose first byte, blue, differs. Changes in green or red alone are not
// counted, so the result is a lower bound, and the loop ends with the shorter picture.
int Differing(const KOBTest::Picture& a, const KOBTest::Picture& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.bgra.size() && i < b.bgra.size(); i += 4)
    n += a.bgra[i] != b.bgra[i];
  return n;
}

TEST_F(AnimMeshGL, WalkerMidStrideMatchesGolden) {
  KOB::RCPtr<Shader> shader = shaders->GetShader("Skinned.fx");
  ASSERT_TRUE(shader);
  KOB::RCPtr<IMesh> mesh = GetSkinMesh("walker.skmsh");
  KOB::RCPtr<IRenderAnim> walk = GetSkinAnim("walker_walk.skanm");
  ASSERT_TRUE(mesh && walk);
  std::unique_ptr<IRenderObj> obj(mesh->CreateRenderObj());
  // The mesh is set before the animation, whose bones are matched against it.
  obj->SetMesh(mesh.Get());
  obj->SetAnimation(walk.Get());
  obj->SetShader(shader.Get());
  const Vec3 eye{3.2f, -2.4f, 1.3f}, at{0, 0, 0.9f};
  obj->SetTime(0);
  // Needed after every SetTime on a skinned object; without it the second picture would show the
  // old pose again.
  obj->UpdateSkeleton();
  const KOBTest::Picture standing = Draw(*obj, eye, at);
  obj->SetTime(250);  // a quarter cycle: the legs swung furthest
  obj->UpdateSkeleton();
  const KOBTest::Picture striding = Draw(*obj, eye, at);
  EXPECT_TRUE(KOBTest::MatchesGolden("skin-mesh-walker-64x48.png", striding));
  EXPECT_NE(striding.At(32, 20), 0xFF6080C0u);  // the body covers the middle
  // A corner pixel must keep the clear colour, which shows that the walker does not fill the whole
  // view.
  EXPECT_EQ(striding.At(1, 1), 0xFF6080C0u);
  EXPECT_GT(Differing(standing, striding), 20);  // the palette moved the legs and arms
}

TEST_F(AnimMeshGL, FlagBetweenTwoFramesMatchesGolden) {
  KOB::RCPtr<Shader> shader = shaders->GetShader("VertexAnim.fx");
  ASSERT_TRUE(shader);
  KOB::RCPtr<IMesh> mesh = GetVertexMesh("flag.vmsh");
  ASSERT_TRUE(mesh);
  KOB::RCPtr<IRenderAnim> anim = GetVertexAnim("flag.vanm", mesh.Get());
  ASSERT_TRUE(anim);
  std::unique_ptr<IRenderObj> obj(mesh->CreateRenderObj());
  obj->SetMesh(mesh.Get());
  obj->SetAnimation(anim.Get());
  obj->SetShader(shader.Get());
  const Vec3 eye{1.2f, -2.6f, 1.6f}, at{0, 0, 0.9f};
  obj->SetTime(0);
  const KOBTest::Picture first = Draw(*obj, eye, at);
  // Integer division gives 166 ms, and 166 x 15 / 1000 = 2.49, just short of the middle. No
  // UpdateSkeleton follows, because the block and tween come from the time alone.
  obj->SetTime(1000 * 5 / 2 / 15);  // half way between frames 2 and 3 of 16
  const KOBTest::Picture tween = Draw(*obj, eye, at);
  EXPECT_TRUE(KOBTest::MatchesGolden("vertex-mesh-flag-64x48.png", tween));
  EXPECT_NE(tween.At(32, 24), 0xFF6080C0u);
  EXPECT_EQ(tween.At(1, 1), 0xFF6080C0u);
  // The first frame and the blended one must differ visibly, which fails if the time never reaches
  // the shader.
  EXPECT_GT(Differing(first, tween), 10);
}

}  // namespace
