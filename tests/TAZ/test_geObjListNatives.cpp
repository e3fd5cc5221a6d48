// The "objlist" script type and natives run from scripts: sharing and copying, editing, set
// operators, class and distance filters, the expression texts and Destroy.
#include <gtest/gtest.h>

#include <memory>

#include "ClassFixture.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZSC/scCache.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"

namespace TAZ::Test {
namespace {

using KOB::Atom;
using KOB::Point;

// Runs script bodies against four prepared objects: a farm, a hut, a villa and one already
// destroyed. Objects are tracked by handle and not by pointer, because the scripts under test may
// destroy them.
struct ObjListNativesTest : ClassFixture {
  void SetUp() override {
    ClassFixture::SetUp();
    CreateHandleManager(4096, 2048);
    // Taken before the script system starts and compared after it has shut down, so a list or cell
    // reference that a script leaves behind fails the test that ran it.
    refsBefore = TAZSC::GetCellRefCount();
    TAZSC::Registrar reg[] = {RegisterClassNatives, RegisterObjListNatives};
    ASSERT_EQ(TAZSC::InitScriptSystem(reg, 2), nullptr);
    // The speeds 1, 2 and 3 act as name tags: a script can return only an int, and speed() tells
    // which object it found.
    mem->Put("classes/Farm.sc.xml", "<class><static_int id=\"speed\" value=\"1\"/></class>");
    mem->Put("classes/Hut.sc.xml", "<class><static_int id=\"speed\" value=\"2\"/></class>");
    // Derives from Hut, so filters by class can show that descendants count, and sets
    // undestructible, which the Destroy test relies on.
    mem->Put("classes/Villa.sc.xml",
             "<class><parent id=\"Hut\"/><static_int id=\"speed\" value=\"3\"/>"
             "<static_int id=\"undestructible\" value=\"1\"/></class>");
    LoadClasses("classes", nullptr);
    savedScriptFlags = TAZSC::g_CatScript.flags;
    TAZSC::g_CatScript.flags = 1;
    farm = New("Farm", Point(0, 0, 0));
    hut = New("Hut", Point(300, 400, 0));  // 500 from the origin
    villa = New("Villa", Point(0, 900, 0));
    // Destroyed right away while its handle is kept. The handle also stays in made, which does no
    // harm: FromHandle gives null for it in TearDown, and deleting null does nothing.
    dead = New("Hut");
    delete GameObject::FromHandle(dead);
  }
  void TearDown() override {
    for (s32 h : made) delete GameObject::FromHandle(h);
    TAZSC::g_CatScript.flags = savedScriptFlags;
    // Cached scripts are dropped and the script system is shut down before the reference count is
    // compared, as both may hold cells of their own.
    TAZSC::ScriptCache::Clear();
    DestroyClassManager();
    TAZSC::ShutdownScriptSystem();
    EXPECT_EQ(TAZSC::GetCellRefCount(), refsBefore);
    DestroyHandleManager();
    ClassFixture::TearDown();
  }
  // The handle is what scripts receive as the object argument; made remembers it for TearDown.
  s32 New(const char* cls, Point at = Point(0, 0, 0)) {
    auto* o = new GameObject;
    o->GetClassInstance().Init(Atom(cls));
    o->SetPos(at);
    made.push_back(o->GetHandle());
    return o->GetHandle();
  }
  // Runs body in "int f(object farm, object hut, object villa, object dead, point o, point v)"
  // with o the origin and v the villa's place, and returns its result.
  s32 Run(const std::string& body) {
    TAZSC::ArgPacker args;
    // Arguments are matched by place, so this chain must keep the same order and types as the
    // parameter text below.
    args.Object(farm).Object(hut).Object(villa).Object(dead).Point(0, 0, 0).Point(0, 900, 0);
    return TAZSC::Test::RunIntBody(
        "object farm, object hut, object villa, object dead, point o, point v", body, args);
  }
  s32 farm = 0, hut = 0, villa = 0, dead = 0;
  std::vector<s32> made;
  KOB::u32 refsBefore = 0;
  s32 savedScriptFlags = 0;
};

TEST_F(ObjListNativesTest, ScriptsSeeTheListOperations) {
  // Several results are packed into one int. Contains gives 1 + 2 + 4 + 0 = 7: a holds hut, holds
  // list b and holds the empty list, but b does not hold a. The operators give 2 x 10 + 1 = 21.
  // Sorting by speed gives 1, 2, 3, read as 123. In the case of the dead object, the sort puts the
  // cleared entry first, hence index 0.
  struct Case {
    const char* name;
    const char* body;
    s32 want;
  } cases[] = {
      {"Add keeps values unique, count counts stale ones",
       "objlist l; l.Add(farm); l.Add(farm); l.Add(dead); l.Add(dead); return l.count();", 2},
      {"Add of a list skips what is present",
       "objlist a; objlist b; a.Add(farm); b.Add(hut); b.Add(farm); b.Add(hut); a.Add(b);"
       "return a.count();", 2},
      {"InsertFront and Find", "objlist l; l.Add(farm); l.InsertFront(hut); return l.Find(farm);",
       1},
      {"Find of a dead object seeks a cleared entry",
       "objlist l; l.Add(dead); l.Add(farm); if (l.Find(dead) != -1) return 99;"
       "l.RemoveInvalid(); l.Add(dead); l.Sort(o); return l.Find(dead);", 0},
      {"assignment copies the entries",
       "objlist a; objlist b; a.Add(farm); b = a; b.Add(hut); return a.count() * 10 + b.count();",
       12},
      {"Contains of objects and lists",
       "objlist a; objlist b; objlist e; a.Add(farm); a.Add(hut); b.Add(hut);"
       "return a.Contains(hut) + 2 * a.Contains(b) + 4 * a.Contains(e) + 8 * b.Contains(a);", 7},
      {"Remove of an object and of a list",
       "objlist a; objlist b; a.Add(farm); a.Add(hut); a.Add(villa); a.Remove(hut); b.Add(farm);"
       "a.Remove(b); return a.count() * 10 + a.Find(villa);", 10},
      {"Remove of a class takes its descendants too",
       "objlist a; a.Add(farm); a.Add(hut); a.Add(villa); a.Add(dead); a.Remove(\"Hut\");"
       "return a.count();", 1},
      {"Remove of an unknown class leaves the list whole",
       "objlist a; a.Add(farm); a.Add(dead); a.Remove(\"Temple\"); return a.count();", 2},
      {"FilterClass with a class list",
       "objlist a; a.Add(farm); a.Add(hut); a.Add(villa); return a.FilterClass(\"Farm, Villa\").count();",
       2},
      {"FilterByDist keeps the radius itself",
       "objlist a; a.Add(farm); a.Add(hut); a.Add(villa); return a.FilterByDist(o, 500).count();",
       2},
      {"union and difference operators, and the index",
       "objlist a; objlist b; objlist u; objlist d; a.Add(hut); a.Add(farm); b.Add(farm);"
       "u = a + b; d = a - b; return u.count() * 10 + d.count();", 21},
      {"index out of range gives the null object",
       "objlist a; a.Add(farm); if (a[5]) return 1; if (a[-1]) return 2; if (a[0]) return 3; return 4;",
       3},
      {"truth value counts entries", "objlist a; if (a) return 1; a.Add(dead); if (a) return 2; return 3;",
       2},
      {"FindMin takes the first smallest value",
       "objlist a; a.Add(villa); a.Add(hut); a.Add(farm); a.Add(dead); return a.FindMin(\"this.speed()\").speed();",
       1},
      {"FindMin with a text that does not compile finds nothing",
       "objlist a; a.Add(farm); if (a.FindMin(\"this.speed(\")) return 1; return 2;", 2},
      {"FindMin never takes the largest int",
       "objlist a; a.Add(farm); if (a.FindMin(\"2147483647\")) return 1; return 2;", 2},
      {"Sort by a static orders by its value",
       "objlist a; objlist s; a.Add(villa); a.Add(farm); a.Add(hut); s = a.Sort(\"speed\");"
       "return s[0].speed() * 100 + s[1].speed() * 10 + s[2].speed();", 123},
      {"FindNearest takes the nearest live object",
       "objlist a; a.Add(dead); a.Add(villa); a.Add(hut); return FindNearest(a, v).speed();",
       3},
      {"Reverse", "objlist a; a.Add(farm); a.Add(hut); a.Reverse(); return a[0].speed();", 2},
      {"Clear", "objlist a; a.Add(farm); a.Clear(); return a.count();", 0},
  };
  // The lists are local to each script and no case here destroys the shared objects, so the cases
  // do not affect one another.
  for (const Case& c : cases) EXPECT_EQ(Run(c.body), c.want) << c.name;
}

TEST_F(ObjListNativesTest, ForEachValidRunsTheStatementOnLiveObjectsOnly) {
  // Each run destroys its object's list of one: the effect shows as objects gone.
  EXPECT_EQ(Run("objlist a; a.Add(farm); a.Add(dead); a.Add(hut);"
                "a.ForEachValid(\"objlist m; m.Add(this); m.Destroy()\"); return a.count();"),
            3);
  EXPECT_EQ(GameObject::FromHandle(farm), nullptr);
  EXPECT_EQ(GameObject::FromHandle(hut), nullptr);
  // A text that does not compile runs nothing.
  EXPECT_EQ(Run("objlist a; a.Add(villa); a.ForEachValid(\"this.(\"); return a.count();"), 1);
  EXPECT_NE(GameObject::FromHandle(villa), nullptr);
}

TEST_F(ObjListNativesTest, DestroySparesUndestructibleClasses) {
  // Farm is destroyed, the villa is spared by its static, and the dead entry is skipped. Destroy
  // removes objects and not entries, so the count stays at 3.
  EXPECT_EQ(Run("objlist a; a.Add(farm); a.Add(villa); a.Add(dead); a.Destroy(); return a.count();"),
            3);
  // The objects are checked through their handles, since a pointer to the farm would be dangling
  // by now.
  EXPECT_EQ(GameObject::FromHandle(farm), nullptr);
  EXPECT_NE(GameObject::FromHandle(villa), nullptr);
}

}  // namespace
}  // namespace TAZ::Test
