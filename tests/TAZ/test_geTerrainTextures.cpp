// The terrain texture table read from its XML file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "TAZ/geTerrainTextures.h"
#include "support/MemFS.h"

namespace {

namespace TT = TAZ::TerrainTextures;
using KOB::RCPtr;

// Each test writes XML into an in-memory file system mounted as the root, has the loader parse it,
// and reads the result back through the free functions of TT. The table, the mounted root and the
// debug flag are process-wide, so SetUp and TearDown both clear the table, and TearDown also
// restores the flag and the root.
class TextureTable : public ::testing::Test {
 protected:
  void SetUp() override {
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(RCPtr<KOB::IFileSystem>(mem.Get()));
    TT::Clear();
    debugWas = KOB::Debug::g_CatDebug.enabled;
  }
  void TearDown() override {
    KOB::Debug::g_CatDebug.enabled = debugWas;
    TT::Clear();
    KOB::FS::ClearRoot();
  }
  // The path is the same for every call, so a second Load replaces the file's text.
  void Load(const std::string& xml) {
    mem->Put("data/terrain.xml", xml);
    TT::Load("data/terrain.xml");
  }
  RCPtr<KOBTest::MemFS> mem;
  bool debugWas = true;
};

TEST_F(TextureTable, RecordsByIndexWithGapsAndOverwrites) {
  Load(R"(<t>
    <terrain idx="3" name="Sand" texture="s.dds" diffuse="sd" bump="sb" vertical="yes"/>
    <terrain idx="0" name="Grass" texture="g.dds" vertical="0"/>
    <terrain idx="4" name="Scree" vertical=""/>
    <terrain idx="5" name="Cliff" vertical="1"/>
    <road idx="1" name="Paved" tiles="2,5" texture="p.dds" border="pb" borderdiffuse="pbd"
          borderbump="pbb" border-tiles="1.5"/>
    <road idx="1" name="Paved2"/>
    <road idx="-1" name="Negative"/>
    <terrain idx="-7" name="Negative"/>
    <cloudsshadow tiles="3" texture="c1"/>
    <cloudsshadow tiles="8" texture="c.dds" speedX="0,25" speedY="-1"/>
  </t>)");
  // The count is the highest index plus one: indices 0, 3, 4 and 5 give 6, and the gaps at 1 and 2
  // read as empty records.
  ASSERT_EQ(TT::GetTerrainCount(), 6);
  EXPECT_STREQ(TT::GetTerrainName(1), "");
  EXPECT_FALSE(TT::IsTerrainVertical(1));
  EXPECT_STREQ(TT::GetTerrainName(3), "Sand");
  EXPECT_STREQ(TT::GetTerrainBump(3), "sb");
  EXPECT_STREQ(TT::GetTerrainIcon(3), "UI/editor/s.dds");
  struct {
    int index;
    bool vertical;
  } vertical[] = {{0, false}, {3, true}, {4, false}, {5, true}};
  // An empty vertical attribute counts as false like "0", while "yes" and "1" count as true.
  for (auto v : vertical) EXPECT_EQ(TT::IsTerrainVertical(v.index), v.vertical) << v.index;
  // The later element of an index overwrites the record; a road without tiles has tiles 0.
  ASSERT_EQ(TT::GetRoadCount(), 2);
  // The negative index adds no record, so the highest road index stays 1 and the count 2.
  EXPECT_STREQ(TT::GetRoadName(1), "Paved2");
  EXPECT_EQ(TT::GetRoadTiles(1), 0.0f);
  EXPECT_STREQ(TT::GetRoadBorder(1), "");
  // A decimal comma is read like a point, so "0,25" gives 0.25.
  EXPECT_FLOAT_EQ(TT::GetCloudsShadowSpeedX(), 0.25f);
  EXPECT_FLOAT_EQ(TT::GetCloudsShadowSpeedY(), -1.0f);
  EXPECT_STREQ(TT::GetCloudsShadowTexture(), "c.dds");
  EXPECT_FLOAT_EQ(TT::GetCloudsShadowTiles(), 8.0f);
  EXPECT_EQ(TT::FindTerrainIndex("Sand"), 3);
  EXPECT_EQ(TT::FindTerrainIndex("Grass"), 0);
  // 0 is both the index of Grass and the answer for a name not found. "Scre" giving 0 instead of 4
  // shows that a prefix does not match.
  EXPECT_EQ(TT::FindTerrainIndex("grass"), 0);
  EXPECT_EQ(TT::FindTerrainIndex("Nothing"), 0);
  EXPECT_EQ(TT::FindTerrainIndex("Scre"), 0);
  EXPECT_EQ(TT::FindRoadIndex("Paved2"), 1);
}

TEST_F(TextureTable, RoadFieldsAndDecimalCommas) {
  Load(R"(<t><road idx="0" name="Dirt" tiles="2,5" texture="d.dds" diffuse="dd" bump="db"
          border="b" borderdiffuse="bd" borderbump="bb" border-tiles="0.5"/></t>)");
  EXPECT_FLOAT_EQ(TT::GetRoadTiles(0), 2.5f);
  EXPECT_STREQ(TT::GetRoadIcon(0), "UI/editor/d.dds");
  EXPECT_STREQ(TT::GetRoadDiffuse(0), "dd");
  EXPECT_STREQ(TT::GetRoadBump(0), "db");
  EXPECT_STREQ(TT::GetRoadBorderDiffuse(0), "bd");
  EXPECT_STREQ(TT::GetRoadBorderBump(0), "bb");
  EXPECT_FLOAT_EQ(TT::GetRoadBorderTiles(0), 0.5f);
}

TEST_F(TextureTable, ParseErrorsEndTheProgramOnlyWhileDebugIsOn) {
  // The first element is complete and the second breaks off inside an attribute, so exactly one
  // record can be read.
  const std::string broken = R"(<t><terrain idx="0" name="Grass"/><terrain idx="1" name=)";
  KOB::Debug::g_CatDebug.enabled = false;
  Load(broken);
  ASSERT_EQ(TT::GetTerrainCount(), 1);  // what was read before the error stays
  EXPECT_STREQ(TT::GetTerrainName(0), "Grass");
  // A file that cannot be opened leaves the earlier record in place.
  TT::Load("data/missing.xml");
  EXPECT_EQ(TT::GetTerrainCount(), 1);
  KOB::Debug::g_CatDebug.enabled = true;
  try {
    Load(broken);
    FAIL();
  } catch (const KOB::ExCritical& e) {
    // Shown to the player as it stands, closed by the end's own sentence.
    EXPECT_EQ(e.GetMessage().rfind("[[][Error parsing 'data/terrain.xml:1:", 0), 0u)
        << e.GetMessage();
    EXPECT_NE(e.GetMessage().find("! Game will now close.][]]"), std::string::npos) << e.GetMessage();
  }
  EXPECT_THROW(TT::Load("data/missing.xml"), KOB::ExCritical);
}

TEST_F(TextureTable, TheSampleTableHasTwoTerrainsAndTwoRoads) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/../../data/Data/terrain.xml");
  std::string xml((std::istreambuf_iterator<char>(in)), {});
  // A file that failed to open would yield an empty string, so this stops the test before the
  // counts mislead.
  ASSERT_FALSE(xml.empty());
  Load(xml);
  EXPECT_EQ(TT::GetTerrainCount(), 2);
  EXPECT_EQ(TT::GetRoadCount(), 2);
  EXPECT_TRUE(TT::IsTerrainVertical(1));
  EXPECT_EQ(TT::FindRoadIndex("PavedRoad"), 1);
}

}  // namespace
