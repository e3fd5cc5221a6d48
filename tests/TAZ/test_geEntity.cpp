// Entity files, the entities built from them and the entity manager's registries and lookups.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crProgressiveLoad.h"
#include "KOB/crUtil.h"
#include "KOB/fs.h"
#include "TAZ/geEntity.h"
#include "TAZ/geEntityPersist.h"
#include "TAZ/geTerrainTextures.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCmp.h"
#include "ClassFixture.h"
#include "KOB/fsWin.h"
#include "support/MemFS.h"

namespace {

using namespace TAZ;
using KOB::Point;
using KOB::RCPtr;

// Lines passed to Capture, in the order they were logged. SetUp empties the list before each
// EntityTest, and tests that care about one step clear it again just before that step.
std::vector<std::string> g_Log;
void Capture(const char* line) { g_Log.push_back(line); }

// Counts lines that contain the text, not occurrences: each comparison adds 0 or 1, so a line that
// holds the text twice still counts once.
int LogCount(const std::string& part) {
  int n = 0;
  for (const std::string& line : g_Log) n += line.find(part) != std::string::npos;
  return n;
}

// Binary mode keeps the bytes of the file as they are, which matters for the broken samples. A
// missing file records a failure but does not stop the test; the caller then gets an empty string.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(ZUN_TEST_DATA) + "/entities/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The indices here are the values the surface tests expect: "Rock" and "PavedRoad" both give 1.
// Index 0 is also what an unknown terrain name gives, so a test that must prove a name was found
// needs an entry with an index other than 0.
const char* const kTerrain = R"(<t>
  <terrain idx="0" name="Grass"/><terrain idx="1" name="Rock"/>
  <road idx="0" name="DirtRoad"/><road idx="1" name="PavedRoad"/></t>)";

// The fallback has one named state, "idle", and no mesh outside it. So every LoadAll that reads it
// registers the name "idle", and an entity that stands in for a broken file has an empty mesh name
// in its default state.
const char* const kError = R"(<entity path="ui/system"><bsphere value="0,0,5,5"/>
  <state id="idle"><mesh file="error.mesh"/></state></entity>)";

// The elements outside a state make up the default state, index -1. The mixed cases ("Idle",
// "ENTEREXIT", "enterexit") exercise the name rules, "worker" stands between the two "enterexit"
// spots so that sorting has work to do, and "missing.mesh" is the one file that SetUp does not
// provide.
const char* const kHouse = R"(<entity path="Data/Entities/house">
  <mesh file="house.mesh"/>
  <attach name="flag" spot_pos="1,2,3"/>
  <state id="Idle">
    <mesh file="house.mesh"/>
    <material file="shared.mtl"/>
    <anim file="idle.anim" duration="900"/>
    <bsphere value="3,4,0,10"/>
    <attach name="ENTEREXIT" spot_pos="10,-20" spot_angle="90"/>
    <attach name="worker" bone="Arm_L" spot_pos="7,7,7" spot_scale="1.5"/>
    <attach name="enterexit" spot_pos="30,-20"/>
    <attach name="Origin" spot_pos="5,5,5"/>
    <surf type="blockpass" points="0,0;100,0;100,100"/>
    <surf type="blockpass" points="0,0;100,100;0,100"/>
    <surf type="road" name="PavedRoad" points="0,-50;100,-50;100,0"/>
  </state>
  <state id="work">
    <mesh file="missing.mesh"/>
    <anim file="work.anim" duration="2000" action_moment="1500"/>
    <material file="shared.mtl"/>
    <flags noshadow="1"/>
    <step length="40"/>
    <bsphere value="0,0,7,20"/>
    <box min="-1,-2,-3" max="4,5,6"/>
    <attach name="worker" spot_pos="1,1"/>
  </state>
</entity>)";

