// Realms built from a realm folder: the first missing grid file named in the error, the world
// made from the files, its boxes, and the saved record read back to the same bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "KOB/fs.h"
#include "TAZ/geHandle.h"
#include "TAZ/geMap.h"
#include "TAZ/geRealm.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geClass.h"
#include "TAZ/geObjectNatives.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "support/MemFS.h"
#include "support/PersistBytes.h"

namespace TAZ {
// Writes a small set of terrain grids into an in-memory file system and checks what a realm makes
// of that folder: a refusal when a grid is missing or damaged, and otherwise a terrain, map, scene
// parameters and pathfinders. The fixture supplies the files and the handle manager, and each test
// builds its own realm on top. Later tests save and reload a realm, or drive it through small
// scripts that receive handles and return an integer. Tests that start the class or script system
// also stop it, after releasing the realm.
void RegisterPathfindingFactories();
}

namespace TAZ::Test {
namespace {

// Shared ground for the tests: a good copy of the realm folder in memory, which the failure tests
// copy before spoiling, so a fault made for one case never reaches the next.
struct RealmFolderTest : ::testing::Test {
  void SetUp() override {
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(mem);
    CreateHandleManager(4096, 1024);
    Terrain t;
    t.Allocate(257);
    // Heights cycle through 100, 101 and 102 along the whole array. As 257 % 3 is 2, the second
    // row starts at 102, so neighbouring rows differ as well and the ground is uneven but nearly
    // flat.
    for (int k = 0; k < 257 * 257; ++k) t.GetHeights()[k] = KOB::u16(100 + k % 3);
    // The sample movement costs, so searches reach their goals.
    std::ifstream costs(std::string(ZUN_TEST_DATA) + "/../../data/Data/pathfind.ini");
    // The costs come from the real disk, while the path given here is inside the in-memory root.
    mem->Put("data/pathfind.ini", std::string(std::istreambuf_iterator<char>(costs), {}));
    mem->folders.insert("worlds");
    mem->folders.insert("worlds/A");
    t.SaveHeights("worlds/A/realm.terrain");
    t.SaveWater("worlds/A/realm.water");
    t.SaveTypes("worlds/A/realm.type");
    t.SaveRoads("worlds/A/realm.road");
  }
  // A test's realms and objects must be gone by now, which is why tests with a heap-allocated
  // realm reset it in their body.
  void TearDown() override {
    DestroyHandleManager();
    KOB::FS::ClearRoot();
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
};

// Two of the cases remove two files at once, and that is what fixes the order of the checks: type
// is reported before road, and road before water. The first name in each list is the one the error
// must contain.
TEST_F(RealmFolderTest, TheFirstMissingFileIsNamedAndNothingIsBuilt) {
  struct Case {
    std::vector<const char*> missing;
    const char* message;
  } cases[] = {
      {{"realm.terrain"}, "Missing realm-heightmap file."},
      {{"realm.type", "realm.road"}, "Missing realm-typemap files."},
      {{"realm.road", "realm.water"}, "Missing realm-roadmap files."},
      {{"realm.water"}, "Missing realm-watermap files."},
  };
  for (const Case& c : cases) {
    KOBTest::MemFS* copy = new KOBTest::MemFS;
    KOB::RCPtr<KOBTest::MemFS> hold(copy);
    copy->files = mem->files;
    copy->folders = mem->folders;
    for (const char* f : c.missing) copy->files.erase(std::string("worlds/A/") + f);
    KOB::FS::SetRoot(hold);
    // The starting folder differs from the one being loaded, so a failed load that had already
    // changed the folder would show up in the check below.
    Realm realm("elsewhere");
    try {
      realm.LoadFolder("worlds/A");
      ADD_FAILURE() << c.message << ": no error";
    } catch (const ExRealmFolder& e) {
      // Searching backwards from position 0 can only match at the very start, so this is a "starts
      // with" test; the path may follow in the rest of the message.
      EXPECT_EQ(e.GetMessage().rfind(c.message, 0), 0u) << e.GetMessage();
      EXPECT_NE(e.GetMessage().find(std::string("worlds/A/") + c.missing[0]), std::string::npos)
          << e.GetMessage();
    }
    EXPECT_EQ(realm.GetTerrain(), nullptr) << c.message;
    EXPECT_EQ(realm.GetMap(), nullptr) << c.message;
    EXPECT_EQ(realm.GetFolder(), "elsewhere/") << c.message;
  }
  // The root is still the last case's incomplete copy here, so the fixture's own files are put
  // back.
  KOB::FS::SetRoot(mem);
}

// Each of the four grid files is spoiled once, by truncation or by foreign content, and all must
// give the same message behind their own path. The whole text is compared, not just its start.
TEST_F(RealmFolderTest, ADamagedGridFileIsNamedWithWhatIsWrongAndNothingIsBuilt) {
  struct Case {
    const char* file;
    std::string bytes;  // empty: the saved file cut in half
  } cases[] = {
      {"realm.terrain", ""},
      {"realm.water", "junk"},
      {"realm.type", std::string(1000, '\0')},
      {"realm.road", ""},
  };
  for (const Case& c : cases) {
    KOB::RCPtr<KOBTest::MemFS> copy(new KOBTest::MemFS);
    copy->files = mem->files;
    copy->folders = mem->folders;
    const std::string path = std::string("worlds/A/") + c.file;
    const std::string stored = mem->Text(path);
    // The spoiled file replaces the good one in the copy only. Halving rounds down, so a stored
    // file of 9 bytes would keep 4.
    copy->Put(path, c.bytes.empty() ? stored.substr(0, stored.size() / 2) : c.bytes);
    KOB::FS::SetRoot(copy);
    Realm realm("elsewhere");
    try {
      realm.LoadFolder("worlds/A");
      ADD_FAILURE() << path << ": no error";
    } catch (const ExRealmFolder& e) {
      EXPECT_EQ(e.GetMessage(),
                path + ": damaged or truncated (neither the raw grid nor a whole compressed block of it)");
    }
    EXPECT_EQ(realm.GetTerrain(), nullptr) << path;
    EXPECT_EQ(realm.GetMap(), nullptr) << path;
  }
  KOB::FS::SetRoot(mem);
}

TEST_F(RealmFolderTest, AFolderBuildsTerrainMapSceneAndPathfinders) {
  // The folder is given with and without its closing slash; both must end up stored with exactly
  // one.
  for (const char* folder : {"worlds/A", "worlds/A/"}) {
    Realm realm("x");
    realm.LoadFolder(folder);
    EXPECT_EQ(realm.GetFolder(), "worlds/A/");
    ASSERT_NE(realm.GetTerrain(), nullptr);
    // 257 grid points span 256 cells, so a world size of 102400 is 400 units per cell.
    EXPECT_EQ(realm.GetTerrain()->GetWorldSize(), 102400);
    auto* map = dynamic_cast<CMap*>(realm.GetMap());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetSize(), KOB::Point(102400, 102400, KOB::kNoHeight));
    EXPECT_NE(realm.GetSceneParams(), nullptr);
    EXPECT_NE(realm.GetPathfinder(), nullptr);
    EXPECT_NE(realm.GetStraightLinePF(), nullptr);
    // The playable box lies 1000 units inside the map on each side: it starts at 1000 and ends at
    // 102400 - 1000 = 101400, while the map box reaches the full 102400.
    const KOB::Box playable = realm.GetPlayableBox();
    EXPECT_EQ(playable.min, KOB::Point(1000, 1000, KOB::kNoHeight));
    EXPECT_EQ(playable.max, KOB::Point(101400, 101400, KOB::kNoHeight));
    EXPECT_EQ(realm.GetMapBox().max, KOB::Point(102400, 102400, KOB::kNoHeight));
  }
}

TEST_F(RealmFolderTest, SavedRealmReadsBackToTheSameBytes) {
  // Reading back has to create objects from the class ids in the record, so the factories are
  // registered before the load.
  RegisterRealmFactory();
  RegisterMapFactory();
  RegisterSceneParamsFactory();
  RegisterPathfindingFactories();
  Realm realm("x");
  realm.LoadFolder("worlds/A");
  // Gives the record a flag that the load must bring back, checked below with the rest.
  realm.SuspendPassEdits();
  Realm* raw = &realm;
  // The handle manager is written ahead of the realm, and the load below has to read the two in
  // that same order.
  auto save = [](Realm* r) {
    return KOBTest::Save([&](KOB::IPersistStream* s) {
      g_HandleManager->Persist(s);
      s->PersistPtr(static_cast<KOB::IPersistent*>(r));
    });
  };
  const KOBTest::Bytes saved = save(raw);
  KOB::IPersistent* read = nullptr;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    // When reading, the argument is only a placeholder; the object made from the record is the
    // return value.
    read = s->PersistPtr(static_cast<KOB::IPersistent*>(nullptr));
  }));
  // The cast yields null if the record produced some other class, and the unique pointer takes
  // over deleting the loaded realm.
  std::unique_ptr<Realm> loaded(dynamic_cast<Realm*>(read));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetFolder(), "worlds/A/");
  EXPECT_TRUE(loaded->IsPassEditSuspended());
  EXPECT_NE(loaded->GetMap(), nullptr);
  EXPECT_NE(loaded->GetSceneParams(), nullptr);
  EXPECT_NE(loaded->GetPathfinder(), nullptr);
  // Saving the loaded realm again compares the entire record, so state that is written but not
  // restored is caught even without a check of its own.
  EXPECT_EQ(save(loaded.get()), saved);
}

