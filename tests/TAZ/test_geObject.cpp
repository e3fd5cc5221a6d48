// The game object's life on a realm: construction, constructor and destructor scripts, the
// ordered destructor, map flags on the grid, states and entities, clones, extension and particle
// objects, and the saved object through the persistence factory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ClassFixture.h"
#include "KOB/crDebug.h"
#include "KOB/crProgressiveLoad.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geEntity.h"
#include "TAZ/geMap.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geThread.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "support/MemFS.h"
#include "support/PersistBytes.h"

namespace {

using namespace TAZ;
using KOB::Point;
using KOBTest::Bytes;
using Log = std::vector<std::string>;

// Script notes, echoed debug lines and the end of a render object all go into this one list, so a
// test can check their order against each other.
Log g_Log;
void Capture(const char* line) { g_Log.push_back(line); }

// Note(this, "what"): "what" when "this" is a live object, "what(dead)" otherwise.
s32 Note(TAZSC::CInterpreter& in) {
  // The arguments come off the stack last first: the string, then the object. The text is copied
  // into a std::string before the script string is released, because it is still needed for the
  // log line.
  TAZSC::ScriptString* s = in.PopString();
  std::string what = TAZSC::ScriptString::TextOf(s);
  TAZSC::ScriptString::Release(s);
  // The object takes eight bytes on the script stack. The first word is the handle that is looked
  // up; the second is popped but not used.
  s32 object[2] = {};
  in.Pop(object, 8);
  g_Log.push_back(GameObject::FromHandle(object[0]) ? what : what + "(dead)");
  return TAZSC::kNativeDone;
}
// Ends the calling script as a failed run, which is how fails.vqs gets its error report in the
// script list test.
s32 Fail(TAZSC::CInterpreter&) { return TAZSC::kNativeKill; }
void TestNatives() {
  TAZSC::RegisterNative(Note, "void Note(object o, string what)");
  TAZSC::RegisterNative(Fail, "void Fail()");
}

// Builds a script that logs a fixed text. SetUp passes the script's own file name, so the log
// reads as the list of files that ran, in order.
std::string Script(const char* what) {
  return std::string("void main(object this) { Note(this, \"") + what + "\"); }";
}

const char* const kError = R"(<entity path="ui/system"><state id="idle"/></entity>)";
// Both states have the same blockpass surface and only "build" has a road, so switching between
// them changes one surface type. There is no "walk" state, which makes walk an invalid state for a
// House. The 900 and 600 of the idle animation are the numbers behind AnimationTiming.
const char* const kHouse = R"(<entity path="Data/Entities/house">
  <state id="idle">
    <anim file="idle.anim" duration="900" action_moment="600"/>
    <attach name="Origin" spot_pos="0,0,0" spot_scale="2"/>
    <surf type="blockpass" points="0,0;100,0;100,100"/>
  </state>
  <state id="build">
    <surf type="blockpass" points="0,0;100,0;100,100"/>
    <surf type="road" name="PavedRoad" points="0,-50;100,-50;100,0"/>
  </state>
</entity>)";
// Has no surfaces and no "build" state, so build is the invalid state for a Unit while walk is
// accepted.
const char* const kUnit = R"(<entity path="Data/Entities/unit">
  <state id="idle"/><state id="walk"><step length="40"/></state></entity>)";

struct ClassDef {
  const char* name;
  const char* body;
};
// SetUp writes each entry to a class file of its own. The value 256 in "Object" is 0x100, a bit
// found in every flag set that NewObjectsTakeTheirClassDefaults expects. "Ghost" names an entity
// that does not exist, and "Plain" has none.
const ClassDef kClasses[] = {
    {"Object", R"(<static_int id="flags" value="256"/><member_int id="hp"/>)"},
    {"CommandObject", R"(<parent id="Object"/>)"},
    {"Plain", R"(<parent id="Object"/>)"},
    {"House", R"(<parent id="Object"/><static_str id="entity" value="house"/>
       <static_int id="minimap_size" value="2"/><static_int id="can_select" value="1"/>
       <static_int id="SyncHandle" value="1"/>)"},
    {"Unit", R"(<parent id="CommandObject"/><static_str id="entity" value="unit"/>
       <static_int id="use_billboards" value="1"/><member_str id="name"/>
       <member_point id="home"/><member_obj id="friend"/><member_objlist id="band"/>
       <member_intarr id="slots" size="3"/>)"},
    {"Ghost", R"(<parent id="Object"/><static_str id="entity" value="nosuch"/>)"},
    {"Shapeshifter", R"(<parent id="Object"/><static_str id="entity" value="house"/>)"},
    {"ParSystem", R"(<static_str id="ParSystem" value="fire/big"/>)"},
    {"ExtensionObject", R"(<parent id="Object"/>)"},
    {"Listed", R"(<parent id="Object"/><static_int id="keep_global_list" value="1"/>)"},
};

// A house that counts its surface work.
struct CountingHouse : GameObject {
  explicit CountingHouse(Realm* realm) : GameObject(realm, "House") {}
  // Neither override calls the base class, so surface work is written down with its mask and not
  // carried out on the grid.
  void RemoveSurfaces(u32 mask) override { work.push_back("remove " + std::to_string(mask)); }
  void ApplySurfaces(u32 mask) override { work.push_back("apply " + std::to_string(mask)); }
  Log work;
};