// Gives each test an empty entity manager over a file system in memory. A test puts its entity
// files into mem, calls LoadAll and then queries the manager. The manager, the terrain tables, the
// file system root and the log category are global, so TearDown undoes each of them before the
// script fixture goes.
struct EntityTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    ScriptFixture::SetUp();
    mem = new KOBTest::MemFS;
    // The root and the fixture share one file system object, so files that a test puts into mem
    // after this call are seen by the loader.
    KOB::FS::SetRoot(RCPtr<KOB::IFileSystem>(mem.Get()));
    mem->Put("data/terrain.xml", kTerrain);
    TerrainTextures::Clear();
    // Terrain and road names in "surf" elements become indices through this table, so it has to be
    // filled before a test loads its entities.
    TerrainTextures::Load("data/terrain.xml");
    mem->Put(kErrorEntityPath, kError);
    mem->Put("ui/system/error.mesh", "m");
    mem->Put("Data/Entities/house/house.mesh", "m");
    mem->Put("Data/Entities/house/shared.mtl", "m");
    mem->Put("Data/Entities/house/idle.anim", "m");
    mem->Put("Data/Entities/house/work.anim", "m");
    mem->Put("Data/Sounds/Entities/house.snd.xml", "<s/>");
    mem->Put("Data/Sounds/Entities/house_work.snd.xml", "<s/>");
    g_Log.clear();
    savedFlags = g_CatEntity.flags;
    g_CatEntity.flags = 1;  // echo, so the test sees the lines
    KOB::Debug::SetEchoFunctions(Capture, Capture);
    // The tests compare exact indices and counts, such as "idle" being state 0, so nothing
    // registered by an earlier test may remain.
    DestroyEntities();
  }
  void TearDown() override {
    DestroyEntities();
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    g_CatEntity.flags = savedFlags;
    TerrainTextures::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  // Scans the game folders and runs the loader to its end.
  void LoadAll() {
    // The scan only collects names and paths; the loader then takes the map over, so files is not
    // used after the move.
    EntityFileMap files;
    ScanGameEntityFiles(files);
    LoadEntities(std::move(files));
  }
  // The value for a missing constant differs from the -1 that GetStateIndex and GetSpotTypeId give
  // for unknown names. A constant that was never registered therefore can't compare equal to a
  // failed lookup.
  s32 Constant(const char* name) {
    auto it = c->m_IntConstants.find(name);
    return it == c->m_IntConstants.end() ? -12345 : it->second;
  }

  // Holding a reference here lets tests add, replace and mark files for as long as the fixture
  // lives.
  RCPtr<KOBTest::MemFS> mem;
  KOB::s32 savedFlags = 0;
};

// Two functions named GetStateName are used here: the global one knows the registered names and
// rejects -1, while the entity's own one accepts -1 as its default state.
TEST_F(EntityTest, StatesAndTheirValues) {
  mem->Put("Buildings/house.ent.xml", kHouse);
  LoadAll();
  Entity* e = FindEntity("house");
  ASSERT_NE(e, nullptr);
  const s32 idle = GetStateIndex("idle"), work = GetStateIndex("work");
  EXPECT_EQ(idle, 0);
  EXPECT_EQ(work, 1);
  EXPECT_EQ(GetStateIndex("Idle"), -1);  // stored with a lower-case first letter
  EXPECT_EQ(GetIdleStateIndex(), idle);
  EXPECT_EQ(GetWalkStateIndex(), -1);
  EXPECT_STREQ(GetStateName(-1), "--invalid state--");
  EXPECT_STREQ(GetStateName(2), "--invalid state--");
  EXPECT_STREQ(e->GetStateName(-1), "default");
  EXPECT_STREQ(e->GetStateName(work), "work");
  EXPECT_TRUE(e->HasState(idle));
  EXPECT_FALSE(e->HasState(-1));
  // Starting from -1, the calls visit 0, then 1, then give -1 again. The end mark equals the index
  // of the default state, so a loop has to stop on it instead of treating it as another state.
  EXPECT_EQ(e->GetNextState(-1), idle);
  EXPECT_EQ(e->GetNextState(idle), work);
  EXPECT_EQ(e->GetNextState(work), -1);

  // Names resolve as written, else under the entity's path; missing ones keep the joined path.
  EXPECT_STREQ(e->GetStateMeshName(idle), "Data/Entities/house/house.mesh");
  EXPECT_STREQ(e->GetStateMeshName(work), "Data/Entities/house/missing.mesh");
  EXPECT_EQ(LogCount("can not locate mesh 'missing.mesh' for the state 'work'"), 1);
  // The count of one over all kinds of file also shows that the meshes, materials and animations
  // of both states were found, since each of those would have added its own line.
  EXPECT_EQ(LogCount("can not locate"), 1);
  EXPECT_STREQ(e->GetStateAnimName(work), "Data/Entities/house/work.anim");
  // The default state exists but has no material, which gives an empty string. A state that the
  // entity lacks gives a null pointer instead, as the mesh name does in the next test.
  EXPECT_STREQ(e->GetStateMaterialName(-1), "");

  EXPECT_EQ(e->GetStateFlags(work), 1);
  EXPECT_EQ(e->GetStateFlags(idle), 0);
  EXPECT_EQ(e->GetStepLength(work), 40);
  EXPECT_EQ(e->GetStepLength(idle), 0);
  EXPECT_EQ(e->GetAnimDuration(work), 2000);
  EXPECT_EQ(e->GetActionMoment(work), 1500);
  EXPECT_EQ(e->GetActionMoment(idle), 0);   // "anim" without "action_moment"
  EXPECT_EQ(e->GetActionMoment(-1), -1);    // no "anim" element at all
  // Sounds are not named in the entity file. They are found by file name: "house" gives the
  // entity's sound and "house_work" that of the state "work". No "house_idle" file exists, so that
  // state's sound is empty.
  EXPECT_STREQ(e->GetSound().GetText(), "house.snd");
  EXPECT_STREQ(e->GetStateSound(work).GetText(), "house_work.snd");
  EXPECT_STREQ(e->GetStateSound(idle).GetText(), "");

  Point lo, hi, centre;
  s32 radius = 0;
  e->GetStateBBox(work, lo, hi);  // given in the file
  EXPECT_EQ(lo, Point(-1, -2, -3));
  EXPECT_EQ(hi, Point(4, 5, 6));
  e->GetStateBBox(idle, lo, hi);  // from the sphere
  // Without a "box" element the box is the sphere's centre minus and plus its radius: 3 - 10 = -7,
  // 4 - 10 = -6 and 0 - 10 = -10, up to 13, 14 and 10.
  EXPECT_EQ(lo, Point(-7, -6, -10));
  EXPECT_EQ(hi, Point(13, 14, 10));
  e->GetBSphere(idle, centre, radius);
  EXPECT_EQ(centre, Point(3, 4, 0));
  EXPECT_EQ(radius, 10);
  // Largest |centre| + radius over the named states: 5 + 10 against 7 + 20.
  EXPECT_EQ(e->GetBoundingRadius(), 27);
}

