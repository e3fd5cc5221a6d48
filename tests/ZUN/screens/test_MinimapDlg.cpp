// The minimap panel over a desktop in memory with the sample layout: the click table of the map
// area on a sloped terrain, the camera moved by a click, the rectangle the renderer gets after a
// paint, when hidden and when the panel goes, and the realm's name.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/uiResLoader.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiTextW.h"
#include "KOB/fs.h"
#include "TAZ/geTerrain.h"
#include "XJ/xjCamera.h"
#include "XJ/xjMinimap.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/screens/MinimapDlg.h"
#include "ZUN/shell/GameState.h"
#include "../../DOKA/MemDesktop.h"
#include "support/MemFS.h"

namespace {

using DOKA::CMinimapDlg;
using DOKA::Point;
using DOKA::Rect;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 65 samples a side: a side of 25600 world units; the ground rises by 10 per lattice step (400
// units) eastwards, so it stands at x / 40.
struct Slope {
  TAZ::Terrain terrain;
  Slope() {
    terrain.Allocate(65);
    for (int y = 0; y < 65; ++y)
      for (int x = 0; x < 65; ++x) terrain.GetHeights()[y * 65 + x] = KOB::u16(x * 10);
  }
};

TEST(MinimapClick, TheAreaMapsOntoTheWorldWithItsTopLeftPixelAtTheFarCorner) {
  Slope slope;
  const KOB::s32 S = slope.terrain.GetWorldSize();
  ASSERT_EQ(S, 25600);
  // A 200 x 200 area as the sample layout places it at 800 x 600.
  const Rect area{8, 392, 207, 591};
  const struct {
    const char* what;
    Point p;
    bool moves;
    KOB::s32 x, y;
  } cases[] = {
      {"top-left pixel", {8, 392}, true, S, S},
      {"bottom-right pixel", {207, 591}, true, S / 200, S / 200},
      {"top-right pixel", {207, 392}, true, S / 200, S},
      {"centre", {108, 492}, true, 100 * S / 200, 100 * S / 200},
      {"one left of the area", {7, 450}, false, 0, 0},
      {"one right of the area", {208, 450}, false, 0, 0},
      {"one above the area", {100, 391}, false, 0, 0},
      {"one below the area", {100, 592}, false, 0, 0},
  };
  for (const auto& c : cases) {
    // The eye 2000 units south of the look-at point and 3000 above the ground.
    KOB::Point lookat(6000, 6000, 150), eye(6000, 4000, 3150);
    const bool moved = CMinimapDlg::MapClickCamera(area, c.p, slope.terrain, eye, lookat);
    EXPECT_EQ(moved, c.moves) << c.what;
    if (!c.moves) {
      EXPECT_EQ(lookat, KOB::Point(6000, 6000, 150)) << c.what;
      EXPECT_EQ(eye, KOB::Point(6000, 4000, 3150)) << c.what;
      continue;
    }
    // The eye follows by the same horizontal step and keeps its height above the ground; the
    // look-at point stands on the ground under the new eye.
    // Queries stop at the last unit before the far edge.
    const KOB::s32 ground = (c.x < S ? c.x : S - 1) / 40;
    EXPECT_EQ(lookat, KOB::Point(c.x, c.y, ground)) << c.what;
    EXPECT_EQ(eye, KOB::Point(c.x, c.y - 2000, 3150 - 150 + ground)) << c.what;
  }
  // An area of one pixel: every click on it stands for the far corner.
  KOB::Point lookat(0, 0, 0), eye(0, 0, 100);
  EXPECT_TRUE(CMinimapDlg::MapClickCamera(Rect{5, 5, 5, 5}, Point{5, 5}, slope.terrain, eye, lookat));
  EXPECT_EQ(lookat.x, S);
  EXPECT_EQ(lookat.y, S);
}

const TAZ::Terrain* g_Terrain = nullptr;
const TAZ::Terrain* TestTerrain() { return g_Terrain; }

struct MinimapPanel : ::testing::Test {
  KOB::RCPtr<KOBTest::MemFS> mem;
  DOKA::CDefRL resources;
  void SetUp() override {
    mem = new KOBTest::MemFS;
    for (const char* name : {"minimap.ini", "GalleryStyles.ini"})
      mem->Put(std::string("data/doka/") + name, ReadFile(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name));
    const std::string font = ReadFile(std::string(ZUN_TEST_DATA) + "/apf-good.apf");
    for (const char* name : {"Sans14.apf", "Sans14b.apf", "Sans16b.apf"})
      mem->Put(std::string("ui/doka/Fonts/") + name, font);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    DOKA::SetResourceLoader(&resources);
  }
  void TearDown() override {
    CMinimapDlg::SetTerrainSource(nullptr);
    XJ::SetScriptCameras(nullptr);
    g_Terrain = nullptr;
    ZUN::GameState::Data() = ZUN::GameState::Shared{};
    DOKA::SetResourceLoader(nullptr);
    KOB::FS::ClearRoot();
  }
  static KOB::Box Box(int l, int t, int r, int b) {
    return KOB::Box{{l, t, KOB::kNoHeight}, {r, b, KOB::kNoHeight}};
  }
  static std::vector<int> Corners(const KOB::Box& b) {
    return {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
  }
  static std::vector<int> Sent() { return Corners(XJ::Minimap::GetRect()); }
  static std::string Text(DOKA::CUITextW* text) {
    char buffer[256] = {};
    text->GetText(buffer, sizeof buffer);
    return buffer;
  }
};

TEST_F(MinimapPanel, TheRendererGetsTheMapAreaAtThePaintAfterEveryShowingAndNothingWhileHidden) {
  DokaTest::MemDesktop screen{640, 480};
  XJ::Minimap::SetRect(Box(0, 0, 0, 0));
  auto* minimap = new CMinimapDlg(screen.desktop);
  ASSERT_EQ(minimap->GetLoadResult(), nullptr);
  ASSERT_TRUE(minimap->IsReady());
  minimap->SetRect(Rect{100, 50, 299, 249}, true, true);
  // Sent with the next paint, right and bottom one past the area.
  EXPECT_EQ(Sent(), Corners(Box(0, 0, 0, 0)));
  screen.Pass();
  const Rect area = minimap->GetControl<DOKA::CUIControl>(CMinimapDlg::kIdMapArea)->Bounds();
  EXPECT_EQ(area, (Rect{112, 72, 287, 247}));
  EXPECT_EQ(Sent(), Corners(Box(112, 72, 288, 248)));
  // Hidden, the renderer draws no minimap at once; shown again, the same place at the next paint.
  minimap->SetShown(false);
  EXPECT_FALSE(minimap->HasStyle(DOKA::kStyleVisible));
  EXPECT_TRUE(XJ::Minimap::IsHidden(XJ::Minimap::GetRect()));
  screen.Pass();
  EXPECT_TRUE(XJ::Minimap::IsHidden(XJ::Minimap::GetRect()));
  minimap->SetShown(true);
  EXPECT_TRUE(minimap->HasStyle(DOKA::kStyleVisible));
  screen.Pass();
  EXPECT_EQ(Sent(), Corners(Box(112, 72, 288, 248)));
  // A new place is sent again.
  minimap->SetRect(Rect{0, 0, 199, 199}, true, true);
  screen.Pass();
  EXPECT_EQ(Sent(), Corners(Box(12, 22, 188, 198)));
  delete minimap;
  EXPECT_TRUE(XJ::Minimap::IsHidden(XJ::Minimap::GetRect()));
}

TEST_F(MinimapPanel, WithoutTheMapAreaThePanelsOwnRectangleIsSentAndClicksDoNothing) {
  mem->Put("data/doka/minimap.ini",
           "[minimap]\nType=Dialog\nRectWH=0,0,100,80\n[minimap Objects]\n");
  DokaTest::MemDesktop screen{640, 480};
  auto* minimap = new CMinimapDlg(screen.desktop);
  ASSERT_TRUE(minimap->IsReady());
  minimap->SetRect(Rect{10, 20, 109, 99}, true, true);
  screen.Pass();
  EXPECT_EQ(Sent(), Corners(Box(10, 20, 110, 100)));
  XJ::CameraRig rig;
  rig.rts.SetCamera(KOB::Point(1000, 1000, 500), KOB::Point(1000, 2000, 0), 0);
  XJ::SetScriptCameras(&rig);
  Slope slope;
  g_Terrain = &slope.terrain;
  CMinimapDlg::SetTerrainSource(TestTerrain);
  minimap->OnMouse(DOKA::kMsgLeftDown, Point{50, 50});
  KOB::Point eye, lookat;
  rig.rts.GetPosLookat(eye, lookat);
  EXPECT_EQ(lookat, KOB::Point(1000, 2000, 0));
  delete minimap;
  // Without its layout the panel is not ready.
  mem->Delete("data/doka/minimap.ini");
  auto* missing = new CMinimapDlg(screen.desktop);
  EXPECT_FALSE(missing->IsReady());
  EXPECT_NE(missing->GetLoadResult(), nullptr);
  delete missing;
}

TEST_F(MinimapPanel, ALeftPressInTheMapMovesTheStrategyCameraWhenThereIsOneAndATerrain) {
  DokaTest::MemDesktop screen{640, 480};
  auto* minimap = new CMinimapDlg(screen.desktop);
  minimap->SetRect(Rect{0, 0, 199, 199}, true, true);
  const Rect area = minimap->GetControl<DOKA::CUIControl>(CMinimapDlg::kIdMapArea)->Bounds();
  ASSERT_EQ(area, (Rect{12, 22, 187, 197}));
  Slope slope;
  XJ::CameraRig rig;
  const KOB::Point eye0(6000, 4000, 3150), lookat0(6000, 6000, 150);
  auto reset = [&] { rig.rts.SetCamera(eye0, lookat0, 0); };
  auto lookat = [&] {
    KOB::Point e, l;
    rig.rts.GetPosLookat(e, l);
    return l;
  };
  CMinimapDlg::SetTerrainSource(TestTerrain);
  // No camera, no terrain: nothing happens.
  g_Terrain = &slope.terrain;
  reset();
  minimap->OnMouse(DOKA::kMsgLeftDown + DOKA::kMsgFromChild, Point{12, 22});
  EXPECT_EQ(lookat(), lookat0);
  XJ::SetScriptCameras(&rig);
  g_Terrain = nullptr;
  minimap->OnMouse(DOKA::kMsgLeftDown + DOKA::kMsgFromChild, Point{12, 22});
  EXPECT_EQ(lookat(), lookat0);
  g_Terrain = &slope.terrain;
  // Other buttons and moves are not used; a press on the frame outside the map does nothing.
  for (KOB::u32 code : {DOKA::kMsgRightDown, DOKA::kMsgMouseMove, DOKA::kMsgLeftUp}) {
    minimap->OnMouse(code, Point{12, 22});
    EXPECT_EQ(lookat(), lookat0) << code;
  }
  minimap->OnMouse(DOKA::kMsgLeftDown, Point{5, 5});
  EXPECT_EQ(lookat(), lookat0);
  // A press on the map itself (the child) and on the panel at a map point.
  for (KOB::u32 code : {DOKA::kMsgLeftDown + DOKA::kMsgFromChild, DOKA::kMsgLeftDown}) {
    reset();
    minimap->OnMouse(code, Point{12, 22});
    EXPECT_EQ(lookat(), KOB::Point(25600, 25600, 639)) << code;
    KOB::Point e, l;
    rig.rts.GetPosLookat(e, l);
    EXPECT_EQ(e, KOB::Point(25600, 23600, 3639)) << code;
  }
  delete minimap;
}

TEST_F(MinimapPanel, TheRealmNameIsTheTranslatedNameOfTheRealmPlayedWhileThePanelShows) {
  DokaTest::MemDesktop screen{640, 480};
  auto* minimap = new CMinimapDlg(screen.desktop);
  DOKA::CUITextW* name = minimap->GetControl<DOKA::CUITextW>(CMinimapDlg::kIdRealmName);
  ASSERT_NE(name, nullptr);
  ZUN::RealmEntry realm;
  realm.id = KOB::Atom("North");
  realm.description = "[[1][The northern hills][]]";
  ZUN::GameState::Data().currentRealm = &realm;
  minimap->SetShown(true);
  EXPECT_EQ(Text(name), "The northern hills");
  // Hidden, the name is not touched.
  minimap->SetShown(false);
  ZUN::GameState::Data().currentRealm = nullptr;
  minimap->UpdateRealmName();
  EXPECT_EQ(Text(name), "The northern hills");
  minimap->SetShown(true);
  EXPECT_EQ(Text(name), "");
  delete minimap;
}

// A name wider than its caption is shortened to whole words and "..." so that it fits the panel;
// a single word too wide alone is cut by characters; a name that fits stays whole.
TEST_F(MinimapPanel, TheRealmNameFitsItsCaption) {
  DokaTest::MemDesktop screen{640, 480};
  auto* minimap = new CMinimapDlg(screen.desktop);
  DOKA::CUITextW* name = minimap->GetControl<DOKA::CUITextW>(CMinimapDlg::kIdRealmName);
  ASSERT_NE(name, nullptr);
  const KOB::s32 room = name->Bounds().Width() - 4;
  struct Case {
    std::string description;
    std::string starts;  // what the caption begins with
    bool whole;
  } const cases[] = {
      {"A valley", "A valley", true},
      {"A green valley with a pond and a long river that winds between the hills", "A green valley", false},
      {std::string(200, 'W'), "WWW", false},
  };
  const auto bracketed = [](const std::string& text) { return "[[1][" + text + "][]]"; };
  ZUN::RealmEntry realm;
  realm.id = KOB::Atom("Long");
  ZUN::GameState::Data().currentRealm = &realm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description.substr(0, 30));
    realm.description = bracketed(c.description);
    minimap->SetShown(true);
    const std::string shown = Text(name);
    EXPECT_LE(DOKA::GetTextWidthUtf8(name->GetFont(), shown.c_str(), -1), room);
    EXPECT_EQ(shown.rfind(c.starts, 0), 0u) << shown;
    if (c.whole) {
      EXPECT_EQ(shown, c.description);
    } else {
      ASSERT_GE(shown.size(), 3u);
      EXPECT_EQ(shown.substr(shown.size() - 3), "...");
      EXPECT_LT(shown.size(), c.description.size());
    }
    minimap->SetShown(false);
  }
  // Words are kept whole: the shortened name ends at a word of the original.
  realm.description = bracketed(cases[1].description);
  minimap->SetShown(true);
  const std::string shown = Text(name);
  const std::string kept = shown.substr(0, shown.size() - 3);
  EXPECT_EQ(cases[1].description.substr(0, kept.size() + 1), kept + " ");
  delete minimap;
}

}  // namespace