struct ObjectLifeTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // The native functions are named before the base SetUp runs, so that scripts calling Note and
    // Fail can be compiled later.
    registrars = {RegisterClassNatives, TestNatives};
    ScriptFixture::SetUp();
    CreateThreadManagers();
    // The fixture and the file system root share this object, so a test can still add or delete
    // files through mem after SetUp.
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    for (const ClassDef& c : kClasses)
      mem->Put(std::string("classes/") + c.name + ".sc.xml",
               std::string("<class>") + c.body + "</class>");
    // "Plain", "House" and "Listed" have no scripts of their own, so they run those of "Object"
    // alone. Unit_idle_dtor is there to be noticed: it must not turn up in the log when a Unit is
    // destroyed during its idle command.
    for (const char* s : {"Object_ctor", "CommandObject_ctor", "Unit_ctor", "Unit_dtor",
                          "CommandObject_dtor", "Object_dtor", "Unit_idle_dtor"})
      mem->Put(std::string("Data/Scripts/Objects/") + s + ".vqs", Script(s));
    // The long sleep keeps the idle command running, so a Unit deleted one tick later is deleted
    // in the middle of a command.
    mem->Put("Data/Scripts/Objects/Unit_idle.vqs",
             "void main(object this) { Note(this, \"idle\"); Sleep(100000); }");
    mem->Put(kErrorEntityPath, kError);
    mem->Put("Data/Entities/house.ent.xml", kHouse);
    mem->Put("Data/Entities/unit.ent.xml", kUnit);
    mem->Put("Data/Entities/house/idle.anim", "a");
    mem->Put("Data/Sounds/Entities/house_build.snd.xml", "<s/>");
    g_Log.clear();
    KOB::Debug::SetEchoFunctions(Capture, Capture);
    // The debug flags are global to the process, so the old value is kept here and put back in
    // TearDown.
    savedDebugFlags = KOB::Debug::g_CatDebug.flags;
    KOB::Debug::g_CatDebug.flags = 1;  // echo, so the test sees the lines
    ClearClassNameKinds();
    CreateClassManager();
    SetClassConstants(&constants);
    LoadClasses("classes", nullptr);
    // The entity files are found by scanning the folder, so they have to be in the file system by
    // now. The map of found files is then moved into LoadEntities and is not used again here.
    EntityFileMap files;
    ScanEntityFiles(files, "Data/Entities");
    LoadEntities(std::move(files));
    realm = new Realm("w/");
    // The realm takes ownership of the map, and deleting the realm is what frees it.
    realm->SetMap(std::unique_ptr<IMap>(CreateMap({16000, 16000, 0})));
    // Drops whatever loading the classes and entities has echoed, so a test counts only lines that
    // it caused itself.
    g_Log.clear();
  }
  void TearDown() override {
    // The realm goes first, because deleting it deletes its objects, and their destructor scripts
    // still need the classes, the threads and the script files. A test that has already deleted
    // the realm must leave null here.
    delete realm;
    g_RunDestructorScripts = 1;
    DestroyEntities();
    SetClassConstants(nullptr);
    DestroyClassManager();
    ClearClassNameKinds();
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    KOB::Debug::g_CatDebug.flags = savedDebugFlags;
    DestroyThreadManagers();
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  // CreateObject returns a handle, and 0 when it fails, which comes out as null here. The object
  // has not had Init called, so no constructor script has run. The caller may delete it or leave
  // it to the realm.
  GameObject* Make(const char* cls) { return GameObject::FromHandle(CreateObject(realm, cls)); }
  CMap& Map() { return *static_cast<CMap*>(realm->GetMap()); }
  // Turns a world position into its grid cell by integer division. The coordinates must not be
  // negative, since the cell index is unsigned.
  CMapSlot& Cell(s32 x, s32 y) {
    return Map().GetSlot(u32(x / CMap::kCellSize), u32(y / CMap::kCellSize));
  }
  bool InCell(GameObject* o, s32 x, s32 y) {
    const auto& list = Cell(x, y).GetObjects();
    return std::find(list.begin(), list.end(), o) != list.end();
  }
  std::string Joined() const {
    std::string out;
    for (const std::string& l : g_Log) out += (out.empty() ? "" : "; ") + l;
    return out;
  }
  // Counts log lines that contain the text, not occurrences: a line with the text in it twice
  // counts once. A short text also matches inside longer lines.
  int LogCount(const std::string& part) const {
    int n = 0;
    for (const std::string& l : g_Log) n += l.find(part) != std::string::npos;
    return n;
  }

  TAZ::Test::FakeConstants constants;
  KOB::RCPtr<KOBTest::MemFS> mem;
  // Owned by the fixture through a plain pointer. A test that deletes it sets it to null or to a
  // loaded realm, or TearDown would delete it a second time.
  Realm* realm = nullptr;
  s32 savedDebugFlags = 0;
};

struct NewObjectCase {
  const char* cls;
  u32 mapFlags;
  const char* entity;  // null: none
  bool syncHandle, commandQueue;
};

