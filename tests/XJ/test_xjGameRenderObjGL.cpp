// A game object of the sample house drawn through its render object: the entity's state render
// data (mesh, material, shaders) built from the game data, the object's placement and colour
// modifier carried into the wrapped mesh object, and the picture drawn off screen by OpenGL
// against a golden image. The same setup on the null device checks the bookkeeping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "KOB/fs.h"
#include "KOB/fsMulti.h"
#include "KOB/fsWin.h"
#include "KOB/crProgressiveLoad.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/reSkinMesh.h"
#include "XJ/reStaticMesh.h"
#include "XJ/reVertexMesh.h"
#include "XJ/xjBuffers.h"
#include "XJ/xjEntity.h"
#include "XJ/xjGameRenderObj.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTexture.h"
#include "support/Golden.h"
#include "support/MemFS.h"

using namespace XJ;
namespace Gfx = Platform::Gfx;

namespace {

// The sample data's entities; extra, when given, lies over the sample data.
void LoadSampleEntities(KOB::RCPtr<KOB::IFileSystem> extra = nullptr) {
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/../../data");
  if (extra) {
    KOB::RCPtr<KOB::IMultiFS> both;
    KOB::CreateMultiFS(both);
    both->Add(fs);
    both->Add(extra);
    fs = both;
  }
  KOB::FS::SetRoot(fs);
  TAZ::TerrainTextures::Clear();
  TAZ::TerrainTextures::Load("Data/terrain.xml");
  const bool was = TAZ::g_CatEntity.enabled;
  TAZ::g_CatEntity.enabled = false;  // the animated sample meshes are not all there yet
  TAZ::EntityFileMap files;
  TAZ::ScanGameEntityFiles(files);
  TAZ::LoadEntities(std::move(files));
  TAZ::g_CatEntity.enabled = was;
}

// The renderer's caches over a device, as the engine sets them up.
struct Scene {
  explicit Scene(Gfx::IDevice* device) {
    VertexBuffer::SetDevice(device);
    StdVertexBufferServer::Instance().CreateVertexBuffer(vb, 1 << 18, 1, BUF_STATIC);
    vertexPool = std::make_unique<VertexBufferList>(vb);
    StdIndexBufferServer::Instance().CreateIndexBuffer(ib, 1 << 16, BUF_STATIC);
    indexPool = std::make_unique<IndexBufferList>(ib);
    StaticMeshFactory::Init(device, vertexPool.get(), indexPool.get());
    SkinMeshFactory::Init(device, vertexPool.get(), indexPool.get());
    VertexMeshFactory::Init(device, vertexPool.get(), indexPool.get());
    ShaderContext c;
    c.device = device;
    c.globals = &globals;
    SetShaderContext(c);
    textures = std::make_unique<TextureCache>();
    shaders = std::make_unique<ShaderCache>();
    SetMaterialCaches(textures.get(), shaders.get());
    materials = std::make_unique<MaterialCache>();
    InitEntityRenderData(materials.get(), false);
  }
  ~Scene() {
    ReleaseAllEntityRenderData();
    materials.reset();
    SetMaterialCaches(nullptr, nullptr);
    shaders.reset();
    textures.reset();
    SetShaderContext(ShaderContext());
    // Uploaded images belong to the device that goes with the scene.
    ReleaseDeviceTextures();
    StaticMeshFactory::Shutdown();
    SkinMeshFactory::Shutdown();
    VertexMeshFactory::Shutdown();
    indexPool.reset();
    vertexPool.reset();
    ib = nullptr;
    vb = nullptr;
    VertexBuffer::SetDevice(nullptr);
  }
  ShaderGlobals globals;
  KOB::RCPtr<VertexBuffer> vb;
  KOB::RCPtr<IndexBuffer> ib;
  std::unique_ptr<VertexBufferList> vertexPool;
  std::unique_ptr<IndexBufferList> indexPool;
  std::unique_ptr<TextureCache> textures;
  std::unique_ptr<ShaderCache> shaders;
  std::unique_ptr<MaterialCache> materials;
};

struct GameRenderObjScene : ::testing::Test {
  void SetUp() override { LoadSampleEntities(); }
  void TearDown() override {
    TAZ::DestroyEntities();
    TAZ::TerrainTextures::Clear();
    KOB::FS::ClearRoot();
  }
};

// The house object in its idle state at a place, turned and scaled.
std::unique_ptr<TAZ::GameObject> MakeHouse(const KOB::Point& at, int angle) {
  auto o = std::make_unique<TAZ::GameObject>();
  o->SetState(TAZ::GetIdleStateIndex());
  o->SetEntity(TAZ::FindEntity("House"));
  o->SetPos(at);
  o->SetOrientation(angle, 0, 0);
  return o;
}

TEST_F(GameRenderObjScene, HouseDrawnThroughItsRenderObjectMatchesGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  auto device = Gfx::CreateOffscreenDevice(64, 48, error);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  {
    Scene scene(device.get());
    Camera camera;
    camera.frame.LookAt({3, -5, 3}, {0, 0, 0.8f}, {0, 0, 1});
    scene.globals.SetMatrix(ShaderGlobals::View, camera.GetViewMatrix());
    scene.globals.SetMatrix(ShaderGlobals::Projection, MatrixPerspectiveFovLH(1.0f, 64.0f / 48.0f, 0.5f, 100.0f));
    scene.globals.SetFloat(ShaderGlobals::FogStart, 1000);
    scene.globals.SetFloat(ShaderGlobals::FogEnd, 2000);
    scene.globals.SetColor(ShaderGlobals::SunColor, 0xFFE0C080);
    scene.globals.SetColor(ShaderGlobals::SunBackColor, 0xFF303050);
    scene.globals.SetVector(ShaderGlobals::SunDirWorld, {-0.4f, 0.6f, -0.7f, 0});

    auto house = MakeHouse({0, 0, 0}, 30);
    auto tinted = MakeHouse({200, 350, 0}, 0);
    tinted->SetColorModifier(0xFF643232);  // full red, half green and blue
    GameRenderObj a(house.get(), 0), b(tinted.get(), 0);
    for (GameRenderObj* r : {&a, &b}) {
      ASSERT_NE(r->GetWrapped(), nullptr);
      r->SetFlags(0);
    }
    device->BindTarget(0);
    device->SetViewport(0, 0, 64, 48, 0, 1);
    device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH, 0xFF6080C0, 1.0f);
    device->TakeError();
    RenderQueue queue(device.get(), false);
    a.AddToQueue(queue);
    b.AddToQueue(queue);
    EXPECT_EQ(queue.GetCount(), 2);
    queue.RenderOpaque(false);
    EXPECT_EQ(device->TakeError(), 0u);
    KOBTest::Picture p;
    ASSERT_TRUE(device->ReadPixels(0, p.bgra, p.width, p.height));
    EXPECT_TRUE(KOBTest::MatchesGolden("game-render-obj-houses-64x48.png", p));
    EXPECT_NE(p.At(32, 24), 0xFF6080C0u);
    EXPECT_EQ(p.At(1, 1), 0xFF6080C0u);
    queue.Clear();
  }
}