// Runs each native once on a realm and once on a live object of another kind, so the second answer
// comes from the kind of object and not from a dead handle.
TEST_F(RealmFolderTest, RealmNativesRefuseAHandleThatIsNoLiveRealm) {
  TAZSC::Registrar reg[] = {RegisterClassNatives, RegisterRealmNatives};
  ASSERT_EQ(TAZSC::InitScriptSystem(reg, 2), nullptr);
  // The flags are global to the script system, so the old value is kept and put back at the end
  // for later tests.
  const KOB::s32 savedFlags = TAZSC::g_CatScript.flags;
  TAZSC::g_CatScript.flags = 1;
  auto realm = std::make_unique<Realm>("x");
  realm->LoadFolder("worlds/A");
  GameObject other;
  // The arguments are packed in the order of the script's parameter list: the handle for r, then
  // the point for d. Bodies that need no point simply leave d unused.
  auto run = [&](const std::string& body, KOB::s32 handle) {
    TAZSC::ArgPacker args;
    args.Object(handle).Point(6025, 6025, KOB::kNoHeight);
    return TAZSC::Test::RunIntBody("object r, point d", body, args, 10000000);
  };
  // The cases share one realm and run in order: the suspend case leaves edits suspended, so the
  // resume case after it has something to clear.
  struct Case {
    const char* body;
    KOB::s32 realmWant, otherWant;
  } cases[] = {
      {"if (r.folder() == \"worlds/A/\") return 1; if (r.folder() == \"--invalid folder--\") return 2; return 0;",
       1, 2},
      {"r.SuspendPassEdits(); return r.IsPassEditSuspended();", 1, 0},
      {"r.ResumePassEdits(); return r.IsPassEditSuspended();", 0, 0},
      {"point p; return r.GetPathDistance(p, p);", 0, -1},
      {"point p; return r.CanDestlock(p, 100);", 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.body, realm->GetHandle()), c.realmWant) << c.body;
    EXPECT_EQ(run(c.body, other.GetHandle()), c.otherWant) << c.body << " (no realm)";
  }
  // Fast-forward of a dead handle fails.
  EXPECT_EQ(run("return r.GotoFastForward(d, 1000);", 0x7FFF00), 4);
  // AddPathTrace has no result to check, so the 7 shows that the script carried on past the call,
  // with a realm and without one.
  EXPECT_EQ(run("r.AddPathTrace(d, d, 100); return 7;", realm->GetHandle()), 7);
  EXPECT_EQ(run("r.AddPathTrace(d, d, 100); return 7;", other.GetHandle()), 7);
  // Without a session there is no current realm: the invalid point.
  EXPECT_EQ(run("point p; p = GetPassablePointNearby(p); return p.x;", 0), -1);
  // The realm is released while the script system and the handle manager still exist.
  realm.reset();
  TAZSC::g_CatScript.flags = savedFlags;
  TAZSC::ShutdownScriptSystem();
}