TEST_F(ObjectLifeTest, NewObjectsTakeTheirClassDefaults) {
  const NewObjectCase cases[] = {
      {"Plain", 0x20108, nullptr, false, false},
      {"House", 0x20108 | 0x40 | 0x100000, "house", true, false},
      {"Unit", 0x20108 | 0x10 | 0x10000, "unit", false, true},  // no surfaces: 0x10
      {"CommandObject", 0x20108, nullptr, false, true},
      {"Shapeshifter", 0x20108 | 0x10, "house", false, false},
      {"Ghost", 0x20108 | 0x10, "error", false, false},
  };
  // The objects are left to the realm, so those of earlier rows are still there while later ones
  // are checked. That is why the class list is searched for the object and not compared as a
  // whole.
  for (const NewObjectCase& c : cases) {
    GameObject* o = Make(c.cls);
    ASSERT_NE(o, nullptr) << c.cls;
    EXPECT_TRUE(o->IsOffMap()) << c.cls;
    EXPECT_EQ(o->GetMapFlags(), c.mapFlags) << c.cls;
    EXPECT_EQ(std::string(o->GetEntity() ? o->GetEntity()->GetName().GetText() : ""),
              std::string(c.entity ? c.entity : ""))
        << c.cls;
    // The shift binds tighter than the comparison: what remains above the low eight bits is
    // positive for a class with SyncHandle set and not positive for the others.
    EXPECT_EQ(o->GetHandle() >> 8 > 0, c.syncHandle) << c.cls;
    EXPECT_EQ(o->HasCommandQueue(), c.commandQueue) << c.cls;
    EXPECT_EQ(o->GetState(), GetIdleStateIndex()) << c.cls;
    EXPECT_EQ(o->GetIdleState(), GetIdleStateIndex()) << c.cls;
    EXPECT_EQ(o->GetWalkState(), GetWalkStateIndex()) << c.cls;
    EXPECT_EQ(o->GetChangeFlags(), 7u) << c.cls;
    EXPECT_EQ(o->GetScale(), 100) << c.cls;
    EXPECT_EQ(o->GetColorModifier(), 0xFF646464u) << c.cls;
    EXPECT_EQ(o->GetMap(), realm->GetMap()) << c.cls;
    // A new object already knows its map but stands in no cell; until it gets a position it waits
    // in the map's detached set.
    EXPECT_EQ(Map().GetDetached().count(o), 1u) << c.cls;
    const auto& list = realm->GetClassList(o->GetClass());
    EXPECT_NE(std::find(list.begin(), list.end(), o), list.end()) << c.cls;
  }
  // SetUp has cleared the log, so this warning comes from creating the object and not from loading
  // the class. The object is still made, with the "error" entity in place of the missing one.
  EXPECT_EQ(LogCount("Unable to load entity 'nosuch' for class 'Ghost' (wrong name?)!"), 1);
  EXPECT_EQ(CreateObject(realm, "NoSuchClass"), 0);
  EXPECT_EQ(CreateObject(realm, nullptr), 0);
}

TEST_F(ObjectLifeTest, EmptyObjectForLoading) {
  std::unique_ptr<GameObject> o(GameObject::ConstructEmpty());
  EXPECT_EQ(o->GetHandle(), 0);
  EXPECT_EQ(o->GetClass(), nullptr);
  EXPECT_EQ(o->GetMap(), nullptr);
  EXPECT_EQ(o->GetPos(), Point(0, 0, KOB::kNoHeight));
  // There is no class to take scripts from, so the destructor scripts count as done from the start
  // and deleting the object runs none.
  EXPECT_TRUE(o->AreDtorScriptsDone());
}

struct LoggedRenderObj : IRenderObj {
  ~LoggedRenderObj() override { g_Log.push_back("render object"); }
};

struct LifeCase {
  const char* name;
  const char* cls;
  bool runDtors;
  const char* log;
};

// Constructor scripts from the root down at Init, the command queue started for a class derived
// from "CommandObject", destructor scripts from the class up while the object is still alive, and
// a running command's "_dtor" never run by the destructor; the render object goes after them.
TEST_F(ObjectLifeTest, ConstructionAndDestructionOrder) {
  const LifeCase cases[] = {
      {"unit", "Unit", true,
       "Object_ctor; CommandObject_ctor; Unit_ctor; idle; Unit_dtor; CommandObject_dtor; "
       "Object_dtor; render object"},
      {"command object has a queue but starts none", "CommandObject", true,
       "Object_ctor; CommandObject_ctor; CommandObject_dtor; Object_dtor; render object"},
      {"destructor scripts switched off", "Unit", false,
       "Object_ctor; CommandObject_ctor; Unit_ctor; idle; render object"},
      {"plain", "Plain", true, "Object_ctor; Object_dtor; render object"},
  };
  for (const LifeCase& c : cases) {
    g_Log.clear();
    GameObject* o = Make(c.cls);
    ASSERT_NE(o, nullptr) << c.name;
    EXPECT_TRUE(g_Log.empty()) << c.name << ": scripts before Init";
    o->Init();
    o->SetRenderObj(new LoggedRenderObj);
    // Moves game time on by one, so that a command started by Init gets its turn before the object
    // is deleted. The step is relative because the cases share one clock.
    GetThreadManager(kGameTime)->AdvanceTo(GetThreadManager(kGameTime)->GetTime() + 1);
    g_RunDestructorScripts = c.runDtors ? 1 : 0;
    // Read before the delete, as the object cannot be asked afterwards.
    const s32 handle = o->GetHandle();
    delete o;
    g_RunDestructorScripts = 1;
    EXPECT_EQ(Joined(), c.log) << c.name;
    EXPECT_EQ(GameObject::FromHandle(handle), nullptr) << c.name;
  }
}

TEST_F(ObjectLifeTest, DestructorScriptsRunOnce) {
  GameObject* o = Make("Plain");
  g_RunDestructorScripts = 0;
  // With the scripts switched off the call runs nothing but still marks them as done. So neither
  // the second call nor the delete runs Object_dtor, although both happen with the scripts
  // switched on again.
  o->RunDtorScripts();
  g_RunDestructorScripts = 1;
  EXPECT_TRUE(o->AreDtorScriptsDone());
  o->RunDtorScripts();
  delete o;
  EXPECT_EQ(Joined(), "");
}