TEST_F(GameRenderObjScene, FollowsItsObjectOnTheNullDevice) {
  Gfx::NullDevice device(16, 16);
  Scene scene(&device);
  TAZ::Entity* entity = TAZ::FindEntity("House");
  ASSERT_NE(entity, nullptr);
  auto house = MakeHouse({1000, 2000, 300}, 90);
  house->SetScale(150);
  GameRenderObj r(house.get(), 0);
  ASSERT_NE(r.GetWrapped(), nullptr);
  EXPECT_EQ(r.GetClassId(), kClassGameRenderObj);
  // The state's record is kept on the entity and shared by a second object.
  auto* record = static_cast<StateRenderData*>(entity->GetStateRenderData(TAZ::GetIdleStateIndex()));
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->mesh && record->material);
  EXPECT_EQ(GetStateRenderData(entity, TAZ::GetIdleStateIndex(), false), record);
  // Placement in renderer units, turned about z, scaled by the world scale.
  const Frame& f = r.GetWrapped()->GetFrame();
  EXPECT_NEAR(f.position.x, 10, 1e-4f);
  EXPECT_NEAR(f.position.y, 20, 1e-4f);
  EXPECT_NEAR(f.scale, 1.5f, 1e-6f);
  EXPECT_NEAR(f.rotation[0].y, 1, 1e-5f);
  // Colour modifier changes reach the per-instance factors at the next update.
  house->SetColorModifier(0xFF32C800);
  r.Update();
  EXPECT_FLOAT_EQ(r.GetColorFactors().x, 0.5f);
  EXPECT_FLOAT_EQ(r.GetColorFactors().y, 2.0f);
  EXPECT_FLOAT_EQ(r.GetColorFactors().z, 0.0f);
  // The flags choose the material's shaders; the same flags twice choose once.
  r.SetFlags(RF_PRESET2);
  EXPECT_EQ(r.GetFlags(), RF_PRESET2);
  r.SetFlags(RF_PRESET2);
  // Opacity reaches the wrapped object and comes back as the final opacity.
  r.SetOpacity(0.5f);
  EXPECT_FLOAT_EQ(r.GetFinalOpacity(), 0.5f);
  r.UpdateOpacity();
  // Building the same state again with the same settings names the same shaders: no suffix piles up.
  const std::string before = record->material->shadowShader->name;
  entity->SetStateRenderData(TAZ::GetIdleStateIndex(), nullptr);
  StateRenderData* again = GetStateRenderData(entity, TAZ::GetIdleStateIndex(), true);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->material->shadowShader->name, before);
}

