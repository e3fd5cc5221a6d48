// A road built with the mouse in the game's world view: the view's cursor casts the pointer's
// ray from its camera onto the session's realm, and the road builder takes that point on each
// click. The engine draws to a null device.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geTerrain_sc.h"
#include "TAZ/geRealm.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "XJ/xjCamera.h"
#include "XJ/xjEngine.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjTerrainCursor.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/rules/RoadTools.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "platform/plGfx.h"

namespace ZUNTest {
namespace {

using KOB::Point;
using KOB::s32;

struct RoadView : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // The game's natives the road validation script calls.
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives, TAZ::RegisterObjectNatives,
                  TAZ::RegisterSessionNatives, TAZ::RegisterTerrainNatives, ZUN::RegisterWorldNatives};
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    // The sample data: the shaders and the sky the view hands the engine.
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_SAMPLE_DATA);
    KOB::FS::SetRoot(fs);
    TAZ::CreateClassManager();
    TAZ::ClearConstants();
    const std::string constants = "[ScriptConfig]\nRoadWidth = 200\nRoadMaxSegment = 6000\n";
    KOB::RCPtr<KOB::IIni> ini;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(constants.data(), KOB::u32(constants.size())));
    TAZ::ReadConstantsSection(ini.Get(), "ScriptConfig");
    TAZ::RegisterConstants();
    session = std::make_unique<TAZ::GameSession>();
    TAZ::SetCurrentSession(session.get());
    session->Start("world/", 0);
    auto t = std::make_unique<TAZ::Terrain>();
    t->Allocate(33);
    t->SetNewRealmTerrain(1000, 0);
    terrain = t.get();
    session->GetRealm()->SetTerrain(std::move(t));
    session->GetRealm()->SetMap(std::unique_ptr<TAZ::IMap>(TAZ::CreateMap(Point(12800, 12800, 0))));

    XJ::Engine::SetOpenWindow(false);
    XJ::RenderDevice::SetDeviceFactory([](int w, int h, std::uint32_t, std::string&) {
      return std::unique_ptr<Platform::Gfx::IDevice>(std::make_unique<Platform::Gfx::NullDevice>(w, h));
    });
    XJ::VideoSettings video;
    video.width = 64;
    video.height = 32;
    engine = std::make_unique<XJ::Engine>();
    ASSERT_TRUE(engine->Init(video, nullptr));
    engine->SetCamera(&camera);
  }
  void TearDown() override {
    ZUN::RoadConstructor::Destroy();
    engine.reset();
    XJ::RenderDevice::SetDeviceFactory(nullptr);
    XJ::Engine::SetOpenWindow(true);
    session->End();
    TAZ::SetCurrentSession(nullptr);
    session.reset();
    TAZ::DestroyClassManager();
    TAZ::ClearConstants();
    TAZ::DestroyThreadManagers();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  std::unique_ptr<TAZ::GameSession> session;
  TAZ::Terrain* terrain = nullptr;
  std::unique_ptr<XJ::Engine> engine;
  XJ::Camera camera;
  TAZ::SceneParams scene;
};

TEST_F(RoadView, ClicksInTheViewBuildARoadUnderThePointer) {
  ZUN::RoadConstructor::Create();
  // The game's window (null back end) before the view: a new window starts without listeners.
  ASSERT_TRUE(KOB::RenderWindow::Init("view", 64, 32, 0, 0));
  KOB::Terminal::PumpMessages();
  {
    ZUN::GameView view(*engine, camera, nullptr, &scene);
    ZUN::RoadConstructor::Register();
    KOB::Terminal::SetActive(true);
    // The pointer at the middle of the client area.
    KOB::Terminal::SetCursorPos(KOB::Terminal::GetWidth() / 2, KOB::Terminal::GetHeight() / 2);
    view.Update(0);
    ASSERT_EQ(view.GetRealm(), session->GetRealm());
    ZUN::RoadConstructor* tool = ZUN::RoadConstructor::Get();
    tool->Activate();

    view.UpdateCursor();
    const Point a = view.GetCursor().GetPosition();
    ASSERT_NE(a.x, XJ::TerrainCursor::kNone);
    KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 0, 0, 0);
    // The camera moves 20 units (2,000 world units) east: the pointer falls on other ground.
    camera.frame.position.x += 20.0f;
    view.UpdateCursor();
    const Point b = view.GetCursor().GetPosition();
    KOB::Terminal::SendMouse(KOB::Terminal::MOUSE_LDOWN, 0, 0, 0);
    ASSERT_EQ(tool->GetPoints().size(), 2u);
    EXPECT_EQ(tool->GetPoints()[0], a);
    EXPECT_NEAR(tool->GetPoints()[1].x, b.x, 2);
    EXPECT_NEAR(tool->GetPoints()[1].y, b.y, 2);
    KOB::Terminal::SendKey(KOB::Terminal::KEY_DOWN, 27, 0);
    EXPECT_EQ(tool->GetState(), ZUN::RoadConstructor::kInactive);
    // Road halfway between the two points, none a cell beyond the second.
    const Point mid((a.x + b.x) / 2, (a.y + b.y) / 2);
    EXPECT_TRUE(terrain->GetPassability(mid) & TAZ::PASS_ROAD) << mid.x << "," << mid.y;
    EXPECT_FALSE(terrain->GetPassability(Point(b.x + 400, b.y)) & TAZ::PASS_ROAD);
  }
  ZUN::RoadConstructor::Destroy();
  KOB::Terminal::Done();
}

}  // namespace
}  // namespace ZUNTest
