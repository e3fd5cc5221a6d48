// A static mesh made by the mesh tool, drawn through the render queue by OpenGL off screen with
// the sample static effect, against a golden image: the packed layout, its declaration, the
// instance slots and the winding of the tool's faces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fstream>
#include <iterator>

#include "KOB/fs.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjSceneMath.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "meshDesc.h"
#include "smshWriter.h"
#include "support/Golden.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// The box ends at height 1.2, where the prism begins and reaches out 0.2 further on its sides, up
// to 2. The golden image depends on these numbers, so a change here needs a new picture.
const char* kHouse =
    "material wall 0 0 1 1\n"
    "box wall min=-1,-1,0 max=1,1,1.2\n"
    "prism wall min=-1.2,-1.2,1.2 max=1.2,1.2,2 axis=x\n"
    "column wall base=1.5,-1.5,0 radius=0.15 height=1.6 sides=8\n";

TEST(StaticMeshGL, HouseThroughTheQueueMatchesGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // This has to happen before the device is created, as SDL reads the variable when its video part
  // starts. A driver chosen by the user is kept, except for the dummy one, which offers no OpenGL.
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(64, 48, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  // The sample effects and the tool's mesh in one file system.
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  for (const char* name : {"shaders/Static.fx", "shaders/Basic.fx", "shaders/common.fxh", "shaders/shadow.fxh"}) {
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    fs->Put(name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  MeshTool::Model model;
  MeshTool::Error e;
  ASSERT_TRUE(MeshTool::ParseDescription(kHouse, "house", model, e)) << e.message;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(MeshTool::WriteStaticMesh(model, {}, bytes, e)) << e.message;
  fs->Put("house.smsh", std::string(bytes.begin(), bytes.end()));
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  VertexBuffer::SetDevice(device.get());
  {
    // The inner scope ends the buffers and pools before the device pointer is cleared and the
    // device itself goes.
    KOB::RCPtr<VertexBuffer> vb;
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 16, 1, BUF_STATIC);
    VertexBufferList vertexPool(vb);
    KOB::RCPtr<IndexBuffer> ib;
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 14, BUF_STATIC);
    IndexBufferList indexPool(ib);
    StaticMeshFactory::Init(device.get(), &vertexPool, &indexPool);

    ShaderGlobals globals;
    ShaderContext c;
    // The context holds bare pointers to the device and to the local globals. It is therefore
    // replaced by an empty one before this scope ends.
    c.device = device.get();
    c.globals = &globals;
    SetShaderContext(c);
    Camera camera;
    camera.frame.LookAt({3, -5, 3}, {0, 0, 0.8f}, {0, 0, 1});
    globals.SetMatrix(ShaderGlobals::View, camera.GetViewMatrix());
    globals.SetMatrix(ShaderGlobals::Projection, MatrixPerspectiveFovLH(1.0f, 64.0f / 48.0f, 0.5f, 100.0f));
    // Fog starts at 1000, well past the far plane at 100, so it cannot tint the image.
    globals.SetFloat(ShaderGlobals::FogStart, 1000);
    globals.SetFloat(ShaderGlobals::FogEnd, 2000);
    globals.SetColor(ShaderGlobals::SunColor, 0xFFE0C080);
    globals.SetColor(ShaderGlobals::SunBackColor, 0xFF303050);
    globals.SetVector(ShaderGlobals::SunDirWorld, {-0.4f, 0.6f, -0.7f, 0});
    {
      // A further scope, so that the shaders, the mesh and the render objects are released while
      // the factory and the shader context still stand.
      ShaderCache shaders;
      KOB::RCPtr<Shader> shader = shaders.GetShader("Static.fx");
      ASSERT_TRUE(shader);

      // Two copies in the buffers: both houses go out in one instanced draw.
      KOB::RCPtr<IMesh> mesh = GetStaticMesh("house.smsh", 2);
      ASSERT_TRUE(mesh);
      std::unique_ptr<IRenderObj> objects[2];
      for (int i = 0; i < 2; ++i) {
        objects[i].reset(mesh->CreateRenderObj());
        objects[i]->SetMesh(mesh.Get());
        objects[i]->SetShader(shader.Get());
      }
      objects[1]->GetFrame().SetPosition({-3.5f, 1.5f, 0});
      device->BindTarget(0);
      device->SetViewport(0, 0, 64, 48, 0, 1);
      device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF6080C0, 1.0f);
      // Drops errors left over from the setup, so the later check speaks for the drawing alone.
      device->TakeError();
      RenderQueue queue(device.get(), false);
      for (auto& o : objects) o->AddToQueue(queue);
      EXPECT_EQ(queue.GetCount(), 2);
      queue.RenderOpaque(false);
      // Two queued objects with the same mesh and shader become one draw, so one is saved. This
      // needs the two copies requested above; with a single copy there would be nothing to merge.
      EXPECT_EQ(queue.GetSavedDraws(), 1u);
      EXPECT_EQ(device->TakeError(), 0u);
      KOBTest::Picture p;
      ASSERT_TRUE(device->ReadPixels(0, p.bgra, p.width, p.height));
      EXPECT_TRUE(KOBTest::MatchesGolden("static-mesh-house-64x48.png", p));
      EXPECT_NE(p.At(32, 24), 0xFF6080C0u);  // the house covers the centre
      // The corner must still show the clear colour, which catches a draw that floods the whole
      // target.
      EXPECT_EQ(p.At(1, 1), 0xFF6080C0u);
      // The queue is emptied before the objects it was filled from are destroyed, so it is not
      // left pointing at them.
      queue.Clear();
      for (auto& o : objects) o.reset();
    }
    SetShaderContext(ShaderContext());
    StaticMeshFactory::Shutdown();
  }
  VertexBuffer::SetDevice(nullptr);
  KOB::FS::ClearRoot();
}