TEST_F(ObjectLifeTest, ScriptListsSkipWhatDoesNotCompileAndReportFailedRuns) {
  mem->Put("bad.vqs", "void main(object this) { this is not a script");
  mem->Put("fails.vqs", "void main(object this) { Fail(); }");
  mem->Put("ok.vqs", Script("ok"));
  GameObject* o = Make("Plain");
  // The list is split at commas. A script that does not compile, an empty entry and a missing file
  // are passed over without the "error executing script" line; the one that fails while running is
  // reported, and the list still goes on to ok.vqs.
  o->RunScriptList("bad.vqs,,missing.vqs,fails.vqs,ok.vqs");
  EXPECT_EQ(LogCount("ok"), 1);
  EXPECT_EQ(LogCount("error executing script: "), 1);
  EXPECT_EQ(LogCount("file: fails.vqs"), 1);
  EXPECT_FALSE(o->RunScriptFile("missing.vqs"));
  // Runs ok.vqs a second time, so the count of one above had to be checked before this.
  EXPECT_TRUE(o->RunScriptFile("ok.vqs"));
  delete o;
}

TEST_F(ObjectLifeTest, DestroyedObjectLeavesMapListsAndHandle) {
  GameObject* o = Make("House");
  o->SetPos({2000, 100, 0});
  EXPECT_TRUE(InCell(o, 2000, 100));
  EXPECT_EQ(Map().GetDetached().count(o), 0u);
  // GetCount takes a bit number, not a mask: bit 6 is 0x40, one of the flags a new House has.
  EXPECT_EQ(Cell(2000, 100).GetCount(6), 1u);  // 0x40
  const s32 handle = o->GetHandle();
  const IClass* cls = o->GetClass();
  delete o;
  EXPECT_FALSE(InCell(o, 2000, 100));
  EXPECT_EQ(Map().GetDetached().count(o), 0u);
  EXPECT_EQ(Cell(2000, 100).GetUnion(), 0u);
  EXPECT_TRUE(realm->GetClassList(cls).empty());
  EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
}

struct FlagCase {
  const char* name;
  // The lambdas capture nothing, which is what lets them convert to plain function pointers.
  void (*steps)(GameObject&);
  u32 flags;
  u32 count1, count2;  // the cell's counts of bits 0x2 and 0x4
};

TEST_F(ObjectLifeTest, MapFlagsAreCountedByTheCell) {
  // From here on, belonging to player 1 puts 0x2 on an object and player 2 puts 0x4. Going from
  // one to the other must take the old bit away as well, so "player changes" ends with counts 0
  // and 1.
  realm->SetPlayerFlags(1, 0x2);
  realm->SetPlayerFlags(2, 0x4);
  const FlagCase cases[] = {
      {"set", [](GameObject& o) { o.SetMapFlags(0x2); }, 0x2, 1, 0},
      {"set twice counts once", [](GameObject& o) { o.SetMapFlags(0x2), o.SetMapFlags(0x2); }, 0x2,
       1, 0},
      {"clear only what is set",
       [](GameObject& o) { o.SetMapFlags(0x2), o.ClearMapFlags(0x2 | 0x4); }, 0, 0, 0},
      {"clear unset bits", [](GameObject& o) { o.ClearMapFlags(0x6); }, 0, 0, 0},
      {"player", [](GameObject& o) { o.SetPlayer(1); }, 0x2, 1, 0},
      {"player changes", [](GameObject& o) { o.SetPlayer(1), o.SetPlayer(2); }, 0x4, 0, 1},
      {"set while off the map, then placed",
       [](GameObject& o) { o.DetachFromMap(), o.SetMapFlags(0x4), o.SetPos({100, 100, 0}); }, 0x4,
       0, 1},
  };
  for (const FlagCase& c : cases) {
    GameObject* o = Make("Plain");
    // Placed before the steps run, so each flag change has to reach the cell's counts at once.
    // Only the last case leaves the map in between, and its flag is counted when the object is
    // placed again.
    o->SetPos({100, 100, 0});
    c.steps(*o);
    EXPECT_EQ(o->GetMapFlags() & 0x6, c.flags) << c.name;
    EXPECT_EQ(Cell(100, 100).GetCount(1), c.count1) << c.name;
    EXPECT_EQ(Cell(100, 100).GetCount(2), c.count2) << c.name;
    EXPECT_EQ(Cell(100, 100).GetCount(3), 1u) << c.name;  // 0x8, set at creation
    delete o;
    // With its only object gone the cell must be back at zero for all 32 bits. A count left behind
    // would show here and would also spoil the next case, which uses the same cell.
    for (int bit = 0; bit < 32; ++bit) EXPECT_EQ(Cell(100, 100).GetCount(bit), 0u) << c.name;
  }
}

TEST_F(ObjectLifeTest, MovesReachTheMap) {
  GameObject* o = Make("Unit");
  o->SetPos({100, 100, 0});
  KOB::Box box;
  // Takes away the area reported by the first placement; the result does not matter here.
  Map().TakeMovedBox(box);
  o->MoveTo({5000, 100, 0}, 0, 1000);
  // The move lasts 1000, but the object changes cells at once: the grid goes by the target and not
  // by the place reached so far.
  EXPECT_TRUE(InCell(o, 5000, 100));
  EXPECT_FALSE(InCell(o, 100, 100));
  o->SetOrientation(90, 0, 0);  // a billboard reports its place
  ASSERT_TRUE(Map().TakeMovedBox(box));
  EXPECT_TRUE(box.Contains2D({5000, 100, 0}));
  o->SetScale(50);
  EXPECT_TRUE(Map().TakeMovedBox(box));
  o->DetachFromMap();
  EXPECT_TRUE(o->IsOffMap());
  EXPECT_EQ(Map().GetDetached().count(o), 1u);
  // Detaching only moves the object into the detached set. This call takes it out of that set too,
  // and the object can still be deleted afterwards.
  o->UnregisterFromMap();
  EXPECT_EQ(Map().GetDetached().count(o), 0u);
  delete o;
}

