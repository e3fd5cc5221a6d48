// The mesh counts of a game object's state through the engine on an offscreen device and the
// sample data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "KOB/crProgressiveLoad.h"
#include "KOB/fs.h"
#include "KOB/fsBlockStream.h"
#include "KOB/fsWin.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/reStaticMesh.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEntity.h"

using namespace XJ;

namespace {

// Runs the engine on a real OpenGL device, because the counts come from meshes loaded out of the
// sample data. Without a context the test is skipped.
struct EngineObjects : ::testing::Test {
  void SetUp() override {
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/../../data");
    KOB::FS::SetRoot(fs);
    TAZ::TerrainTextures::Clear();
    TAZ::TerrainTextures::Load("Data/terrain.xml");
    const bool was = TAZ::g_CatEntity.enabled;
    TAZ::g_CatEntity.enabled = false;
    TAZ::EntityFileMap files;
    TAZ::ScanGameEntityFiles(files);
    TAZ::LoadEntities(std::move(files));
    TAZ::g_CatEntity.enabled = was;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // The dummy video driver gives no OpenGL context, so it is replaced, as is an unset variable.
    // Another driver chosen by the user is kept.
    if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    // The probe device is a temporary that is gone before Init creates the engine's own. Skipping
    // here leaves the engine null, and TearDown still runs, which reset allows.
    if (!Platform::Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string& error) {
      return Platform::Gfx::CreateOffscreenDevice(w, h, error);
    });
    VideoSettings video;
    video.width = 64;
    video.height = 48;
    engine = std::make_unique<Engine>();
    ASSERT_TRUE(engine->Init(video, nullptr));
  }
  void TearDown() override {
    engine.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    TAZ::DestroyEntities();
    TAZ::TerrainTextures::Clear();
    KOB::FS::ClearRoot();
  }
  std::unique_ptr<Engine> engine;
};

TEST_F(EngineObjects, CountsAreThoseOfTheStatesMesh) {
  // The house's mesh file read on its own (and closed again: the engine opens it next).
  StaticMeshFile file;
  {
    KOB::RCPtr<KOB::IBlock> block;
    KOB::FS::OpenFile(block, "Data/Entities/buildings/house/house.smsh", KOB::FS::OPEN_READ);
    KOB::CReadBlockStream stream(block);
    std::uint32_t detail = 0;
    ASSERT_EQ(ReadStaticMeshFile(stream, file, detail), StaticMeshError::kNone);
  }
  // Guards the comparisons below: with an empty mesh, an engine that found nothing would also
  // return 0 and pass.
  ASSERT_GT(file.vertexCount, 0u);

  TAZ::GameObject house;
  house.SetEntity(TAZ::FindEntity("House"));
  ASSERT_NE(house.GetEntity(), nullptr);
  house.SetState(TAZ::GetIdleStateIndex());
  EXPECT_EQ(engine->GetNumVertices(&house), int(file.vertexCount));
  // The mesh is an indexed triangle list, three indices to a triangle: 36 indices would count as
  // 12 triangles.
  EXPECT_EQ(engine->GetNumTris(&house), int(file.indexCount / 3));
  // No entity: nothing to count.
  TAZ::GameObject bare;
  EXPECT_EQ(engine->GetNumVertices(&bare), 0);
  EXPECT_EQ(engine->GetNumTris(&bare), 0);
}

}  // namespace
