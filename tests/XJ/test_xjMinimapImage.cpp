// The minimap module through the engine: the objects target, the marks of the map objects, which
// part of the target a redraw touches, the redraw interval, the hidden panel and the panel's
// rectangle in back-buffer pixels on the null back end; the whole panel on OpenGL against a
// golden image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "BillboardTestMap.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geObject.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjImm.h"
#include "XJ/xjMinimap.h"
#include "XJ/xjShaderGlobals.h"
#include "support/Golden.h"

using namespace XJ;
namespace MM = XJ::Minimap;
namespace Gfx = Platform::Gfx;

namespace {

constexpr int kMapSize = 25600;  // a 65-sample terrain

// A map of listed objects that reports queued dirty boxes.
struct DirtyMap : XJTest::ListMap {
  std::deque<KOB::Box> dirty;
  bool TakeDirtyBox(KOB::Box& out) override {
    if (dirty.empty()) return false;
    out = dirty.front();
    dirty.pop_front();
    return true;
  }
};

struct TestWorld {
  std::int32_t now = 0;
  int size = kMapSize;
  DirtyMap map;
} * g_World = nullptr;

bool ReadTestWorld(MM::World& out) {
  if (!g_World) return false;
  out.now = g_World->now;
  out.map = &g_World->map;
  out.mapBox = KOB::Box(KOB::Point(0, 0, KOB::kNoHeight), KOB::Point(g_World->size, g_World->size, KOB::kNoHeight));
  return true;
}

KOB::Box B(int x0, int y0, int x1, int y1) { return KOB::Box(KOB::Point(x0, y0, 0), KOB::Point(x1, y1, 0)); }

// A map object that is not a game object.
struct BareMapObject : TAZ::IMapObject {
  KOB::Point GetPos() const override { return KOB::Point(100, 100, 0); }
  TAZ::u32 GetMapFlags() const override { return 0x40; }
  TAZ::s32 GetMapSlotIndex() const override { return -1; }
  void SetMapSlotIndex(TAZ::s32) override {}
};

// The mark classes of tests/data/minimap_marks, the project's data as the root (effects, mark
// image), a test world, and an engine on the back end the factory makes.
class MinimapWorld {
 public:
  MinimapWorld(RenderDevice::DeviceFactory factory, int width, int height, const std::string& settings = "") {
    KOB::RCPtr<KOB::IFileSystem> classes;
    KOB::CreateNativeFS(classes, ZUN_TEST_DATA "/minimap_marks");
    KOB::FS::SetRoot(classes);
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    KOB::RCPtr<KOB::IFileSystem> data;
    KOB::CreateNativeFS(data, ZUN_TEST_DATA "/../../data");
    KOB::FS::SetRoot(data);
    g_World = &world;
    MM::SetWorldSource(ReadTestWorld);
    Engine::SetOpenWindow(false);
    RenderDevice::SetDeviceFactory(std::move(factory));
    VideoSettings video;
    video.width = std::uint32_t(width);
    video.height = std::uint32_t(height);
    KOB::RCPtr<KOB::IIni> ini;
    KOB::ReadIni(ini, KOB::CreateStaticMemBlock(settings.data(), KOB::u32(settings.size())));
    engine = std::make_unique<Engine>();
    ok = engine->Init(video, ini.Get());
  }
  ~MinimapWorld() {
    objects.clear();
    engine.reset();
    RenderDevice::SetDeviceFactory(nullptr);
    Engine::SetOpenWindow(true);
    MM::SetWorldSource(nullptr);
    g_World = nullptr;
    TAZ::DestroyClassManager();
    KOB::FS::ClearRoot();
  }
  TAZ::GameObject* Place(const char* cls, int x, int y) {
    objects.push_back(std::make_unique<TAZ::GameObject>(nullptr, cls));
    objects.back()->SetPos(KOB::Point(x, y, 0));
    world.map.objects.push_back(objects.back().get());
    return objects.back().get();
  }

