// The engine's game objects on the null device: the factory's first-frame and in-view rules, an
// unknown particle effect dropped after one report, map objects queued with their frame recorded,
// visuals kept after their object in the terrain's grid and the collector, and a world left
// dropping them all.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/crProgressiveLoad.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjGameRenderObj.h"
#include "XJ/xjRenderObjGC.h"
#include "XJ/xjTerrain.h"

using namespace XJ;
using Platform::Gfx::NullDevice;

namespace {

// Each test starts with the sample entities loaded, an engine on a null device and no world.
// TAZ::Terrain data is allocated but not given to the engine; a test that needs a world passes it
// to SetTerrain. The data is a member that TearDown leaves alone, so it outlives the engine that
// points to it.
class EngineObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOB::RCPtr<KOB::IFileSystem> root;
    const std::string folder = std::string(ZUN_TEST_DATA) + "/../../data";
    KOB::CreateNativeFS(root, folder.c_str());
    KOB::FS::SetRoot(root);
    TAZ::TerrainTextures::Clear();
    TAZ::TerrainTextures::Load("Data/terrain.xml");
    // The entity category is off just while the files are scanned and loaded, and then gets its
    // previous value back, so the setting does not leak into other tests.
    const bool was = TAZ::g_CatEntity.enabled;
    TAZ::g_CatEntity.enabled = false;
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
    TAZ::g_CatEntity.enabled = was;
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string&) {
      return std::unique_ptr<Platform::Gfx::IDevice>(std::make_unique<NullDevice>(w, h));
    });
    VideoSettings video;
    video.width = 64;
    video.height = 32;
    const std::string text = "[RenderConfig]\nObjectCull=1\nMapObjects=1\nMapRenderObjects=1\n";
    KOB::RCPtr<KOB::IIni> ini;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), KOB::u32(text.size())));
    engine = std::make_unique<Engine>();
    ASSERT_TRUE(engine->Init(video, ini.Get()));
    camera.aspect = 2.0f;
    camera.farZ = 1000.0f;
    camera.frame.LookAt({128, -60, 150}, {128, 128, 0}, {0, 0, 1});
    engine->SetCamera(&camera);
    data = std::make_unique<TAZ::Terrain>();
    data->Allocate(65);
  }
  void TearDown() override {
    // The objects go first because they can still hold visuals made by the engine, which must be
    // released while the engine and its device exist. The entities the objects refer to are
    // destroyed after both.
    objects.clear();
    engine.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    TAZ::DestroyEntities();
    TAZ::TerrainTextures::Clear();
    KOB::FS::ClearRoot();
  }
  // One complete frame. Tests call it first when they need the factory to work, since the factory
  // returns null until a frame has been presented.
  void GameFrame() {
    engine->PrepareFrame(1000);
    engine->RenderScene();
    engine->FinishFrame();
    engine->EndFrame();
  }
  // A house (or, with entity false, an object showing the named effect) at a world point.
  TAZ::GameObject* Place(const KOB::Point& at, bool entity = true, const char* effect = "") {
    auto o = std::make_unique<TAZ::GameObject>();
    if (entity) {
      o->SetState(TAZ::GetIdleStateIndex());
      o->SetEntity(TAZ::FindEntity("House"));
    } else {
      o->SetParticles(KOB::Atom(effect));
    }
    o->SetPos(at);
    // The vector owns the object. Growing it moves the unique_ptr and not the object, so pointers
    // returned earlier stay valid until TearDown clears the list.
    objects.push_back(std::move(o));
    return objects.back().get();
  }

  Camera camera;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<TAZ::Terrain> data;
  std::vector<std::unique_ptr<TAZ::GameObject>> objects;
};

// Object positions are a hundred times the camera's units: y 6400 is 64, between the eye at y -60
// and its target at y 128, while y -40000 is -400, behind the eye.
const KOB::Point kInView{12800, 6400, 0};
const KOB::Point kBehindTheCamera{12800, -40000, 0};

TEST_F(EngineObjectsTest, FactoryWaitsForTheFirstFrameAndTheView) {
  // Engine::Init installed this function as the factory; the fixture does not do it.
  ASSERT_EQ(TAZ::GetRenderObjFactory(), &Engine::CreateRenderObj);
  TAZ::GameObject* near = Place(kInView);
  TAZ::GameObject* behind = Place(kBehindTheCamera);
  EXPECT_EQ(Engine::CreateRenderObj(near), nullptr) << "no frame presented yet";
  EXPECT_EQ(Engine::CreateRenderObj(nullptr), nullptr);
  GameFrame();
  struct Case {
    TAZ::GameObject* object;
    bool made;
  } const cases[] = {{near, true}, {behind, false}};
  for (const Case& c : cases) {
    std::unique_ptr<TAZ::IRenderObj> r(Engine::CreateRenderObj(c.object));
    EXPECT_EQ(r != nullptr, c.made);
    if (r) {
      // TAZ::IRenderObj and XJ's IRenderObj are separate bases, so the cast goes down to
      // GameRenderObj first and then up to the other base.
      EXPECT_EQ(static_cast<IRenderObj*>(static_cast<GameRenderObj*>(r.get()))->GetClassId(),
                kClassGameRenderObj);
    }
  }
}