TEST_F(ObjectLifeTest, InvalidStateWarnsOncePerClassAndState) {
  const s32 idle = GetStateIndex("idle"), walk = GetStateIndex("walk"),
            build = GetStateIndex("build");
  GameObject* house = Make("House");
  GameObject* house2 = Make("House");
  GameObject* unit = Make("Unit");
  GameObject* plain = Make("Plain");
  // Refused with a warning, and the House keeps its idle state. The next two calls repeat the same
  // class and state, once on another object, and stay silent. Unit with build is a new pair and
  // warns again, which makes two in total.
  house->SetState(walk);
  EXPECT_EQ(house->GetState(), idle);
  house2->SetState(walk);
  house->SetState(walk);
  EXPECT_EQ(LogCount("Invalid state walk set for object [House"), 1);
  unit->SetState(build);
  EXPECT_EQ(LogCount("Invalid state build set for object [Unit"), 1);
  unit->SetState(walk);
  EXPECT_EQ(unit->GetState(), walk);
  plain->SetState(12345);  // without entity the state is stored as given
  EXPECT_EQ(plain->GetState(), 12345);
  EXPECT_EQ(LogCount("Invalid state"), 2);
  delete house, delete house2, delete unit, delete plain;
}

TEST_F(ObjectLifeTest, StateChangeRestampsOnlyChangedSurfaceTypes) {
  const s32 idle = GetStateIndex("idle"), build = GetStateIndex("build");
  // Built directly and not through CreateObject, which would make a plain GameObject of the class
  // without the counting overrides.
  auto* house = new CountingHouse(realm);
  GetThreadManager(kGameTime)->AdvanceTo(500);
  house->SetState(build);
  EXPECT_EQ(house->work, (Log{"remove 4", "apply 4"}));  // only the road hash differs
  EXPECT_EQ(house->GetStateStartTime(), 500);
  EXPECT_STREQ(house->GetSound().GetText(), "house_build.snd");
  EXPECT_EQ(house->GetSoundStart(), 500);
  house->work.clear();
  // Setting the state it already has must not touch the surfaces at all.
  house->SetState(build);
  EXPECT_TRUE(house->work.empty());
  house->SetState(idle);
  EXPECT_EQ(house->work, (Log{"remove 4", "apply 4"}));
  delete house;
}

struct AnimCase {
  s32 elapsed, toEnd, toAction;
};

TEST_F(ObjectLifeTest, AnimationTiming) {
  GameObject* house = Make("House");
  GameObject* plain = Make("Plain");
  GetThreadManager(kGameTime)->AdvanceTo(1000);
  // The house is already idle, but setting the state again starts the animation anew at 1000. Had
  // it been running since 0, it would be 100 into its second round and the first row would give
  // 800, not 900.
  house->SetState(GetIdleStateIndex());
  EXPECT_EQ(house->GetCurrentAnimDuration(), 900);
  EXPECT_EQ(house->GetCurrentActionMoment(), 600);
  // The animation repeats every 900 with its action at 600. At 700 the action has passed, so the
  // next one is 600 + 900 - 700 = 800 away. At 950 the second round is 50 old, which leaves 850 to
  // the end and 550 to the action.
  const AnimCase cases[] = {{0, 900, 600}, {100, 800, 500}, {700, 200, 800}, {950, 850, 550}};
  for (const AnimCase& c : cases) {
    GetThreadManager(kGameTime)->AdvanceTo(1000 + c.elapsed);
    EXPECT_EQ(house->TimeToAnimEnd(), c.toEnd) << c.elapsed;
    EXPECT_EQ(house->TimeToActionMoment(), c.toAction) << c.elapsed;
  }
  // Without an entity there is no animation, and all three answers are 0.
  EXPECT_EQ(plain->GetCurrentAnimDuration(), 0);
  EXPECT_EQ(plain->TimeToAnimEnd(), 0);
  EXPECT_EQ(plain->TimeToActionMoment(), 0);
  delete house, delete plain;
}