  TestWorld world;
  std::unique_ptr<Engine> engine;
  std::vector<std::unique_ptr<TAZ::GameObject>> objects;
  bool ok = false;
};

class MinimapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mm = std::make_unique<MinimapWorld>(
        [this](int w, int h, std::uint32_t, std::string&) {
          auto d = std::make_unique<Gfx::NullDevice>(w, h);
          null = d.get();
          return std::unique_ptr<Gfx::IDevice>(std::move(d));
        },
        320, 240);
    ASSERT_TRUE(mm->ok);
  }
  void TearDown() override { mm.reset(); }
  // The draws into the objects target since the log was last cleared.
  std::vector<const Gfx::NullDevice::DrawRecord*> TargetDraws() const {
    std::vector<const Gfx::NullDevice::DrawRecord*> out;
    for (const auto& d : null->GetDraws())
      if (d.target != 0) out.push_back(&d);
    return out;
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : null->GetLog())
      if (l == line) return true;
    return false;
  }

  std::unique_ptr<MinimapWorld> mm;
  Gfx::NullDevice* null = nullptr;
};

TEST(MinimapEnum, AsksForTheMinimapFlagAndAcceptsEveryBit) {
  MinimapEnum e;
  EXPECT_EQ(e.GetRequiredFlags(), 0x40u);
  EXPECT_EQ(e.GetAcceptedFlags(), 0xFFFFFFFFu);
}

TEST_F(MinimapTest, TheObjectsTargetIsMadeAtStartUpAndGoesAtShutDown) {
  const int target = MM::GetTarget();
  ASSERT_GT(target, 0);
  int w = 0, h = 0;
  mm->engine->GetDevice()->GetRenderTargetSize(target, w, h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 256);
  EXPECT_EQ(mm->engine->GetDevice()->GetRenderTargetFormat(target), Gfx::FMT_A4R4G4B4);
  EXPECT_TRUE(MM::IsHidden(MM::GetRect()));
  mm->engine->Done();
  EXPECT_EQ(MM::GetTarget(), -1);
}