// A path's length and its trace follow the walk: a point to itself is 0 long, a straight walk is
// as long as its line, and the trace's nodes stand on the walk (the call that ends the walk takes
// no step and puts no node at the origin).
TEST_F(RealmFolderTest, PathDistanceAndTraceFollowTheWalk) {
  // The trace is made of PathNode objects, so an empty definition of that class has to be in place
  // before the classes are loaded.
  mem->Put("classes/PathNode.sc.xml", "<class/>");
  CreateClassManager();
  LoadClasses("classes", nullptr);
  TAZSC::Registrar reg[] = {RegisterClassNatives, RegisterRealmNatives};
  ASSERT_EQ(TAZSC::InitScriptSystem(reg, 2), nullptr);
  auto realm = std::make_unique<Realm>("x");
  realm->LoadFolder("worlds/A");
  // Open ground: the folder's gentle slopes pass.
  realm->GetTerrain()->RecomputePassability(realm->GetTerrain()->WholeMap(),
                                            ComputePassThresholds(45, 1000));
  auto run = [&](const std::string& body) {
    TAZSC::ArgPacker args;
    args.Object(realm->GetHandle());
    return TAZSC::Test::RunIntBody("object r", body, args, 10000000);
  };
  // One walk runs along x, 9025 - 6025 = 3000, and one runs towards smaller y, 8025 - 6025 = 2000,
  // so the length must come out positive in either direction.
  struct Case {
    const char* body;
    KOB::s32 want;
  } cases[] = {
      {"return r.GetPathDistance(Point(6025, 6025), Point(6025, 6025));", 0},
      {"return r.GetPathDistance(Point(6025, 6025), Point(9025, 6025));", 3000},
      {"return r.GetPathDistance(Point(9025, 8025), Point(9025, 6025));", 2000},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;

  EXPECT_EQ(run("r.AddPathTrace(Point(6025, 6025), Point(7025, 6025), 100); return 0;"), 0);
  const std::vector<GameObject*> nodes = realm->GetClassList(FindClass(KOB::Atom("PathNode")));
  // The trace is 1000 units long with a spacing of 100, so 1000 / 100 = 10 nodes is the least to
  // expect.
  ASSERT_GE(nodes.size(), 10u);
  // The lower bound on x is what would catch a stray node at the origin.
  for (GameObject* node : nodes) {
    EXPECT_EQ(node->GetPos().y, 6025);
    EXPECT_GE(node->GetPos().x, 6025);
    EXPECT_LE(node->GetPos().x, 7025);
  }
  // The last node listed must stand on the goal itself.
  EXPECT_EQ(nodes.back()->GetPos().x, 7025);
  // The realm still holds the node objects, so it goes before the script system and the class
  // manager.
  realm.reset();
  TAZSC::ShutdownScriptSystem();
  DestroyClassManager();
}

// Placing objects: a class drawn from a list, made on the realm with position, orientation and
// scale; a list without a known class, an ambiguous exact class and a handle that is no realm
// give the null object.
TEST_F(RealmFolderTest, PlaceObjectMakesObjectsOfListedClassesOnTheRealm) {
  mem->Put("classes/House.sc.xml", "<class/>");
  mem->Put("classes/Temple.sc.xml", "<class/>");
  CreateClassManager();
  LoadClasses("classes", nullptr);
  TAZSC::Registrar reg[] = {RegisterClassNatives, RegisterObjectNatives, RegisterRealmNatives};
  ASSERT_EQ(TAZSC::InitScriptSystem(reg, 3), nullptr);
  const KOB::s32 savedFlags = TAZSC::g_CatScript.flags;
  TAZSC::g_CatScript.flags = 1;
  auto realm = std::make_unique<Realm>("x");
  realm->LoadFolder("worlds/A");
  GameObject other;
  // Each body gets a local "object o" put in front of it, so the cases only need to assign and
  // question it.
  auto run = [&](const std::string& body, KOB::s32 handle) {
    TAZSC::ArgPacker args;
    args.Object(handle);
    return TAZSC::Test::RunIntBody("object r", "object o; " + body, args, 10000000);
  };
  // The Temple case folds four values into one number: 3000 + 4000 + 150 for scale + 90 for
  // orientation = 7240. In "Nope, House" the unknown name is passed over, leaving House as the
  // only choice.
  struct Case {
    const char* body;
    KOB::s32 realmWant, otherWant;
  } cases[] = {
      {"o = r.PlaceObject(\"House\"); if (o.class() == \"House\") return 1; return 0;", 1, 0},
      {"o = r.PlaceObject(\"Nope, House\"); if (o.class() == \"House\") return 1; return 0;", 1, 0},
      {"o = r.PlaceObject(\"Nope Other\"); return o.IsValid();", 0, 0},
      {"o = r.PlaceObject(\"Temple\", -1, Point(3000, 4000), 90, 150); "
       "return o.GetMapPos().x() + o.GetMapPos().y() + o.scale() + o.orientation();",
       7240, -1},
      {"o = r.PlaceExactObjectNoScripts(\"House, Temple\"); return o.IsValid();", 0, 0},
      {"o = r.PlaceExactObjectNoScripts(\"Temple\"); if (o.class() == \"Temple\") return 1; return 0;",
       1, 0},
      // An object does not count against its own destination; the null object cannot lock.
      {"o = r.PlaceObject(\"Temple\", -1, Point(3000, 4000), 0, 100); "
       "if (o.CanDestlock(Point(3000, 4000))) return 1; return 0;",
       1, 0},
      {"point p; o = r.PlaceObject(\"Temple\", -1, Point(3000, 4000), 0, 100); "
       "p = o.GetDestlockablePointNearby(Point(3000, 4000), false); if (p.x() > 0) return 1; return 0;",
       1, 0},
  };
  // Objects placed by one case stay on the realm for the next, so the later Temple cases run with
  // earlier Temples already standing at (3000, 4000).
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.body, realm->GetHandle()), c.realmWant) << c.body;
    // -1: what the null object's queries give is not this test's concern.
    if (c.otherWant != -1) {
      EXPECT_EQ(run(c.body, other.GetHandle()), c.otherWant) << c.body << " (no realm)";
    }
  }
  // The realm keeps what it made: House twice, Temple four times.
  EXPECT_EQ(realm->GetObjectCount(), 6u);
  realm.reset();
  TAZSC::g_CatScript.flags = savedFlags;
  TAZSC::ShutdownScriptSystem();
  DestroyClassManager();
}

}  // namespace
}  // namespace TAZ::Test