TEST_F(EntityTest, StatesAnEntityLacksGiveTheFallbacks) {
  mem->Put("Units/a.ent.xml", R"(<entity><state id="idle"/></entity>)");
  mem->Put("Units/b.ent.xml", R"(<entity><state id="run"/></entity>)");
  LoadAll();
  Entity* a = FindEntity("a");
  const s32 run = GetStateIndex("run");
  // If "run" had no index, the loop would get -1 and test the default state, which the entity does
  // have.
  ASSERT_GE(run, 0);
  // Three ways to lack a state: an index registered by another entity, one past all registered
  // names, and one below the default state's -1. The fallbacks must be the same for all three.
  for (s32 s : {run, 99, -2}) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(a->HasState(s));
    EXPECT_EQ(a->GetStateName(s), nullptr);
    EXPECT_EQ(a->GetStateMeshName(s), nullptr);
    // The fallbacks are the reverse of those for missing elements: a lacking state gives step
    // length -1 and action moment 0, whereas a present state gives 0 without "step" and -1 without
    // "anim".
    EXPECT_EQ(a->GetStepLength(s), -1);
    EXPECT_EQ(a->GetActionMoment(s), 0);
    EXPECT_EQ(a->GetSurfaceCount(s), 0);
    EXPECT_EQ(a->GetSurface(s, 0).points[0], Point(0, 0, KOB::kNoHeight));
    // Starting both at 7 shows that the call writes its results even when there is nothing to
    // report.
    s32 first = 7, end = 7;
    a->GetStateSpotRange(s, first, end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 0);
    a->GetSpotRange(s, GetOriginSpotType(), first, end);
    EXPECT_EQ(first, -1);
    KOB::Box box{{1, 2, 3}, {4, 5, 6}};
    a->GetSurfacesBox(s, box);
    EXPECT_EQ(box.min, Point(1, 2, 3));  // unchanged
    a->SetStateRenderData(s, new Entity::StateRenderData);  // deleted at once
    EXPECT_EQ(a->GetStateRenderData(s), nullptr);
  }
  EXPECT_EQ(FindEntity(""), nullptr);
  EXPECT_EQ(FindEntity(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(FindEntity("nope"), nullptr);
}

// All spots of an entity lie in one array, grouped by state: the default state has index 0, "idle"
// 1 to 4 and "work" 5 and 6. Ranges are half open, so end is one past the last spot.
TEST_F(EntityTest, SpotsSortedWithOriginsAndRanges) {
  mem->Put("Buildings/house.ent.xml", kHouse);
  LoadAll();
  Entity* e = FindEntity("house");
  const s32 idle = GetStateIndex("idle"), work = GetStateIndex("work");
  // Default: "Flag"; idle: Enterexit x2, Origin, Worker (sorted, equal names in file order);
  // work: Origin added, Worker.
  ASSERT_EQ(e->GetSpotCount(), 7);
  const char* names[] = {"Flag", "Enterexit", "Enterexit", "Origin", "Worker", "Origin", "Worker"};
  for (s32 n = 0; n < 7; ++n) EXPECT_STREQ(e->GetSpotName(n).GetText(), names[n]) << n;
  EXPECT_EQ(e->GetSpotPos(1), Point(10, -20, KOB::kNoHeight));
  EXPECT_EQ(e->GetSpotPos(2), Point(30, -20, KOB::kNoHeight));
  EXPECT_EQ(e->GetSpotAngle(1), 90);
  // A bone spot keeps only its bone (lower case); its file position goes into the transform.
  EXPECT_STREQ(e->GetSpotBoneName(4).GetText(), "arm_l");
  EXPECT_EQ(e->GetSpotPos(4), Point(0, 0, KOB::kNoHeight));
  // The file's scale of 1.5 goes into the transform, so the spot's own scale stays at the default
  // of 100 percent.
  EXPECT_EQ(e->GetSpotScale(4), 100);
  float m[4][4];
  e->GetSpotMatrix(4, m);
  EXPECT_FLOAT_EQ(m[0][0], 1.5f);
  // Row 3 holds the translation. The file's 7 arrives as 0.07, so positions are divided by 100 on
  // their way into a bone spot's matrix.
  EXPECT_FLOAT_EQ(m[3][0], 0.07f);
  EXPECT_EQ(e->GetSpotPos(5), Point(0, 0, KOB::kNoHeight));  // the added origin

  s32 first = 0, end = 0;
  e->GetStateSpotRange(idle, first, end);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(end, 5);
  // Both "not found" results have first equal to end, so a loop from first to end does nothing in
  // either case. Code that tests first against -1 alone would miss the 0, 0 form.
  struct Case {
    s32 state;
    const char* type;
    s32 first, end;
  } cases[] = {
      {idle, "Enterexit", 1, 3}, {idle, "Origin", 3, 4}, {idle, "Worker", 4, 5},
      {idle, "Flag", 0, 0},                           // several spots: absent type gives 0, 0
      {-1, "Flag", 0, 1},     {-1, "Origin", -1, -1},  // one spot of another type: -1, -1
      {work, "Worker", 6, 7}, {work, "Enterexit", 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    e->GetSpotRange(k.state, GetSpotTypeId(k.type), first, end);
    EXPECT_EQ(first, k.first);
    EXPECT_EQ(end, k.end);
  }
  EXPECT_EQ(GetSpotTypeId("origin"), -1);  // types are stored capitalised
  EXPECT_EQ(GetOriginSpotType(), GetSpotTypeId("Origin"));
  EXPECT_GE(GetOriginSpotType(), kSpotTypeBase);
  // State names and spot types reach scripts as int constants.
  EXPECT_EQ(Constant("esIdle"), idle);
  // The constant's name is a prefix, "es" for states and "sp" for spot types, followed by the name
  // with a capital first letter. The state "work" thus becomes "esWork".
  EXPECT_EQ(Constant("esWork"), work);
  EXPECT_EQ(Constant("spOrigin"), GetOriginSpotType());
  EXPECT_EQ(Constant("spEnterexit"), GetSpotTypeId("Enterexit"));
}

TEST_F(EntityTest, BadSpotIsLoggedOncePerEntity) {
  mem->Put("Units/a.ent.xml", R"(<entity><state id="idle"/></entity>)");
  LoadAll();
  Entity* a = FindEntity("a");
  Entity* err = GetErrorEntity();
  ASSERT_NE(err, nullptr);
  g_Log.clear();
  EXPECT_STREQ(a->GetSpotName(-1).GetText(), "");
  // The count itself is the first index past the end. Together with the two calls that pass -1,
  // this entity gets three bad accesses, which must still give one line.
  EXPECT_EQ(a->GetSpotScale(a->GetSpotCount()), 0);
  float m[4][4];
  a->GetSpotMatrix(-1, m);
  // A bad index yields the identity matrix, so a caller that goes on with it gets no scaling and
  // no offset.
  EXPECT_FLOAT_EQ(m[1][1], 1.0f);
  EXPECT_FLOAT_EQ(m[3][0], 0.0f);
  err->GetSpotAngle(99);
  EXPECT_EQ(LogCount("Invalid spot accessed for entity a"), 1);
  EXPECT_EQ(LogCount("Invalid spot accessed for entity error"), 1);
}

TEST_F(EntityTest, SurfacesKeptValuesBoxAndHashes) {
  mem->Put("Test/shapes.ent.xml", Fixture("surface-shapes.ent.xml"));
  LoadAll();
  Entity* e = FindEntity("shapes");
  ASSERT_NE(e, nullptr);
  const s32 idle = GetStateIndex("idle"), bare = GetStateIndex("bare");
  ASSERT_EQ(e->GetSurfaceCount(idle), 4);
  EXPECT_EQ(e->GetSurface(idle, 0).type, kSurfRoad);
  EXPECT_EQ(e->GetSurface(idle, 0).value, 1);  // PavedRoad
  EXPECT_EQ(e->GetSurface(idle, 0).points[1], Point(20, 0, 4));
  EXPECT_EQ(e->GetSurface(idle, 0).points[0], Point(-5, -7, KOB::kNoHeight));
  EXPECT_EQ(e->GetSurface(idle, 1).value, 1);  // Rock
  // The surface is kept and its value falls back to 0, which is also the index of "Grass".
  EXPECT_EQ(e->GetSurface(idle, 2).value, 0);  // an unknown terrain name
  EXPECT_EQ(e->GetSurface(idle, 3).type, kSurfBlockPass);  // an unknown type
  EXPECT_EQ(e->GetSurface(idle, 4).type, 0);
  KOB::Box box;
  e->GetSurfacesBox(idle, box);
  // The point (20, 0, 4) has a height, yet both corners keep kNoHeight: a surface box spans x and
  // y only.
  EXPECT_EQ(box.min, Point(-5, -7, KOB::kNoHeight));
  EXPECT_EQ(box.max, Point(20, 30, KOB::kNoHeight));
  EXPECT_EQ(e->GetSurfaceHash(idle, kSurfCollision), 0u);
  EXPECT_NE(e->GetSurfaceHash(idle, kSurfRoad), 0u);
  // Type 7 lies past the known surface types, and the lookup answers 0 as it does for a type
  // without surfaces.
  EXPECT_EQ(e->GetSurfaceHash(idle, 7), 0u);
  // A state whose only surface was dropped keeps the point box and the file's hashes.
  EXPECT_EQ(e->GetSurfaceCount(bare), 0);
  e->GetSurfacesBox(bare, box);
  EXPECT_EQ(box.min, Point(0, 0, KOB::kNoHeight));
  EXPECT_EQ(box.max, Point(0, 0, KOB::kNoHeight));
  EXPECT_EQ(e->GetSurfaceHash(bare, kSurfRoad), 77u);
  // The entity box is the union of the states' surface boxes.
  EXPECT_TRUE(e->HasBox());
  EXPECT_EQ(e->GetBox().min, Point(-5, -7, KOB::kNoHeight));
  EXPECT_EQ(GetEntitiesBBox().max, Point(20, 30, KOB::kNoHeight));
  EXPECT_EQ(GetEntitiesMaxRadius(), 36);  // sqrt(20^2 + 30^2) truncated
}

TEST_F(EntityTest, HugeSurfaceExtentSaturatesTheLargestRadius) {
  mem->Put("Test/huge.ent.xml", Fixture("huge-surface-extent.ent.xml"));
  LoadAll();
  // The smallest s32 is written as a subtraction because the literal 0x80000000 would be unsigned.
  // A corner this far out on both axes is about 3.04e9 from the origin, more than an s32 holds, so
  // the radius stops at the largest s32.
  EXPECT_EQ(GetEntitiesBBox().min, Point(-0x7FFFFFFF - 1, -0x7FFFFFFF - 1, KOB::kNoHeight));
  EXPECT_EQ(GetEntitiesMaxRadius(), 0x7FFFFFFF);
}

// The first triangle sorts to (0,0), (0,10), (10,0), its height 5 being replaced by 0; the second
// sorts to (20,20), (20,40), (30,30). Since 20 is greater than 0, the second one is hashed first.
TEST_F(EntityTest, SurfaceHashOrdersPointsAndTriangles) {
  // Two blockpass triangles, written with their points and themselves out of order.
  mem->Put("Test/h.ent.xml", R"(<entity><state id="idle">
    <surf type="blockpass" points="10,0,5;0,0;0,10"/>
    <surf type="blockpass" points="30,30;20,20;20,40"/></state></entity>)");
  mem->Put("Test/given.ent.xml", R"(<entity><state id="idle">
    <surf type="blockpass" points="0,0;1,0;0,1"/>
    <surf_hash type="blockpass" value="5"/><surf_hash type="road" value="-5"/></state></entity>)");
  LoadAll();
  // Triangle points by increasing x then y with z 0; triangles by decreasing first point.
  const s32 words[] = {20, 20, 0, 20, 40, 0, 30, 30, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0};
  // The hash runs over the raw words, lowest byte first: 18 words make 72 bytes. Building them by
  // shifts keeps the expected value independent of the machine's byte order.
  std::vector<KOB::u8> bytes;
  for (s32 w : words)
    for (int b = 0; b < 4; ++b) bytes.push_back(KOB::u8(KOB::u32(w) >> (8 * b)));
  const s32 idle = GetStateIndex("idle");
  EXPECT_EQ(FindEntity("h")->GetSurfaceHash(idle, kSurfBlockPass),
            KOB::SuperFastHash(bytes.data(), KOB::u32(bytes.size())));
  // Given hashes that add up to 0 in 32 bits are computed instead.
  EXPECT_NE(FindEntity("given")->GetSurfaceHash(idle, kSurfBlockPass), 5u);
  // 5 and -5 add up to 0, so both given values are dropped. The entity has no road surface, hence
  // the computed road hash is 0.
  EXPECT_EQ(FindEntity("given")->GetSurfaceHash(idle, kSurfRoad), 0u);
}

TEST_F(EntityTest, NamingRuleAndFolderOrder) {
  mem->Put("Units/a.b.ent.xml", R"(<entity><state id="walk"/></entity>)");
  mem->Put("Units/sub/dup.ent.xml", R"(<entity><state id="from_units"/></entity>)");
  // This file has the same entity name as the one under Units. Data/Entities is scanned later, so
  // its path replaces the earlier one, and the upper-case extension still counts.
  mem->Put("Data/Entities/deep/dup.ENT.XML", R"(<entity><state id="from_data"/></entity>)");
  mem->Put("Decors/.hidden/skip.ent.xml", R"(<entity/>)");
  mem->Put("Decors/notes.xml", R"(<entity/>)");
  EntityFileMap files;
  ScanGameEntityFiles(files);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files["a.b"], "Units/a.b.ent.xml");
  EXPECT_EQ(files["dup"], "Data/Entities/deep/dup.ENT.XML");
  EXPECT_EQ(EntityNameFromPath("x/y/a.b.ent.xml"), "a.b");
  EXPECT_EQ(EntityNameFromPath("a.B.Ent.Xml"), "a.B");
  LoadAll();
  ASSERT_NE(FindEntity("a.b"), nullptr);
  EXPECT_STREQ(FindEntity("a.b")->GetName().GetText(), "a.b");
  EXPECT_EQ(FindEntity("a"), nullptr);
  // The replaced file is never loaded, so its state name was not registered either.
  EXPECT_EQ(GetStateIndex("from_units"), -1);
  EXPECT_GE(GetStateIndex("from_data"), 0);
  EXPECT_EQ(GetWalkStateIndex(), GetStateIndex("walk"));
  // Load order: the map's, then the fallback entity.
  ASSERT_EQ(GetEntityCount(), 3);
  EXPECT_STREQ(GetEntityName(0), "a.b");
  EXPECT_STREQ(GetEntityName(2), "error");
  EXPECT_EQ(GetEntityName(3), nullptr);
  AddEntity("dup", "elsewhere/dup.ent.xml");
  EXPECT_EQ(LogCount("Entity 'dup' meet twice (elsewhere/dup.ent.xml)!"), 1);
  // A second entity with a registered name is refused after the log line, and the first one stays.
  EXPECT_EQ(GetEntityCount(), 3);
}

// A file that is missing or not whole XML is logged and the fallback entity stands in for it;
// start-up goes on with the other files.
TEST_F(EntityTest, BrokenFilesGetTheErrorEntity) {
  struct Case {
    const char* name;
    std::string text;
    const char* logged;
  } cases[] = {
      {"notwell", Fixture("not-well-formed.ent.xml"), "Entity 'Units/notwell.ent.xml' is not well-formed"},
      {"cut", Fixture("truncated.ent.xml"), "Entity 'Units/cut.ent.xml' is not well-formed"},
      {"empty", "", "Entity 'Units/empty.ent.xml' is not well-formed"},
  };
  for (const Case& k : cases) mem->Put(std::string("Units/") + k.name + ".ent.xml", k.text);
  mem->Put("Units/good.ent.xml", R"(<entity><state id="ok"/></entity>)");
  LoadAll();
  const s32 idle = GetStateIndex("idle");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Entity* e = FindEntity(k.name);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetName().GetText(), k.name);
    EXPECT_TRUE(e->HasState(idle));
    EXPECT_STREQ(e->GetStateMeshName(idle), "ui/system/error.mesh");
    EXPECT_EQ(LogCount(k.logged), 1);
  }
  EXPECT_NE(FindEntity("good"), nullptr);
  EXPECT_GE(GetStateIndex("ok"), 0);
  // A missing file stands in the same way.
  AddEntity("gone", "Units/gone.ent.xml");
  EXPECT_EQ(LogCount("Entity 'Units/gone.ent.xml' can not be loaded!"), 1);
  EXPECT_STREQ(FindEntity("gone")->GetStateMeshName(-1), "");
  EXPECT_EQ(GetStateCount(), 2);  // idle and ok: a late entity gives no name a second index
}

