// The terrain natives called on an interpreter's stack: realm handles of every kind, queries,
// edits, and the grid files of the session's realm through the mounts.
#include <cstring>
#include <functional>
#include <type_traits>
#include <variant>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crIni.h"
#include "TAZ/geConst.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geTerrain_sc.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scValueNatives.h"
#include "support/MemFS.h"

using namespace TAZSC;
using namespace TAZSC::Test;

namespace {

// These tags are compared one by one with a registered function's parameters, which is how a test
// picks between two forms of one name. P is combined with another tag by OR for a parameter passed
// by address.
const u16 I = kTypeInt, Pt = kTypePoint, Bx = kTypeBox, O = kTypeObject, S = kTypeString,
          P = kTypePointer;
// Pushed below the operands of a native. Finding it on top afterwards proves that the native
// consumed exactly its operands.
constexpr s32 kSentinel = 0x5E57;

// The echo hook takes a plain function pointer, which cannot carry a fixture, so the captured
// lines live in a global that SetUp empties.
std::vector<std::string> g_Errors;
void CaptureError(const char* line) { g_Errors.push_back(line); }

// The object type as the object model registers it.
void RegisterObjectType() {
  RegisterType("object", kTypeObject, 8, PushNullObject, PushDescriptorAt, DropDescriptor,
               nullptr, nullptr);
}

// Points cross the interpreter's stack as raw bytes, so the field order and the 12 byte size must
// match what the natives push and pop.
struct ScriptPoint {
  s32 x, y, z;
};
// Two s32 make up the 8 bytes given when the object type is registered; a different size here
// would shift the operands above it.
struct ScriptObject {
  s32 handle, zero;
};

// Natives on objects are registered under "object::NAME".
bool Named(const FunctionEntry& e, const char* name) {
  return e.name == name || e.name == std::string("object::") + name;
}

// The natives are called straight from the native table on a live interpreter's stack, without
// compiling a script. Operands go on in declaration order, the result comes off, and the effect is
// checked on the terrain itself. The realm belongs to the fixture until StartSession hands it to a
// session, so tests reach it through R() and T().
struct TerrainNatives : ScriptFixture {
  void SetUp() override {
    // Set before the base SetUp, which uses the list, with the object type ahead of the natives
    // whose parameters need it.
    registrars = {RegisterObjectType, TAZ::RegisterTerrainNatives};
    ScriptFixture::SetUp();
    g_Errors.clear();
    KOB::Debug::SetEchoFunctions(nullptr, CaptureError);
    // This scope owns the interpreter that in points to, so it must outlive every call made
    // through in.
    run = std::make_unique<RunScope>(CodeBuilder().Build(Header(0, {}, 512)));
    ASSERT_EQ(run->error, nullptr);
    in = run->in;
    realm.reset(NewRealm());
    realmHandle = realm->GetHandle();
    // A live game object that is not a realm, for testing that a valid handle of the wrong kind is
    // refused.
    other = std::make_unique<TAZ::GameObject>();
    otherHandle = other->GetHandle();
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  }
  void TearDown() override {
    // Once a session has started it owns the realm, so it is ended while the object system is
    // still up. At most one of session and realm holds the terrain here.
    if (session) session->End();
    session.reset();
    realm.reset();
    other.reset();
    KOB::FS::ClearRoot();
    run.reset();
    // The hook is process-wide and would otherwise go on collecting lines from later tests.
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    ScriptFixture::TearDown();
  }
  static TAZ::Realm* NewRealm() {
    auto* r = new TAZ::Realm("Data/Worlds/Test");
    auto terrain = std::make_unique<TAZ::Terrain>();
    // 257 height samples a side span 256 intervals. With a map size of 102400 that is 400 units an
    // interval.
    terrain->Allocate(257);
    r->SetTerrain(std::move(terrain));
    return r;
  }
  // A session whose realm is the test's realm (the session deletes it when it ends).
  struct Session : TAZ::GameSession {
    // A borrowed pointer that must be set before Start, since CreateRealm hands it out whatever
    // path it is asked for.
    TAZ::Realm* given = nullptr;
    TAZ::Realm* CreateRealm(const char*) override { return given; }
  };
  void StartSession() {
    session = std::make_unique<Session>();
    // Ownership leaves the unique_ptr here, otherwise both it and the session would delete the
    // realm. The realm's handle is unchanged, so realmHandle stays usable.
    session->given = realm.release();
    ASSERT_TRUE(session->Start("Data/Worlds/Test", 0));
    ASSERT_EQ(TAZ::GetCurrentSession(), session.get());
    realm.reset();
  }
  // Looks the realm up on each call because its owner changes when a session starts.
  TAZ::Realm* R() { return session ? session->GetRealm() : realm.get(); }
  TAZ::Terrain& T() { return *R()->GetTerrain(); }
  // Runs the native of that name and parameters over operands pushed by push; the sentinel pushed
  // first must be back on top once the result is popped.
  template <typename R>
  R Call(const char* name, const std::vector<u16>& params, const std::function<void()>& push) {
    // Goes in before the operands so that it lies beneath them.
    in->PushInt(kSentinel);
    push();
    bool found = false;
    // The name alone is not enough, since SetPassBox has two forms. The count is compared first,
    // which also keeps std::equal within both lists.
    for (const FunctionEntry& e : c->m_Functions)
      if (Named(e, name) && e.paramCount == params.size() &&
          std::equal(params.begin(), params.end(), e.params)) {
        EXPECT_EQ(GetNativeRegistry().GetNativeTable()[e.native](*in), 0);
        found = true;
        break;
      }
    EXPECT_TRUE(found) << name;
    R result{};
    // std::monostate stands for a native without a result. For the others the size of R decides
    // how many bytes come off, so R must have the native's exact result size, such as u8 for a
    // bool.
    if constexpr (!std::is_same_v<R, std::monostate>) in->Pop(&result, sizeof result);
    EXPECT_EQ(in->PopInt(), kSentinel) << name << ": operands not consumed";
    return result;
  }
  void Obj(s32 h) { Push(ScriptObject{h, 0}); }
  void Pnt(s32 x, s32 y, s32 z = 0) { Push(ScriptPoint{x, y, z}); }
  void Int(s32 v) { in->PushInt(v); }
  void Str(const char* s) { in->PushString(ScriptString::New(s)); }
  template <typename V>
  void Push(const V& v) {
    in->Push(&v, sizeof v);
  }
  // Searches for part of a line, so a test need not know what the logger puts around the message.
  bool Reported(const std::string& text) const {
    for (const std::string& e : g_Errors)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<RunScope> run;
  CInterpreter* in = nullptr;
  std::unique_ptr<TAZ::Realm> realm;
  std::unique_ptr<Session> session;
  std::unique_ptr<TAZ::GameObject> other;
  // Kept as numbers because operands carry handles, and these stay readable after the realm has
  // moved to a session.
  s32 realmHandle = 0, otherHandle = 0;
  KOB::RCPtr<KOBTest::MemFS> mem;
};

TEST_F(TerrainNatives, EveryNativeIsRegistered) {
  int count = 0;
  for (const FunctionEntry& e : c->m_Functions)
    for (const char* n : {"GetHeight", "SetPassBox", "SetTypeCircle", "SaveRoadMap",
                          "SetNewRealmTerrain", "RotateTerrainBy90Deg", "IsPassable"})
      if (Named(e, n)) ++count;
  // Seven names, two of them with a second form, make 9.
  EXPECT_EQ(count, 9);  // SetPassBox and SetTypeCircle have two forms each
}

TEST_F(TerrainNatives, HandlesThatNameNoRealmAreRefused) {
  // Keeps the upper bits of the live handle and raises its low byte by one, wrapping at 256, so
  // the handle points at the same slot but no longer matches it.
  const s32 stale = TAZ::Handle::Make(realmHandle >> 8, u8(realmHandle + 1));
  // Static, so the address registered with the handle manager stays valid after the test returns.
  static char dataBlock[16];
  const s32 block = TAZ::g_HandleManager->NewAsyncHandle(dataBlock, 0).handle;
  // The message holds the function name found in the error text, which can differ from the
  // native's own: IsPointUnderWater reports as IsWaterInRange. A resultSize of 0 marks a native
  // that returns nothing.
  struct Case {
    const char* name;
    std::vector<u16> params;
    std::function<void(TerrainNatives&)> rest;  // operands after the realm
    const char* message;
    u32 resultSize;
    s32 neutral;
  } cases[] = {
      {"IsPointUnderWater", {O, Pt}, [](auto& f) { f.Pnt(1, 1); }, "IsWaterInRange", 1, 0},
      {"GetHeight", {O, Pt}, [](auto& f) { f.Pnt(1, 1); }, "GetHeight", 4, 0},
      {"GetMapSize", {O}, [](auto&) {}, "GetMapSize", 4, 0},
      {"GetAreaHeightRange", {O, Pt, I}, [](auto& f) { f.Pnt(1, 1), f.Int(5); },
       "GetAreaHeightRange", 4, 0},
      {"IsPassable", {O, Pt}, [](auto& f) { f.Pnt(1, 1); }, "IsPassable", 1, 0},
      {"SetPassBox", {O, Pt, I, I}, [](auto& f) { f.Pnt(1, 1), f.Int(5), f.Int(1); }, "SetTypeBox",
       0, 0},
      {"ReplaceRoadCircle", {O, Pt, I, I, I}, [](auto& f) { f.Pnt(1, 1), f.Int(5), f.Int(1), f.Int(2); },
       "SetRoadCircle", 0, 0},
      {"RotateTerrainBy90Deg", {O}, [](auto&) {}, "RotateTerrainBy90Deg", 0, 0},
  };
  // In turn: the null handle, a low byte with nothing behind it, an outdated handle, a handle to
  // plain data, and a live object of the wrong type.
  for (s32 h : {0, 255, stale, block, otherHandle}) {
    for (const Case& k : cases) {
      g_Errors.clear();
      in->PushInt(kSentinel);
      Obj(h);
      k.rest(*this);
      // A refused call must still take all its operands. If no entry matched, they would stay on
      // the stack and the sentinel check below would fail.
      for (const FunctionEntry& e : c->m_Functions)
        if (Named(e, k.name) && e.paramCount == k.params.size() &&
            std::equal(k.params.begin(), k.params.end(), e.params))
          GetNativeRegistry().GetNativeTable()[e.native](*in);
      // Zeroed first because a one-byte result fills only part of it.
      s32 result = 0;
      if (k.resultSize) in->Pop(&result, k.resultSize);
      EXPECT_EQ(result, k.neutral) << k.name;
      EXPECT_EQ(in->PopInt(), kSentinel) << k.name;
      EXPECT_TRUE(Reported(std::string("Invalid object in function ") + k.message))
          << k.name << " " << h;
    }
  }
  // The normal's neutral result.
  auto n = Call<ScriptPoint>("GetSurfaceNormal", {O, Pt}, [&] { Obj(0), Pnt(0, 0); });
  // A normal has no natural neutral value, since zero could be a real component, so a refused call
  // fills in 0x80000001.
  EXPECT_EQ(n.x, s32(0x80000001));
  EXPECT_EQ(n.z, s32(0x80000001));
}

TEST_F(TerrainNatives, PassThresholdsComeFromTheScriptConstants) {
  const std::string text = "[Rules]\nMaxPassableTerrainSlope = 45\nMaxPassableWaterDepth = 25\n";
  KOB::RCPtr<KOB::IIni> ini;
  KOB::ReadIni(ini, KOB::CreateStaticMemBlock(text.data(), u32(text.size())));
  // Old constants go first, then the section is read, and only then are the values registered for
  // the lookup to find.
  TAZ::ClearConstants();
  TAZ::ReadConstantsSection(ini.Get(), "Rules");
  TAZ::RegisterConstants();
  TAZ::SetRuleConstantLookup(nullptr);  // the script constants; thresholds read anew
  // The slope is converted on the way, 45 in the file becoming 400, while the water depth of 25 is
  // passed through.
  EXPECT_EQ(TAZ::GetPassThresholds().slope, 400);
  EXPECT_EQ(TAZ::GetPassThresholds().water, 25);
  // Clears the constants and has the thresholds read anew, so the values of this test do not reach
  // the next one.
  TAZ::ClearConstants();
  TAZ::SetRuleConstantLookup(nullptr);
}

TEST_F(TerrainNatives, Queries) {
  // 256 intervals of 400 units give 102400.
  EXPECT_EQ(Call<s32>("GetMapSize", {O}, [&] { Obj(realmHandle); }), 102400);
  // Valid coordinates run from 0 to 102399, so both values lie just off the map and count as not
  // passable instead of failing.
  for (s32 x : {-1, 102400})
    EXPECT_EQ(Call<u8>("IsPassable", {O, Pt}, [&] { Obj(realmHandle), Pnt(x, 500); }), 0);
  EXPECT_EQ(Call<u8>("IsPassable", {O, Pt}, [&] { Obj(realmHandle), Pnt(500, 500); }), 1);
  auto n = Call<ScriptPoint>("GetSurfaceNormal", {O, Pt}, [&] { Obj(realmHandle), Pnt(800, 800); });
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  // On flat ground the normal points straight up with length 100, not 1.
  EXPECT_EQ(n.z, 100);
  // Ground at 1000 under water at 2000 on the same centre tells the queries apart: GetHeight gives
  // the ground, GetSurfaceHeight the water level.
  T().SetHeightCircle(KOB::Point(2000, 2000), 0, 800, 1000);
  T().SetWaterCircle(KOB::Point(2000, 2000), 0, 400, 2000);
  EXPECT_EQ(Call<s32>("GetHeight", {O, Pt}, [&] { Obj(realmHandle), Pnt(2000, 2000); }), 1000);
  EXPECT_EQ(Call<s32>("GetSurfaceHeight", {O, Pt}, [&] { Obj(realmHandle), Pnt(2000, 2000); }),
            2000);
  // Radius 0 asks about the point itself.
  EXPECT_EQ(Call<u8>("IsWaterInRange", {O, Pt, I}, [&] { Obj(realmHandle), Pnt(2000, 2000), Int(0); }),
            1);
  EXPECT_EQ(Call<s32>("GetAreaHeightMax", {O, Pt, I}, [&] { Obj(realmHandle), Pnt(2000, 2000), Int(400); }),
            1000);
  EXPECT_EQ(Call<s32>("GetAreaHeight", {O, Pt, I}, [&] { Obj(realmHandle), Pnt(2000, 2000), Int(0); }),
            1000);
  // SetTerrainZ through a point in the frame, and with the null descriptor.
  ScriptPoint p{2000, 2000, 5};
  // The native takes the point by address, so it has to lie in interpreter memory. The descriptor
  // names that memory by the data handle and offset 400.
  std::memcpy(in->DataStart() + 400, &p, sizeof p);
  Call<std::monostate>("SetTerrainZ", {O, u16(Pt | P)},
                       [&] { Obj(realmHandle), in->PushDescriptor({in->GetDataHandle(), 400}); });
  // The native wrote to interpreter memory, not to p, so the point is copied back. Its z went from
  // 5 to the ground height 1000, not to the water level.
  std::memcpy(&p, in->DataStart() + 400, sizeof p);
  EXPECT_EQ(p.z, 1000);
  Call<std::monostate>("SetTerrainZ", {O, u16(Pt | P)},
                       [&] { Obj(realmHandle), in->PushDescriptor({}); });
  EXPECT_TRUE(Reported("Invalid descriptor in SetTerrainZ"));
}

TEST_F(TerrainNatives, Edits) {
  T().RecomputePassability(T().WholeMap(), {400, 0});
  // A point and radius box blocks the cells of (900, 900)-(1100, 1100) widened by one cell.
  Call<std::monostate>("SetPassBox", {O, Pt, I, I},
                       [&] { Obj(realmHandle), Pnt(1000, 1000), Int(100), Int(1); });
  // A pass cell is 50 units wide, so the centre is cell 20. Cell 24 is still blocked and column 25
  // is the first free one.
  EXPECT_TRUE(T().PassCell(16, 16) & TAZ::PASS_BLOCKED);
  EXPECT_TRUE(T().PassCell(24, 24) & TAZ::PASS_BLOCKED);
  EXPECT_FALSE(T().PassCell(25, 24) & TAZ::PASS_BLOCKED);
  // A box operand is its two corners pushed one after the other. The last argument 0 unblocks the
  // cells that 1 blocked.
  Call<std::monostate>("SetPassBox", {O, Bx, I}, [&] {
    Obj(realmHandle), Pnt(900, 900, 0x7FFFFFFF), Pnt(1100, 1100, 0x7FFFFFFF), Int(0);
  });
  EXPECT_FALSE(T().PassCell(20, 20) & TAZ::PASS_BLOCKED);
  // ClearRoadCircle leaves the blocked bits.
  Call<std::monostate>("SetRoadCircle", {O, Pt, I, I},
                       [&] { Obj(realmHandle), Pnt(3000, 3000), Int(300), Int(2); });
  // The road number shares the cell with the flags: number 2 is stored in the bits beside
  // PASS_ROAD.
  EXPECT_EQ(T().PassCell(60, 60), TAZ::PASS_ROAD | 2);
  Call<std::monostate>("SetPassCircle", {O, Pt, I, I},
                       [&] { Obj(realmHandle), Pnt(3000, 3000), Int(100), Int(1); });
  Call<std::monostate>("ClearRoadCircle", {O, Pt, I},
                       [&] { Obj(realmHandle), Pnt(3000, 3000), Int(300); });
  // A blocked cell keeps its road as well. Cell 63 lies 150 units from the centre, inside the
  // road's 300 but outside the blocked 100, so it is cleared entirely.
  EXPECT_EQ(T().PassCell(60, 60), TAZ::PASS_ROAD | TAZ::PASS_BLOCKED | 2);
  EXPECT_EQ(T().PassCell(63, 60), 0);
  // A triangle with a corner off the map is refused with a script error.
  Call<std::monostate>("SetPassTriangle", {O, Pt, Pt, Pt},
                       [&] { Obj(realmHandle), Pnt(100, 100), Pnt(500, 100), Pnt(100, -5); });
  EXPECT_TRUE(Reported("SetPassTriangle: a corner lies outside the map"));
  // Cell (3, 3) lies inside the triangle, so its being free shows that nothing was drawn, not even
  // the part on the map.
  EXPECT_FALSE(T().PassCell(3, 3) & TAZ::PASS_BLOCKED);
  Call<std::monostate>("SetPassTriangle", {O, Pt, Pt, Pt},
                       [&] { Obj(realmHandle), Pnt(100, 100), Pnt(500, 100), Pnt(100, 500); });
  EXPECT_TRUE(T().PassCell(3, 3) & TAZ::PASS_BLOCKED);
  // Heights: set, change by a difference, smooth with radius 1 (centre only, no division by 0).
  Call<std::monostate>("SetTerrainHeightCircle", {O, Pt, I, I, I},
                       [&] { Obj(realmHandle), Pnt(8000, 8000), Int(400), Int(800), Int(500); });
  EXPECT_EQ(T().GetHeight(KOB::Point(8000, 8000)), 500);
  // The centre goes from 500 by -100 to 400.
  Call<std::monostate>("ChangeTerrainHeightCircle", {O, Pt, I, I, I},
                       [&] { Obj(realmHandle), Pnt(8000, 8000), Int(0), Int(400), Int(-100); });
  EXPECT_EQ(T().GetHeight(KOB::Point(8000, 8000)), 400);
  Call<std::monostate>("SmoothTerrainHeightCircle", {O, Pt, I},
                       [&] { Obj(realmHandle), Pnt(8000, 8000), Int(1); });
  EXPECT_EQ(T().GetHeight(KOB::Point(8000, 8000)), 400);
  Call<std::monostate>("SetTypeCircle", {O, Pt, I, I},
                       [&] { Obj(realmHandle), Pnt(8000, 8000), Int(200), Int(3); });
  // The type grid has 512 cells a side, each 200 units wide, so 8000 falls in column and row 40.
  EXPECT_EQ(T().GetTypes()[40 * 512 + 40], 3);
  Call<std::monostate>("RotateTerrainBy90Deg", {O}, [&] { Obj(realmHandle); });
  // The turn takes the cell at column 40, row 40 to column 40, row 511 - 40 = 471.
  EXPECT_EQ(T().GetTypes()[(511 - 40) * 512 + 40], 3);
}

TEST_F(TerrainNatives, GridFilesOfTheSessionRealmStayInTheirMounts) {
  // Without a session realm the file natives do nothing.
  Call<std::monostate>("SaveRoadMap", {S}, [&] { Str("write/r.lzis"); });
  EXPECT_FALSE(mem->Exists("write/r.lzis"));
  StartSession();
  mem->CreateFolder("write");
  // One sample carries a marker value through the save, the reset to 0 and the load below.
  T().GetHeights()[5] = 1234;
  Call<std::monostate>("SaveTerrainHeightMap", {S}, [&] { Str("write/h.lzis"); });
  Call<std::monostate>("SaveTerrainHeightMapUncompressed", {S}, [&] { Str("write/h.raw"); });
  // 257 x 257 samples of two bytes are 132098, so the raw file has no header.
  EXPECT_EQ(mem->Text("write/h.raw").size(), 132098u);
  // A folder that is not there yet is made.
  Call<std::monostate>("SaveTerrainHeightMap", {S}, [&] { Str("write/Missions/New/New/realm.terrain"); });
  EXPECT_EQ(mem->Text("write/Missions/New/New/realm.terrain"), mem->Text("write/h.lzis"));
  EXPECT_TRUE(g_Errors.empty());
  // In turn: no mount, a mount that is not for writing, a step out of the mount, an absolute path,
  // and a folder without a file name.
  for (const char* bad : {"h.lzis", "data/h.lzis", "write/../h.lzis", "/tmp/h.lzis", "write/"}) {
    g_Errors.clear();
    Call<std::monostate>("SaveTerrainHeightMap", {S}, [&] { Str(bad); });
    EXPECT_TRUE(Reported("the path leaves its mount")) << bad;
  }
  // The path with ".." would have ended up here had it been resolved before the check.
  EXPECT_FALSE(mem->Exists("h.lzis"));
  T().GetHeights()[5] = 0;
  Call<std::monostate>("LoadTerrainHeightMap", {S}, [&] { Str("write/h.lzis"); });
  EXPECT_EQ(T().GetHeights()[5], 1234);
  g_Errors.clear();
  Call<std::monostate>("LoadRoadMap", {S}, [&] { Str("../etc/passwd"); });
  EXPECT_TRUE(Reported("LoadRoadMap: cannot read \"../etc/passwd\": the path leaves its mount"));
  // A missing file must only return with its operands consumed, which Call checks.
  Call<std::monostate>("LoadWaterHeightMap", {S}, [&] { Str("write/missing"); });
  // Import: the size error is reported with its text and changes nothing.
  mem->Put("write/bad.raw", std::string(100, 'x'));
  g_Errors.clear();
  Call<std::monostate>("ImportTerrainHeightMap", {S, I, I},
                       [&] { Str("write/bad.raw"), Int(0), Int(100); });
  // The file holds 100 bytes, so it is turned down before any height is written and the marker
  // survives.
  EXPECT_TRUE(Reported("Error importing write/bad.raw: incorrect file size, must be 65536"));
  EXPECT_EQ(T().GetHeights()[5], 1234);
  Call<std::monostate>("SetNewRealmTerrain", {I, I}, [&] { Int(70), Int(1); });
  // 70 replaces the marker, so the old heights are gone, and 1 goes into the base types.
  EXPECT_EQ(T().GetHeights()[5], 70);
  EXPECT_EQ(T().PassCell(0, 0), 0);  // no blocked border until passability is recomputed
  EXPECT_EQ(T().GetBaseTypes()[9], 1);
}

}  // namespace