TEST_F(GameRenderObjScene, MissingMeshKindsShowTheErrorModelOrNothing) {
  // The sample house with a state whose mesh and animation no mesh kind reads.
  TAZ::DestroyEntities();
  KOB::FS::ClearRoot();
  KOB::RCPtr<KOBTest::MemFS> mem(new KOBTest::MemFS);
  mem->Put("Data/Entities/buildings/Unbuilt.ent.xml",
           R"(<entity path="Data/Entities/buildings/house"><mesh file="house.smsh"/>
              <material file="house.mtl.xml"/><state id="Idle"><mesh file="house.smsh"/></state>
              <state id="build"><mesh file="house_build.mesh"/>
              <anim file="house_build.anim" duration="4000"/></state></entity>)");
  LoadSampleEntities(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  Gfx::NullDevice device(16, 16);
  Scene scene(&device);
  TAZ::Entity* entity = TAZ::FindEntity("Unbuilt");
  ASSERT_NE(entity, nullptr);
  const TAZ::s32 build = TAZ::GetStateIndex("build");
  ASSERT_GE(build, 0);
  // "house_build.mesh" has an extension no mesh kind reads: without fallback nothing is kept.
  EXPECT_EQ(GetStateRenderData(entity, build, false), nullptr);
  EXPECT_EQ(entity->GetStateRenderData(build), nullptr);
}

}  // namespace

namespace {

TEST_F(GameRenderObjScene, InstancedEntityGetsInstancedMeshAndShaders) {
  Gfx::NullDevice device(16, 16);
  Scene scene(&device);
  TAZ::Entity* entity = TAZ::FindEntity("House");
  ASSERT_NE(entity, nullptr);
  const int capWas = RenderConfig::Get().MaxInstanceCap;
  RenderConfig::Get().MaxInstanceCap = 8;
  entity->SetInstanceCount(5);
  // The default state names the same mesh and is built first: the shared mesh still holds the
  // copies the idle state asks for.
  StateRenderData* idle = GetStateRenderData(entity, TAZ::GetIdleStateIndex(), false);
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->mesh->GetInstanceCount(), 5);
  EXPECT_EQ(idle->material->shadowShader->name, "shaders/Static.fx|DIFFUSEMAP|INSHADOWRANGE|INST8");
  EXPECT_EQ(idle->material->noShadowShader->name, "shaders/Static.fx|DIFFUSEMAP|INST8");
  RenderConfig::Get().MaxInstanceCap = capWas;
}

}  // namespace

namespace {

// The sample unit: a skinned mesh shared from the default state, each state with its own cycle,
// and a unit object switching states keeps its wrapped object and swaps only the animation.
TEST_F(GameRenderObjScene, SkinnedUnitSwitchesAnimationsWithItsState) {
  Gfx::NullDevice device(16, 16);
  Scene scene(&device);
  TAZ::Entity* unit = TAZ::FindEntity("Unit");
  ASSERT_NE(unit, nullptr);
  const TAZ::s32 idle = TAZ::GetIdleStateIndex(), walk = TAZ::GetWalkStateIndex();
  StateRenderData* a = GetStateRenderData(unit, idle, false);
  StateRenderData* b = GetStateRenderData(unit, walk, false);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->mesh, b->mesh);
  EXPECT_EQ(a->mesh->GetType(), kMeshSkin);
  ASSERT_TRUE(a->anim && b->anim);
  EXPECT_NE(a->anim, b->anim);
  auto o = std::make_unique<TAZ::GameObject>();
  o->SetState(idle);
  o->SetEntity(unit);
  GameRenderObj r(o.get(), 0);
  IRenderObj* wrapped = r.GetWrapped();
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->GetClassId(), kClassSkinMeshRenderObj);
  o->SetState(walk);
  r.Update();
  EXPECT_EQ(r.GetShownState(), walk);
  EXPECT_EQ(r.GetWrapped(), wrapped);  // same mesh: the wrapped object stays
}

}  // namespace