TEST_F(ObjectLifeTest, CloneCopiesPlaceStateAndMembers) {
  GameObject* other = Make("Plain");
  GameObject* o = Make("Unit");
  o->SetPos({300, 400, 0});
  o->SetOrientation(10, 0, 0);
  // The second call makes this a turn from 10 to 80 that starts at 20 and takes 30, so it ends at
  // 50. The copy must show 80 at that time as well.
  o->SetOrientation(80, 20, 30);
  o->SetScale(70);
  o->SetMapFlags(0x2);
  o->SetState(GetStateIndex("walk"));
  ClassInstance& in = o->GetClassInstance();
  // Sets one member of each kind the class declares, because they are stored in different ways and
  // each has to be copied.
  in.SetMemberInt(KOB::Atom("hp"), 42);
  in.SetMemberString(KOB::Atom("name"), "Marcus");
  in.SetMemberPoint(KOB::Atom("home"), {1, 2, 3});
  in.SetMemberObject(KOB::Atom("friend"), other);
  in.GetMemberObjList(KOB::Atom("band"))->Handles().push_back(Handle{other->GetHandle()});
  for (s32 i = 0; i < 3; ++i) in.SetMemberIntArr(KOB::Atom("slots"), i, 10 + i);
  g_Log.clear();

  GameObject* copy = o->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Joined(), "");  // not initialised
  EXPECT_NE(copy->GetHandle(), o->GetHandle());
  EXPECT_EQ(copy->GetClass(), o->GetClass());
  EXPECT_EQ(copy->GetPos(), Point(300, 400, 0));
  EXPECT_TRUE(InCell(copy, 300, 400));
  EXPECT_EQ(copy->GetOrientation(), 80);
  EXPECT_EQ(copy->GetOrientationAt(50), 80);  // the same turn timing, from the copy's angle
  EXPECT_EQ(copy->GetScale(), 70);
  EXPECT_EQ(copy->GetMapFlags(), o->GetMapFlags() | 0x10);
  EXPECT_EQ(copy->GetState(), GetStateIndex("walk"));
  EXPECT_EQ(copy->GetEntity(), o->GetEntity());
  ClassInstance& out = copy->GetClassInstance();
  EXPECT_EQ(out.GetMemberInt(KOB::Atom("hp")), 42);
  EXPECT_STREQ(out.GetMemberString(KOB::Atom("name")), "Marcus");
  EXPECT_EQ(out.GetMemberPoint(KOB::Atom("home")), Point(1, 2, 3));
  // An object member is copied as a reference: the clone points to the same friend and does not
  // get a clone of it.
  EXPECT_EQ(out.GetMemberObject(KOB::Atom("friend")), other);
  ObjList* band = out.GetMemberObjList(KOB::Atom("band"));
  ASSERT_NE(band, nullptr);
  EXPECT_NE(band, in.GetMemberObjList(KOB::Atom("band")));  // a copy, not the same list
  ASSERT_EQ(band->Handles().size(), 1u);
  EXPECT_EQ(band->Handles()[0].value, other->GetHandle());
  for (s32 i = 0; i < 3; ++i) EXPECT_EQ(out.GetMemberIntArr(KOB::Atom("slots"), i), 10 + i);
  delete copy, delete o, delete other;
}

TEST_F(ObjectLifeTest, ExtensionObjectIsMadeOnceAndOutlivesItsOwner) {
  GameObject* o = Make("Plain");
  EXPECT_EQ(o->GetExtensionObject(), nullptr);
  GameObject* extension = o->GetOrMakeExtensionObject();
  ASSERT_NE(extension, nullptr);
  EXPECT_STREQ(extension->GetClass()->GetName(), "ExtensionObject");
  EXPECT_EQ(o->GetOrMakeExtensionObject(), extension);
  const s32 handle = extension->GetHandle();
  delete o;
  // Deleting the owner leaves the extension alive in the realm, which deletes it in TearDown.
  EXPECT_EQ(GameObject::FromHandle(handle), extension);
  GameObject* o2 = Make("Plain");
  GameObject* extension2 = o2->GetOrMakeExtensionObject();
  delete extension2;  // a destroyed extension reads as none
  EXPECT_EQ(o2->GetExtensionObject(), nullptr);
  delete o2;
}

// An object kept outside the realms: released before a load refills the handle table, as the
// session's load does, it leaves every slot to the loaded game, whose objects keep theirs, and is
// made again at its next use; one deleted behind its keeper's back is made again too.
TEST_F(ObjectLifeTest, AKeptObjectGoesBeforeALoadAndIsMadeAgain) {
  // Saves or loads the handle table alone, without any objects, which is enough to copy the part
  // of a game load that matters here.
  const auto table = [](KOB::IPersistStream* s) { g_HandleManager->Persist(s); };
  const auto used = [] { return g_HandleManager->GetSyncCount() + g_HandleManager->GetAsyncCount(); };
  for (const bool load : {true, false}) {
    SCOPED_TRACE(load ? "a load" : "deleted by a script");
    KeptObject kept;
    // Saved before the kept object exists, so in the loaded table its slot is free.
    const Bytes saved = KOBTest::Save(table);
    const u32 inUse = used();
    GameObject* old = kept.Make("Plain");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(kept.Make("Plain"), old);
    EXPECT_EQ(kept.Get(), old);
    const s32 oldHandle = old->GetHandle();
    GameObject* loaded = nullptr;  // an object of the loaded game, in the slot the kept one had
    if (load) {
      // Has to come before the load. It destroys the kept object and gives back its slot, so the
      // count is the same as when the table was saved.
      ReleaseKeptObjects();
      EXPECT_EQ(GameObject::FromHandle(oldHandle), nullptr);
      EXPECT_EQ(used(), inUse);
      ASSERT_TRUE(KOBTest::Load(saved, table));
      // Made without a realm, so nothing else will delete it and the test does so further down.
      loaded = GameObject::FromHandle(CreateObject(nullptr, "Plain"));
      ASSERT_NE(loaded, nullptr);
      // Compares the slots only; the low eight bits of the two handles may differ.
      EXPECT_EQ(loaded->GetHandle() >> 8, oldHandle >> 8);
      loaded->GetClassInstance().SetMemberInt(KOB::Atom("hp"), 77);
    } else {
      ASSERT_EQ(DestroyObject(old), DestroyResult::kDeleted);
    }
    EXPECT_EQ(kept.Get(), nullptr);
    GameObject* again = kept.Make("Plain");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GameObject::FromHandle(again->GetHandle()), again);
    // Writes to the remade object and then checks that the loaded one still has 77. If both had
    // ended up on one slot, one of the lookups by handle would find the wrong object.
    again->GetClassInstance().SetMemberInt(KOB::Atom("hp"), 5);
    if (loaded) {
      EXPECT_EQ(GameObject::FromHandle(loaded->GetHandle()), loaded);
      EXPECT_EQ(loaded->GetClassInstance().GetMemberInt(KOB::Atom("hp")), 77);
      delete loaded;
    }
    const s32 againHandle = again->GetHandle();
    kept.Destroy();
    EXPECT_EQ(kept.Get(), nullptr);
    EXPECT_EQ(GameObject::FromHandle(againHandle), nullptr);
    // The count is back where the round began, so making the object twice and destroying it leaves
    // no slot in use.
    EXPECT_EQ(used(), inUse);
  }
}