// Marks: a class with an odd size gives a square of the even size below; objects that are not
// game objects, or whose class has no size, are skipped; the colour is drawn opaque (the shape is
// the image's alpha).
TEST_F(MinimapTest, MarksAreSquaresOfTheClassSizeAndColour) {
  mm->Place("RedMark", 10000, 12000);
  mm->Place("Unmarked", 10000, 12000);
  BareMapObject bare;
  mm->world.map.objects.push_back(&bare);
  mm->world.now = 5000;
  null->ClearLog();
  MM::Render(true);
  const auto draws = TargetDraws();
  ASSERT_EQ(draws.size(), 2u) << "the clear and one list of marks";
  const Gfx::NullDevice::DrawRecord& marks = *draws[1];
  EXPECT_EQ(marks.prim, Gfx::PRIM_TRIANGLELIST);
  ASSERT_EQ(marks.vertices.size(), 6u);
  const float expected[6][4] = {{9600, 11600, 0, 0}, {10400, 11600, 1, 0}, {10400, 12400, 1, 1},
                                {10400, 12400, 1, 1}, {9600, 12400, 0, 1},  {9600, 11600, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(marks.vertices[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(marks.vertices[i].y, expected[i][1]) << i;
    EXPECT_FLOAT_EQ(marks.vertices[i].z, 0) << i;
    EXPECT_FLOAT_EQ(marks.vertices[i].u, expected[i][2]) << i;
    EXPECT_FLOAT_EQ(marks.vertices[i].v, expected[i][3]) << i;
    EXPECT_EQ(marks.vertices[i].color, 0xFFFF0000u) << i;
  }
  EXPECT_NE(marks.texture, 0) << "the mark image";
  EXPECT_EQ(marks.states.values[Gfx::ST_BLEND], 1u);
  EXPECT_EQ(marks.states.values[Gfx::ST_ZENABLE], 0u);
  // World x to 2x / E - 1, y to 1 - 2y / E.
  EXPECT_FLOAT_EQ(marks.transforms[Gfx::TR_WORLD][0], 2.0f / kMapSize);
  EXPECT_FLOAT_EQ(marks.transforms[Gfx::TR_WORLD][5], -2.0f / kMapSize);
  EXPECT_FLOAT_EQ(marks.transforms[Gfx::TR_WORLD][12], -1.0f);
  EXPECT_FLOAT_EQ(marks.transforms[Gfx::TR_WORLD][13], 1.0f);
  // Afterwards the back buffer is current, depth on and blending off.
  EXPECT_EQ(null->GetBoundTarget(), 0);
  EXPECT_EQ(null->GetState(Gfx::ST_ZENABLE), 1u);
  EXPECT_EQ(null->GetState(Gfx::ST_BLEND), 0u);
}

// A redraw by dirty box touches only the box's pixels (grown by the margin and clamped to the
// map) and searches the box grown by twice the margin; a forced one the whole target.
TEST_F(MinimapTest, ARedrawRepaintsOnlyTheDirtyBoxsPixels) {
  mm->Place("RedMark", 10000, 12000);
  mm->world.now = 1000;
  MM::Render(true);
  struct Case {
    const char* what;
    KOB::Box dirty;
    const char* viewport;
    KOB::Box searched;
  } const cases[] = {
      {"inside", B(10000, 10000, 10100, 10100), "SetViewport 60 60 81 81 0 0", B(2000, 2000, 18100, 18100)},
      {"at the map corner", B(0, 0, 100, 100), "SetViewport 0 0 41 41 0 0", B(-4000, -4000, 8100, 8100)},
      {"past the far corner", B(25000, 25500, 26000, 27000), "SetViewport 210 215 46 41 0 0",
       B(17000, 17500, 29600, 29600)},
  };
  for (const Case& c : cases) {
    mm->world.now += 1000;
    mm->world.map.dirty.push_back(c.dirty);
    mm->world.map.asked.clear();
    null->ClearLog();
    MM::Render(false);
    EXPECT_TRUE(Logged(c.viewport)) << c.what;
    ASSERT_EQ(mm->world.map.asked.size(), 1u) << c.what;
    const KOB::Box& s = mm->world.map.asked[0];
    EXPECT_EQ(s.min.x, c.searched.min.x) << c.what;
    EXPECT_EQ(s.min.y, c.searched.min.y) << c.what;
    EXPECT_EQ(s.max.x, c.searched.max.x) << c.what;
    EXPECT_EQ(s.max.y, c.searched.max.y) << c.what;
    // The clear first, drawn as it is, then the marks blended.
    const auto draws = TargetDraws();
    ASSERT_FALSE(draws.empty()) << c.what;
    EXPECT_EQ(draws[0]->states.values[Gfx::ST_BLEND], 0u) << c.what;
    for (const Gfx::Vertex& v : draws[0]->vertices) EXPECT_EQ(v.color, 0u) << c.what;
  }
  // Forced: the dirty box is dropped and the whole target drawn.
  mm->world.map.dirty.push_back(B(100, 100, 200, 200));
  null->ClearLog();
  MM::Render(true);
  EXPECT_TRUE(Logged("SetViewport 0 0 256 256 0 0"));
  EXPECT_TRUE(mm->world.map.dirty.empty());
}

// The projection stretches the scissor rectangle over clip space: a point of the map lands on
// the same target pixel as in a redraw of the whole target.
TEST_F(MinimapTest, APartialRedrawPutsMarksWhereAWholeOneDoes) {
  mm->Place("RedMark", 10000, 12000);
  mm->world.now = 1000;
  MM::Render(true);
  mm->world.now = 2000;
  mm->world.map.dirty.push_back(B(10000, 12000, 10000, 12000));
  null->ClearLog();
  MM::Render(false);
  const auto draws = TargetDraws();
  ASSERT_EQ(draws.size(), 2u);
  const Gfx::NullDevice::DrawRecord& d = *draws[1];
  // The area 6000..14000 x 8000..16000: pixels 60..140 x 80..160.
  const auto apply = [](const float* m, float x, float y, float& ox, float& oy) {
    ox = x * m[0] + y * m[4] + m[12];
    oy = x * m[1] + y * m[5] + m[13];
  };
  float wx = 0, wy = 0, cx = 0, cy = 0;
  apply(d.transforms[Gfx::TR_WORLD], 10000, 12000, wx, wy);
  apply(d.transforms[Gfx::TR_PROJECTION], wx, wy, cx, cy);
  // Clip space of the 80 x 80 viewport at (60, 80) back to target pixels.
  EXPECT_NEAR(60 + (cx + 1) / 2 * 80, 10000.0f * 256 / kMapSize, 1e-3);
  EXPECT_NEAR(80 + (1 - cy) / 2 * 80, 12000.0f * 256 / kMapSize, 1e-3);
  EXPECT_TRUE(Logged("SetViewport 60 80 80 80 0 0"));
}

// Without force the layer is redrawn at most every 300 ms; forced always. Without a dirty box an
// unforced redraw has nothing to do.
TEST_F(MinimapTest, UnforcedRedrawsWaitThreeHundredMilliseconds) {
  mm->world.now = 1000;
  MM::Render(true);
  EXPECT_EQ(MM::GetLastRenderTime(), 1000);
  struct Case {
    std::int32_t now;
    bool force;
    bool drawn;
  } const cases[] = {
      {1200, false, false}, {1299, false, false}, {1300, false, true}, {1400, false, false},
      {1410, true, true},   {1415, true, true},   {1714, false, false}, {1715, false, true},
  };
  for (const Case& c : cases) {
    mm->world.now = c.now;
    mm->world.map.dirty.push_back(B(100, 100, 200, 200));
    null->ClearLog();
    MM::Render(c.force);
    EXPECT_EQ(!TargetDraws().empty(), c.drawn) << c.now;
    if (c.drawn) {
      EXPECT_EQ(MM::GetLastRenderTime(), c.now);
    }
    mm->world.map.dirty.clear();
  }
  mm->world.now = 5000;
  null->ClearLog();
  MM::Render(false);
  EXPECT_TRUE(TargetDraws().empty()) << "no dirty box";
  EXPECT_EQ(MM::GetLastRenderTime(), 1715);
}

// Two unforced calls 200 ms apart through the engine's frames: one redraw.
TEST_F(MinimapTest, FramesTwoHundredMillisecondsApartRedrawOnce) {
  mm->world.now = 1000;
  MM::Render(true);
  int redraws = 0;
  for (std::int32_t now : {1400, 1600}) {
    mm->world.now = now;
    mm->world.map.dirty.push_back(B(100, 100, 200, 200));
    null->ClearLog();
    mm->engine->PrepareFrame(now);
    mm->engine->RenderScene();
    mm->engine->FinishFrame();
    MM::Render(false);
    mm->engine->EndFrame();
    redraws += !TargetDraws().empty();
  }
  EXPECT_EQ(redraws, 1);
}

// A target that lost its contents (a device reset) is redrawn whole by the next unforced call.
TEST_F(MinimapTest, ALostTargetIsRedrawnWhole) {
  mm->world.now = 1000;
  MM::Render(true);
  ASSERT_TRUE(mm->engine->GetDevice()->IsRenderTargetFilled(MM::GetTarget()));
  ASSERT_TRUE(mm->engine->GetDevice()->Reset());
  ASSERT_FALSE(mm->engine->GetDevice()->IsRenderTargetFilled(MM::GetTarget()));
  mm->world.now = 2000;
  null->ClearLog();
  MM::Render(false);
  EXPECT_TRUE(Logged("SetViewport 0 0 256 256 0 0"));
  EXPECT_TRUE(mm->engine->GetDevice()->IsRenderTargetFilled(MM::GetTarget()));
}

// Equal corners hide the panel: no forced redraw and nothing drawn in the frame; a visible
// rectangle forces one and draws its layers inside it.
TEST_F(MinimapTest, AHiddenRectangleDrawsNothing) {
  mm->world.now = 1000;
  null->ClearLog();
  MM::SetRect(B(40, 30, 40, 30));
  EXPECT_TRUE(TargetDraws().empty());
  mm->engine->PrepareFrame(0);
  mm->engine->RenderScene();
  null->ClearLog();
  mm->engine->FinishFrame();
  for (const std::string& l : null->GetLog()) EXPECT_NE(l.rfind("SetViewport 40 30", 0), 0u) << l;
  EXPECT_TRUE(null->GetDraws().empty());

  MM::SetRect(B(40, 30, 140, 110));
  EXPECT_FALSE(TargetDraws().empty()) << "a shown panel forces a redraw";
  null->ClearLog();
  mm->engine->FinishFrame();
  EXPECT_TRUE(Logged("SetViewport 40 30 100 80 0 1"));
  EXPECT_FALSE(null->GetDraws().empty()) << "the objects layer";
  mm->engine->EndFrame();
}

// The rectangle arrives in window pixels and is kept in back-buffer pixels.
TEST_F(MinimapTest, TheRectangleIsScaledFromTheWindowToTheBackBuffer) {
  const int w = KOB::Terminal::GetWidth(), h = KOB::Terminal::GetHeight();
  KOB::Terminal::SetSize(1024, 768, false);
  MM::SetRect(KOB::Box(KOB::Point(512, 384, 3), KOB::Point(1024, 768, 4)));
  const KOB::Box r = MM::GetRect();
  KOB::Terminal::SetSize(w, h, false);
  EXPECT_EQ(r.min.x, 160);  // 512 * 320 / 1024
  EXPECT_EQ(r.min.y, 120);
  EXPECT_EQ(r.max.x, 320);
  EXPECT_EQ(r.max.y, 240);
  EXPECT_EQ(r.min.z, 3);
  EXPECT_EQ(r.max.z, 4);
}

// No session draws nothing; a realm without a size (no terrain) has nothing to scale the marks
// to and draws nothing either.
TEST_F(MinimapTest, NoWorldOrAMapWithoutASizeDrawsNothing) {
  mm->Place("RedMark", 0, 0);
  TestWorld* world = g_World;
  g_World = nullptr;
  null->ClearLog();
  MM::Render(true);
  EXPECT_TRUE(TargetDraws().empty());
  EXPECT_EQ(MM::GetLastRenderTime(), 0);
  g_World = world;
  world->size = 0;
  world->now = 1000;
  MM::Render(true);
  EXPECT_TRUE(TargetDraws().empty());
}

// A rectangle of no width or no height is not hidden but has no pixels: nothing is drawn (its
// quad would be placed by dividing by its size).
TEST_F(MinimapTest, ARectangleWithoutAreaDrawsNothing) {
  mm->world.now = 1000;
  for (const KOB::Box& r : {B(40, 30, 40, 110), B(40, 30, 140, 30), B(140, 110, 40, 30)}) {
    MM::SetRect(r);
    null->ClearLog();
    mm->engine->FinishFrame();
    EXPECT_TRUE(null->GetDraws().empty()) << r.min.x << "," << r.min.y << " " << r.max.x << "," << r.max.y;
  }
}

TEST(MinimapOutline, SidePlanesThatDoNotCrossOnTheGroundGiveNoOutline) {
  Frustum f;
  // Left and top both vertical in x: parallel in the horizontal.
  f.planes[2] = {1, 0, 0, -1};
  f.planes[3] = {-1, 0, 0, 5};
  f.planes[4] = {0, 1, 0, -1};
  f.planes[5] = {2, 0, 0.5f, 3};
  Gfx::Vertex band[MM::kOutlineVertices];
  EXPECT_FALSE(MM::BuildOutline(f, 0, 25600, 430, band));
}

// A camera straight above the middle of the map looking down: the four corners around the middle,
// the near ones fainter than the far ones, the rim see-through.
TEST(MinimapOutline, ACameraLookingDownOutlinesTheGroundBelowIt) {
  Camera camera;
  camera.aspect = 1;
  camera.fovX = camera.fovY = 1.0f;
  camera.nearZ = 1;
  camera.farZ = 1000;
  camera.frame.LookAt({128, 100, 60}, {128, 128, 0}, {0, 0, 1});
  Frustum f;
  f.BuildFromCamera(camera);
  Gfx::Vertex band[MM::kOutlineVertices];
  ASSERT_TRUE(MM::BuildOutline(f, 0, 25600, 1024, band));
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(band[i].x, -0.9f) << i;
    EXPECT_LT(band[i].x, 0.9f) << i;
    EXPECT_GT(band[i].y, -0.9f) << i;
    EXPECT_LT(band[i].y, 0.9f) << i;
  }
  EXPECT_EQ(band[0].color, 0x0FA3A3A3u);
  EXPECT_EQ(band[3].color, 0x1FA3A3A3u);
  for (int i = 4; i < 12; ++i) EXPECT_EQ(band[i].color, 0x007F7F7Fu) << i;
  for (std::uint16_t i : MM::kOutlineIndices) EXPECT_LT(i, MM::kOutlineVertices);
}

// The whole panel on OpenGL: a small hilly terrain, a few marks and the outline of the view.
TEST(MinimapGL, PanelOfASmallMapMatchesGolden) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) == "dummy") setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  if (!Gfx::CreateOffscreenDevice(8, 8, error)) GTEST_SKIP() << "no OpenGL 3.3 context (" << error << ")";
  MinimapWorld mm([](int w, int h, std::uint32_t, std::string& e) { return Gfx::CreateOffscreenDevice(w, h, e); },
                  128, 128, "[RenderConfig]\nTerrainTexture=1\n");
  ASSERT_TRUE(mm.ok);
  TAZ::TerrainTextures::Clear();
  TAZ::TerrainTextures::Load("Data/terrain.xml");
  FrameGlobals& g = mm.engine->GetGlobals();
  g.SunColor = {0.8f, 0.75f, 0.6f, 1};
  g.SkyColor = {0.35f, 0.4f, 0.45f, 1};
  g.SunDirWorld = {-0.5f, 0.3f, -0.8f, 0};
  g.FogEnd = 300;
  auto ground = std::make_unique<TAZ::Terrain>();
  ground->Allocate(65);
  // A round hill towards the panel's top right (world x small, y large: the north-east).
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 65; ++x) {
      const float d = std::hypot(float(x - 16), float(y - 44));
      ground->GetHeights()[y * 65 + x] = KOB::u16(1000 + std::max(0.0f, 4000 - 400 * d));
    }
  ground->InvalidateHeights(B(0, 0, kMapSize, kMapSize));
  mm.engine->SetTerrain(ground.get(), &mm.world.map);
  Camera camera;
  mm.engine->SetCamera(&camera);
  camera.aspect = 1;
  camera.fovX = camera.fovY = 1.0f;
  camera.nearZ = 1;
  camera.farZ = 1000;
  camera.frame.LookAt({100, 60, 80}, {100, 120, 0}, {0, 0, 1});
  // Marks: red near the origin (the panel's bottom right), blue towards the far corner (its top
  // left), and one at the middle.
  mm.Place("RedMark", 3000, 3000);
  mm.Place("BlueMark", 20000, 21000);
  mm.Place("RedMark", 12800, 12800);
  mm.Place("Unmarked", 6000, 18000);
  mm.world.now = 1000;
  mm.engine->PrepareFrame(0);
  MM::SetRect(B(0, 0, 128, 128));
  mm.engine->RenderScene();
  mm.engine->FinishFrame();
  Image shot;
  ASSERT_TRUE(mm.engine->GetDevice()->CaptureBackBuffer(nullptr, shot));
  mm.engine->EndFrame();
  mm.engine->SetTerrain(nullptr);
  TAZ::TerrainTextures::Clear();
  KOBTest::Picture p;
  p.width = shot.width;
  p.height = shot.height;
  p.bgra = shot.bgra;
  EXPECT_TRUE(KOBTest::MatchesGolden("minimap-panel-128x128.png", p));
}

}  // namespace