TEST_F(EngineObjectsTest, AnUnknownEffectIsDroppedAfterOneReport) {
  GameFrame();
  TAZ::GameObject* smoke = Place(kInView, false, "no_such_effect");
  TAZ::GameObject* none = Place(kInView, false);
  EXPECT_EQ(Engine::CreateRenderObj(smoke), nullptr);
  // The failed creation empties the object's effect name. From then on the object is in the same
  // state as one placed without an effect, so later calls have no name left to look up or report.
  EXPECT_EQ(smoke->GetParticles(), KOB::Atom::Empty());
  EXPECT_EQ(Engine::CreateRenderObj(smoke), nullptr);
  EXPECT_EQ(Engine::CreateRenderObj(none), nullptr);
}

TEST_F(EngineObjectsTest, MapObjectsWithAVisualAreQueuedAndRecordTheFrame) {
  GameFrame();
  TAZ::GameObject* shown = Place(kInView);
  // Both objects have the same place and entity, so bit 0x8 alone decides between shown and
  // hidden.
  shown->SetMapFlags(0x8);
  TAZ::GameObject* hidden = Place(kInView);
  hidden->ClearMapFlags(0x8);  // no visual to draw
  TAZ::GameObject* away = Place(kBehindTheCamera);
  away->SetMapFlags(0x8);
  engine->PrepareFrame(1000);
  for (TAZ::GameObject* o : {shown, hidden, away}) engine->RenderObject(o, 0, Engine::TEST_VIEW);
  EXPECT_NE(shown->GetRenderObj(), nullptr);
  // The frame number is compared while the frame is still open, before EndFrame. An object that
  // was not queued keeps -1.
  EXPECT_EQ(shown->GetLastFrame(), TAZ::s32(engine->GetFrameCount()));
  EXPECT_EQ(hidden->GetRenderObj(), nullptr);
  EXPECT_EQ(hidden->GetLastFrame(), -1);
  EXPECT_EQ(away->GetRenderObj(), nullptr) << "the factory refuses what is out of view";
  EXPECT_EQ(away->GetLastFrame(), -1);
  engine->RenderScene();
  engine->FinishFrame();
  engine->EndFrame();
}

TEST_F(EngineObjectsTest, AKeptVisualGoesToTheTerrainAndTheCollector) {
  GameFrame();
  TAZ::GameObject* house = Place(kInView);
  // Without a world nothing is handed over.
  engine->KeepRenderObject(house, true);
  EXPECT_EQ(engine->GetRenderObjGC()->GetRenderObjCount(), 0u);
  engine->SetTerrain(data.get());
  engine->KeepRenderObject(house, true);
  // The test made no visual for the house, so KeepRenderObject created it and then took it from
  // the object. The collector now counts one visual and no game object.
  EXPECT_EQ(house->GetRenderObj(), nullptr);
  ASSERT_EQ(engine->GetRenderObjGC()->GetRenderObjCount(), 1u);
  EXPECT_EQ(engine->GetRenderObjGC()->GetObjectCount(), 0u);
  std::size_t held = 0;
  const int n = engine->GetTerrain()->GetPatchGrid().PatchesPerSide();
  // Summing over the whole grid shows that the visual is in exactly one cell; a second
  // registration would give 2.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) held += engine->GetTerrain()->GetCellObjects(x, y).size();
  EXPECT_EQ(held, 1u);
  GameFrame();
  // Leaving the world drops the kept visual and the objects' own.
  TAZ::GameObject* other = Place(kInView);
  // This gives the second object a visual of its own, so that SetTerrain(nullptr) has both kinds
  // to drop: the collector's and one still attached to a live object.
  EnsureRenderObj(other);
  ASSERT_NE(other->GetRenderObj(), nullptr);
  engine->SetTerrain(nullptr);
  EXPECT_EQ(engine->GetRenderObjGC()->GetRenderObjCount(), 0u);
  EXPECT_EQ(other->GetRenderObj(), nullptr);
}

}  // namespace