TEST_F(ObjectLifeTest, ParticleObjectsTakeTheEffectAndItsSound) {
  mem->Put("Data/Sounds/fire/big.xml", "<s/>");
  mem->Put("Data/Sounds/smoke.xml", "<s/>");
  struct Case {
    const char* effect;
    // The sound is the last part of the effect's name, and it needs both a folder in the name and
    // a file under Data/Sounds. "smoke" has a file but no folder, and "water/none" has a folder
    // but no file, so neither gets a sound.
    const char* sound;
  } const cases[] = {{"fire/big", "big"}, {"smoke", ""}, {"water/none", ""}, {"fire/big", "big"}};
  for (const Case& c : cases) {
    GameObject* o = GameObject::FromHandle(CreateParSystemObject(realm, c.effect));
    ASSERT_NE(o, nullptr) << c.effect;
    EXPECT_STREQ(o->GetParticles().GetText(), c.effect);
    EXPECT_STREQ(o->GetSound().GetText(), c.sound) << c.effect;
    delete o;
    // The second "fire/big" comes from the cache.
    if (KOB::FS::Exists("Data/Sounds/fire/big.xml")) mem->Delete("Data/Sounds/fire/big.xml");
  }
  GameObject* house = Make("House");
  house->SetParticles(KOB::Atom("fire/big"));  // an object with entity shows none
  EXPECT_STREQ(house->GetParticles().GetText(), "");
  delete house;
}

// Effect names the file system refuses as a sound's path make the particle object without a
// sound.
TEST_F(ObjectLifeTest, ParticleObjectsOfNamesTheFileSystemRefusesHaveNoSound) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("taz-parsound-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Data" / "Sounds");
  KOB::RCPtr<KOB::IFileSystem> native;
  KOB::CreateNativeFS(native, root.c_str());
  KOB::FS::SetRoot(native);
  // In the last name the octal escape ends after three digits, so the "b" is a letter of its own.
  // A hexadecimal escape would take the "b" in as a digit.
  for (const char* effect :
       {"fire//big", "fire/big/", "fire/a:b", "fire/a\"b", "fire/a*b", "fire/a\001b"}) {
    GameObject* o = GameObject::FromHandle(CreateParSystemObject(realm, effect));
    ASSERT_NE(o, nullptr) << effect;
    EXPECT_STREQ(o->GetParticles().GetText(), effect);
    EXPECT_STREQ(o->GetSound().GetText(), "") << effect;
    delete o;
  }
  // The memory file system comes back as root before the folder is removed, and TearDown again
  // finds the files it was set up with.
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  std::error_code ec;
  // This form reports an error through ec instead of throwing, so a folder that cannot be removed
  // does not fail the test.
  std::filesystem::remove_all(root, ec);
}

TEST_F(ObjectLifeTest, DescribeObject) {
  GameObject* o = Make("House");
  // The number shown is the handle without its low eight bits, and the text ends in a space.
  EXPECT_EQ(DescribeObject(o), "[House#" + std::to_string(o->GetHandle() >> 8) + "] ");
  EXPECT_EQ(DescribeObject(nullptr), "--invalid-object--");
  delete o;
}

TEST_F(ObjectLifeTest, RealmDeletesItsObjects) {
  GameObject* a = Make("Unit");
  a->SetPos({100, 100, 0});
  Make("Plain");
  const s32 handle = a->GetHandle();
  EXPECT_EQ(realm->GetObjectCount(), 2u);
  delete realm;
  realm = nullptr;
  EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
  // The destructor script runs although Init was never called, so it does not depend on the
  // constructor scripts having run.
  EXPECT_EQ(LogCount("Unit_dtor"), 1);
}