// The sample house under the sample world's light (the sun at 135 degrees round and 50 up, no
// sun back colour, the sky's colour for objects) seen from the four sides and from above: no face
// is drawn black, not even those turned away from the sun or edge-on to it.
TEST(StaticMeshGL, SampleHouseHasNoBlackFace) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(64, 48, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  // EXPECT is used because the lambda returns a string, which rules out ASSERT. A missing file
  // fails the test but still yields an empty text to carry on with.
  const auto read = [](const std::string& name) {
    std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  KOB::RCPtr<KOBTest::MemFS> fs(new KOBTest::MemFS);
  for (const char* name : {"shaders/Static.fx", "shaders/StaticShadow.fx", "shaders/Basic.fx", "shaders/common.fxh", "shaders/shadow.fxh"})
    fs->Put(name, read(name));
  MeshTool::Model model;
  MeshTool::Error e;
  ASSERT_TRUE(MeshTool::ParseDescription(read("Data/Entities/buildings/house/house.shapes"), "house", model, e))
      << e.message;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(MeshTool::WriteStaticMesh(model, {}, bytes, e)) << e.message;
  fs->Put("house.smsh", std::string(bytes.begin(), bytes.end()));
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fs.Get()));
  VertexBuffer::SetDevice(device.get());
  {
    KOB::RCPtr<VertexBuffer> vb;
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 16, 1, BUF_STATIC);
    VertexBufferList vertexPool(vb);
    KOB::RCPtr<IndexBuffer> ib;
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 14, BUF_STATIC);
    IndexBufferList indexPool(ib);
    StaticMeshFactory::Init(device.get(), &vertexPool, &indexPool);
    ShaderGlobals globals;
    ShaderContext c;
    c.device = device.get();
    c.globals = &globals;
    SetShaderContext(c);
    globals.SetMatrix(ShaderGlobals::Projection, MatrixPerspectiveFovLH(1.0f, 64.0f / 48.0f, 0.5f, 100.0f));
    globals.SetFloat(ShaderGlobals::FogStart, 1000);
    globals.SetFloat(ShaderGlobals::FogEnd, 2000);
    globals.SetColor(ShaderGlobals::SunColor, 0xFFFFF4D6);
    // With a black back colour, a face turned from the sun gets no light from this source. What
    // keeps it from black is the sky colour set next, and that is what the test is after.
    globals.SetColor(ShaderGlobals::SunBackColor, 0xFF000000);
    globals.SetColor(ShaderGlobals::SkyColorUnits, 0xFF7698C9);
    globals.SetVector(ShaderGlobals::SunDirWorld, DirectionFromAngles(135, 50));
    {
      ShaderCache shaders;
      KOB::RCPtr<Shader> shader = shaders.GetShader("Static.fx");
      ASSERT_TRUE(shader);
      KOB::RCPtr<IMesh> mesh = GetStaticMesh("house.smsh", 1);
      ASSERT_TRUE(mesh);
      std::unique_ptr<IRenderObj> house(mesh->CreateRenderObj());
      house->SetMesh(mesh.Get());
      house->SetShader(shader.Get());
      // Four views from a distance of 9 and one from above. The last has x = 0.1 and not 0:
      // looking straight down would make the view direction parallel to the up vector 0 0 1, and
      // their cross product, needed for the camera's side axis, would vanish.
      const Vec3 eyes[] = {{0, -9, 5}, {9, 0, 5}, {0, 9, 5}, {-9, 0, 5}, {0.1f, 0, 10}};
      for (const Vec3& eye : eyes) {
        Camera camera;
        camera.frame.LookAt(eye, {0, 0, 1.4f}, {0, 0, 1});
        // The view changes with the eye, while projection, lights and fog were set once before the
        // loop.
        globals.SetMatrix(ShaderGlobals::View, camera.GetViewMatrix());
        device->BindTarget(0);
        device->SetViewport(0, 0, 64, 48, 0, 1);
        device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF6080C0, 1.0f);
        RenderQueue queue(device.get(), false);
        house->AddToQueue(queue);
        queue.RenderOpaque(false);
        EXPECT_EQ(device->TakeError(), 0u);
        KOBTest::Picture p;
        ASSERT_TRUE(device->ReadPixels(0, p.bgra, p.width, p.height));
        int covered = 0, black = 0;
        for (int y = 0; y < p.height; ++y)
          for (int x = 0; x < p.width; ++x) {
            // The mask removes alpha, so the comparisons with the clear colour and with black go
            // by red, green and blue alone.
            const std::uint32_t px = p.At(x, y) & 0xFFFFFF;
            covered += px != 0x6080C0;
            black += px == 0;
          }
        // Guards the black count below, which an empty picture would also pass. 200 of the 64 x 48
        // = 3072 pixels is about 6.5 percent.
        EXPECT_GT(covered, 200) << "from " << eye.x << ", " << eye.y;
        EXPECT_EQ(black, 0) << "from " << eye.x << ", " << eye.y;
        // Done inside the loop, since the same house goes into a new queue for the next view.
        queue.Clear();
      }
      // Lets go of the mesh and shader before the cache's scope closes and the factory shuts down.
      house.reset();
    }
    SetShaderContext(ShaderContext());
    StaticMeshFactory::Shutdown();
  }
  VertexBuffer::SetDevice(nullptr);
  KOB::FS::ClearRoot();
}

}  // namespace