TEST_F(EntityTest, WithoutTheFallbackTheEntityIsEmptyButRegistered) {
  // This replaces the fallback that SetUp stored with an unclosed element, so neither file can be
  // parsed.
  mem->Put(kErrorEntityPath, "<entity>");
  mem->Put("Units/bad.ent.xml", "<entity");
  LoadAll();
  ASSERT_NE(FindEntity("bad"), nullptr);
  // A null name for -1 means that even the default state is absent; a loaded entity answers
  // "default" here.
  EXPECT_EQ(FindEntity("bad")->GetStateName(-1), nullptr);
  EXPECT_EQ(FindEntity("bad")->GetNextState(-1), -1);
  ASSERT_NE(GetErrorEntity(), nullptr);
  EXPECT_EQ(GetErrorEntity()->GetSpotCount(), 0);
  EXPECT_EQ(GetEntityCount(), 2);
}

// Does the same as EntityTest::LoadAll, for the tests that don't derive from that fixture.
void RunEntityLoad() {
  EntityFileMap files;
  ScanGameEntityFiles(files);
  LoadEntities(std::move(files));
}

struct ClassEntityTest : Test::ClassFixture {
  void TearDown() override {
    DestroyEntities();
    ClassFixture::TearDown();
  }
};

TEST_F(ClassEntityTest, ClassesFindTheirEntityByTheStaticString) {
  // The three classes cover a name that matches an entity, a name that matches none, and no
  // "entity" string at all. The last two both give a null pointer.
  mem->Put("classes/Hut.sc.xml", R"(<class><static_str id="entity" value="hut.small"/></class>)");
  mem->Put("classes/Ghost.sc.xml", R"(<class><static_str id="entity" value="none"/></class>)");
  mem->Put("classes/Plain.sc.xml", "<class/>");
  LoadClasses("classes", nullptr);
  mem->Put("Buildings/hut.small.ent.xml", "<entity/>");
  RunEntityLoad();
  EXPECT_EQ(GetClassEntity(Class("Hut")), FindEntity("hut.small"));
  // The comparison above would also hold if both lookups gave null; this line rules that out.
  EXPECT_NE(GetClassEntity(Class("Hut")), nullptr);
  EXPECT_EQ(GetClassEntity(Class("Ghost")), nullptr);
  EXPECT_EQ(GetClassEntity(Class("Plain")), nullptr);
  EXPECT_EQ(GetClassEntity(nullptr), nullptr);
}