// A realm, its map and objects saved through the factory and read back into a fresh handle table;
// the objects come with the map that holds them.
TEST_F(ObjectLifeTest, SavedObjectsComeBackThroughTheFactory) {
  // The factories must be known before the load, which has to create the realm, the map and the
  // objects from what the stream says.
  RegisterRealmFactory();
  RegisterMapFactory();
  RegisterGameObjectFactory();
  GameObject* house = Make("House");
  house->SetPos({2000, 3000, 0});
  house->SetState(GetStateIndex("build"));
  house->SetPlayer(3);
  GameObject* extension = house->GetOrMakeExtensionObject();
  GameObject* loose = Make("Plain");  // detached
  const s32 houseHandle = house->GetHandle(), extensionHandle = extension->GetHandle(),
            looseHandle = loose->GetHandle();
  // The load reads in this same order. The handle table comes first, so that the objects read
  // after it can find their handles in it.
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    s->PersistPtr(static_cast<KOB::IPersistent*>(realm));
    s->PersistPtr(static_cast<KOB::IPersistent*>(realm->GetMap()));
    // The map has already written the house, so this must come back as the same object and not as
    // a second one. The three objects and the single list entry checked at the end depend on that.
    s->PersistPtr(static_cast<KOB::IPersistent*>(house));
  });
  delete realm;
  realm = nullptr;

  // A new, empty table, so any handle that works after the load must have come from the saved
  // data.
  DestroyHandleManager();
  CreateHandleManager(4096, 2048);
  Realm* loaded = nullptr;
  GameObject* object = nullptr;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    loaded = s->PersistPtr<Realm>(nullptr);
    IMap* map = s->PersistPtr<IMap>(nullptr);  // its objects read their map while it is read
    loaded->SetMap(std::unique_ptr<IMap>(map));
    object = s->PersistPtr<GameObject>(nullptr);
  }));
  // Handed to the fixture before the checks, so that Map and Cell look at the loaded realm and
  // TearDown deletes it.
  realm = loaded;
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetClassId(), GameObject::kClassId);
  EXPECT_EQ(object->GetHandle(), houseHandle);
  EXPECT_EQ(GameObject::FromHandle(houseHandle), object);
  EXPECT_STREQ(object->GetClass()->GetName(), "House");
  EXPECT_EQ(object->GetEntity(), FindEntity("house"));
  EXPECT_EQ(object->GetState(), GetStateIndex("build"));
  EXPECT_EQ(object->GetPlayer(), 3);
  EXPECT_EQ(object->GetRealm(), loaded);
  ASSERT_NE(loaded->GetMap(), nullptr);
  EXPECT_EQ(object->GetMap(), loaded->GetMap());
  EXPECT_TRUE(InCell(object, 2000, 3000));
  EXPECT_EQ(Cell(2000, 3000).GetCount(6), 1u);
  EXPECT_EQ(object->GetChangeFlags(), 7u);
  EXPECT_EQ(object->GetRenderObj(), nullptr);
  ASSERT_NE(object->GetExtensionObject(), nullptr);
  EXPECT_EQ(object->GetExtensionObject()->GetHandle(), extensionHandle);
  GameObject* detached = GameObject::FromHandle(looseHandle);
  ASSERT_NE(detached, nullptr);  // came with the map's detached set
  EXPECT_EQ(Map().GetDetached().count(detached), 1u);
  // The house, its extension and the detached object. Only the house was saved by name; the other
  // two came along.
  EXPECT_EQ(realm->GetObjectCount(), 3u);
  const auto& houses = realm->GetClassList(object->GetClass());
  EXPECT_EQ(std::count(houses.begin(), houses.end(), object), 1);
}

// A cleared object (object::clear) lives on without a handle: its old handle leaves the lists by
// name at once, and a saved one does not enter them again as a null handle when it loads; the
// realm still keeps the object itself to delete.
TEST_F(ObjectLifeTest, AClearedObjectsHandleLeavesTheClassLists) {
  RegisterRealmFactory();
  RegisterMapFactory();
  RegisterGameObjectFactory();
  GameObject* kept = Make("Listed");
  GameObject* cleared = Make("Listed");
  const s32 keptHandle = kept->GetHandle();
  const IClass* cls = kept->GetClass();
  // The list by name holds handles, while the list by class pointer holds the objects themselves.
  // That is why releasing a handle shortens the first to one entry and leaves the second at two.
  ASSERT_EQ(realm->GetClassList(KOB::Atom("Listed")), (std::set<s32>{keptHandle, cleared->GetHandle()}));
  cleared->ReleaseHandle();
  EXPECT_EQ(realm->GetClassList(KOB::Atom("Listed")), (std::set<s32>{keptHandle}));
  EXPECT_EQ(realm->GetClassList(cls).size(), 2u);

  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    s->PersistPtr(static_cast<KOB::IPersistent*>(realm));
    s->PersistPtr(static_cast<KOB::IPersistent*>(realm->GetMap()));
  });
  delete realm;
  realm = nullptr;
  DestroyHandleManager();
  CreateHandleManager(4096, 2048);
  Realm* loaded = nullptr;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    loaded = s->PersistPtr<Realm>(nullptr);
    loaded->SetMap(std::unique_ptr<IMap>(s->PersistPtr<IMap>(nullptr)));
  }));
  realm = loaded;
  // If the cleared object had entered again with its null handle, the set would also hold a 0.
  EXPECT_EQ(realm->GetClassList(KOB::Atom("Listed")), (std::set<s32>{keptHandle}));
  // The class pointer taken before the save is still good, because the load replaces the realm and
  // the handle table but not the class manager.
  EXPECT_EQ(realm->GetClassList(cls).size(), 2u);
}

TEST_F(ObjectLifeTest, ForeignMapRefused) {
  RegisterRealmFactory();
  RegisterMapFactory();
  RegisterGameObjectFactory();
  GameObject* house = Make("House");
  house->SetPos({100, 100, 0});
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    s->PersistPtr(static_cast<KOB::IPersistent*>(realm));
    // The house is written directly and not through the map, so the load can read it against a
    // different map.
    house->PersistObject(s);
  });
  delete realm;
  realm = nullptr;
  DestroyHandleManager();
  CreateHandleManager(4096, 2048);
  Realm* loaded = nullptr;
  // Declared outside the try block, so it is still there after the exception and can be destroyed
  // in a chosen order.
  std::unique_ptr<GameObject> object(GameObject::ConstructEmpty());
  bool refused = false;
  try {
    KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
      g_HandleManager->Persist(s);
      // Set before the exception comes, so the realm is not lost when the load breaks off and
      // TearDown can delete it.
      loaded = s->PersistPtr<Realm>(nullptr);
      loaded->SetMap(std::unique_ptr<IMap>(CreateMap({1600, 1600, 0})));  // not the saved one
      object->PersistObject(s);
    });
  } catch (const KOB::Persist::Exception&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  // The half-read object goes while the loaded realm still exists, since the fixture deletes that
  // realm later.
  object.reset();
  realm = loaded;
}

}  // namespace