// The sample entities of the game data: a house with every surface type and its door and origin
// spots, a unit that stands and walks, a tree, and the fallback entity.
TEST(SampleEntities, HouseUnitAndFallback) {
  RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/../../data");
  KOB::FS::SetRoot(fs);
  TerrainTextures::Clear();
  TerrainTextures::Load("Data/terrain.xml");
  const bool echoWas = g_CatEntity.enabled;
  g_CatEntity.enabled = false;  // the animated meshes are not part of the sample data yet
  RunEntityLoad();
  g_CatEntity.enabled = echoWas;
  // One entity for every entity file of the sample data.
  s32 files = 0;
  // Counts the files on disk independently of the scan. The totals agree only while each sample
  // entity has a unique name, lies where the loader looks and ends in lower-case ".ent.xml".
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ZUN_TEST_DATA "/../../data"))
    if (entry.path().string().ends_with(".ent.xml")) ++files;
  ASSERT_EQ(GetEntityCount(), files);
  Entity* house = FindEntity("House");
  Entity* unit = FindEntity("Unit");
  ASSERT_TRUE(house && unit && FindEntity("Tree") && GetErrorEntity());
  const s32 idle = GetIdleStateIndex(), walk = GetWalkStateIndex();
  ASSERT_GE(idle, 0);
  ASSERT_GE(walk, 0);
  // One flag per surface type, indexed by the type value, so the house must have at least one
  // surface of each type.
  bool types[kSurfTypeCount] = {};
  for (s32 n = 0; n < house->GetSurfaceCount(idle); ++n) types[house->GetSurface(idle, n).type] = true;
  for (bool t : types) EXPECT_TRUE(t);
  s32 first = 0, end = 0;
  house->GetSpotRange(idle, GetSpotTypeId("Enterexit"), first, end);
  EXPECT_EQ(end - first, 2);
  house->GetSpotRange(idle, GetOriginSpotType(), first, end);
  EXPECT_EQ(end - first, 1);
  EXPECT_TRUE(house->HasBox());
  EXPECT_TRUE(unit->HasState(idle));
  EXPECT_TRUE(unit->HasState(walk));
  EXPECT_GT(unit->GetStepLength(walk), 0);
  EXPECT_TRUE(GetErrorEntity()->HasState(idle));
  DestroyEntities();
  TerrainTextures::Clear();
  KOB::FS::ClearRoot();
}

TEST(EntityAttributes, SpotScaleSurfaceTypeAndPoints) {
  // A text with a decimal point is a factor and is multiplied by 100, so "1.5" gives 150; without
  // a point it is already a percentage, so "80" stays 80. Negative or unreadable text gives 0 and
  // a null pointer 100. "1e9." has a point, and 1e11 saturates.
  struct {
    const char* text;
    s32 scale;
  } scales[] = {{"1.5", 150}, {"-0.5", 0}, {"80", 80}, {"0.0", 0}, {nullptr, 100},
                {"", 0},      {"x", 0},    {"1e9.", 0x7FFFFFFF}};
  for (const auto& k : scales) EXPECT_EQ(ParseSpotScale(k.text), k.scale) << (k.text ? k.text : "null");
  // Matching is case sensitive: "Road" is an unknown word and falls back to 0, "blockpass". Empty
  // or null text gives -1, which keeps a missing type apart from an unknown one.
  struct {
    const char* text;
    s32 type;
  } types[] = {{"blockpass", 0}, {"terrain", 1}, {"road", 2},  {"collision", 3},
               {"clear_road", 4}, {"Road", 0},   {"", -1},     {nullptr, -1}};
  for (const auto& k : types) EXPECT_EQ(ParseSurfaceType(k.text), k.type) << (k.text ? k.text : "null");
  EXPECT_EQ(SpotTypeName("ENTEREXIT"), "Enterexit");
  EXPECT_EQ(SpotTypeName("enterexit"), "Enterexit");
  EXPECT_EQ(SpotTypeName(""), "");
  std::vector<Point> pts;
  // Points are separated by semicolons, and the third coordinate is optional.
  ParseSurfacePoints("1,2;3,4,5;99999999999,-99999999999", pts);
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0], Point(1, 2, KOB::kNoHeight));
  EXPECT_EQ(pts[1], Point(3, 4, 5));
  EXPECT_EQ(pts[2], Point(0x7FFFFFFF, -0x7FFFFFFF - 1, KOB::kNoHeight));  // saturated
  // The vector still holds three points here, so this also shows that parsing replaces the old
  // content instead of adding to it.
  ParseSurfacePoints("", pts);
  EXPECT_TRUE(pts.empty());
}

}  // namespace
