// Class instances: member blocks, access by name, the dump, saving and loading byte for byte,
// refusing bad saves, and the script natives over classes and members.
#include <gtest/gtest.h>

#include <filesystem>

#include <memory>

#include "ClassFixture.h"
#include "KOB/crGeometry.h"
#include "KOB/fsUtil.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "support/PersistBytes.h"

namespace TAZ::Test {
namespace {

using KOB::Atom;
using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;

// Builds small class trees in an in-memory file system, creates game objects from them, and checks
// what their instances hold through direct calls, saved bytes and compiled scripts. InstanceTest
// brings up the handle table, the script system and the classes, and keeps the objects it makes
// until teardown. NativesTest adds a compile-and-run helper on top, passing objects to scripts as
// handles into that same table. Saves put the handle table ahead of the instance, and loads must
// read them in that order. The last test leaves the fixture aside and loads the game's real class
// files, running one class's constructor scripts on a live object.
constexpr const char* kUnit =
    "<class><member_int id=\"hp\"/><member_point id=\"pos\"/><member_str id=\"name\"/>"
    "<member_obj id=\"target\"/><member_objlist id=\"group\"/>"
    "<member_intarr id=\"slots\" size=\"2\"/><static_int id=\"speed\" value=\"5\"/>"
    "<static_str id=\"title\" value=\"legate\"/></class>";

struct InstanceTest : ClassFixture {
  void SetUp() override {
    ClassFixture::SetUp();
    CreateHandleManager(4096, 2048);
    // Taken before the script system starts, so that the comparison in TearDown also covers
    // whatever starting it, loading classes and running tests left referenced.
    refsBefore = TAZSC::GetCellRefCount();
    TAZSC::Registrar reg[] = {RegisterClassNatives};
    ASSERT_EQ(TAZSC::InitScriptSystem(reg, 1), nullptr);
    mem->Put("classes/Unit.sc.xml", kUnit);
    mem->Put("classes/Empty.sc.xml", "<class/>");
    // The dot belongs to the class name. This class declares nothing itself, so the hp, slots and
    // speed that tests find on it come from Unit. It also makes the class count three.
    mem->Put("classes/x.y.sc.xml", "<class><parent id=\"Unit\"/></class>");
    LoadClasses("classes", nullptr);
    // The flags are global and outlive the fixture. TearDown puts the old value back so that later
    // tests do not inherit this one.
    savedScriptFlags = TAZSC::g_CatScript.flags;
    TAZSC::g_CatScript.flags = 1;
  }
  void TearDown() override {
    // Objects go first, while the class manager, script system and handle table they were created
    // with still exist.
    objects.clear();
    TAZSC::g_CatScript.flags = savedScriptFlags;
    DestroyClassManager();
    TAZSC::ShutdownScriptSystem();
    // Meaningful only at this point: the objects, classes and script system must be gone before
    // the count can be back at its starting value.
    EXPECT_EQ(TAZSC::GetCellRefCount(), refsBefore);
    DestroyHandleManager();
    ClassFixture::TearDown();
  }
  // The fixture keeps ownership. The returned pointer is good until the object is erased from the
  // list or the list is cleared.
  GameObject* New(const char* cls) {
    objects.push_back(std::make_unique<GameObject>());
    objects.back()->GetClassInstance().Init(Atom(cls));
    return objects.back().get();
  }
  // Holding pointers rather than objects keeps addresses stable: a reference to an instance
  // survives later New calls, and also the erasing of another element.
  std::vector<std::unique_ptr<GameObject>> objects;
  KOB::u32 refsBefore = 0;
  s32 savedScriptFlags = 0;
};

// Covers two different answers: a declared but unset member reads as zero, null or an empty list,
// while a name that is absent, of another kind or out of range gives the missing value.
TEST_F(InstanceTest, NewInstanceReadsZeroAndMissingMembersReadTheMissingValues) {
  ClassInstance& u = New("Unit")->GetClassInstance();
  // Ten 32-bit words. The saved record further down spells them out one by one.
  EXPECT_EQ(u.GetClass()->GetMemberDataSize(), 40);
  EXPECT_EQ(u.GetMemberInt(Atom("hp")), 0);
  EXPECT_EQ(u.GetMemberPoint(Atom("pos")), KOB::Point(0, 0, 0));
  EXPECT_EQ(u.GetMemberString(Atom("name")), nullptr);
  EXPECT_EQ(u.GetMemberObject(Atom("target")), nullptr);
  ASSERT_NE(u.GetMemberObjList(Atom("group")), nullptr);
  EXPECT_TRUE(u.GetMemberObjList(Atom("group"))->Handles().empty());
  EXPECT_EQ(u.GetMemberIntArr(Atom("slots"), 1), 0);
  // Statics belong to the class, yet they can be read through the instance without taking up room
  // in its block.
  EXPECT_EQ(u.GetStaticInt(Atom("speed")), 5);
  EXPECT_EQ(u.GetStaticString(Atom("title")), "legate");

  EXPECT_EQ(u.GetMemberInt(Atom("nothing")), kMissingInt);
  EXPECT_EQ(u.GetMemberInt(Atom("pos")), kMissingInt);  // a member of another kind
  // The missing point has 0x80000000 in both given coordinates, so it cannot be mistaken for the
  // (0, 0, 0) of an unset one.
  EXPECT_EQ(u.GetMemberPoint(Atom("hp")), KOB::Point(s32(0x80000000), s32(0x80000000)));
  EXPECT_EQ(u.GetMemberIntArr(Atom("slots"), 2), kMissingInt);  // past the block's end
  EXPECT_EQ(u.GetMemberIntArr(Atom("slots"), -100), kMissingInt);
  // Writing to an unknown name must not create the member; the read after it still gives the
  // missing value.
  u.SetMemberInt(Atom("nothing"), 3);
  EXPECT_EQ(u.GetMemberInt(Atom("nothing")), kMissingInt);

  // A class without members gets no block at all, so its data handle stays 0 and lookups must cope
  // with that.
  ClassInstance& e = New("Empty")->GetClassInstance();
  EXPECT_EQ(e.GetDataHandle(), 0);
  EXPECT_EQ(e.GetMemberInt(Atom("hp")), kMissingInt);
}

TEST_F(InstanceTest, DumpShowsEveryKind) {
  // Created before the Unit object so that it sits at the front of the list, where the erase
  // further down finds it.
  GameObject* other = New("Empty");
  ClassInstance& u = New("Unit")->GetClassInstance();
  u.SetMemberInt(Atom("hp"), -4);
  u.SetMemberPoint(Atom("pos"), KOB::Point(5, 6));
  u.SetMemberString(Atom("name"), "Marcus");
  u.SetMemberObject(Atom("target"), other);
  u.GetMemberObjList(Atom("group"))->Handles().push_back(Handle{other->GetHandle()});
  u.SetMemberIntArr(Atom("slots"), 0, 8);
  u.SetMemberIntArr(Atom("slots"), 1, 9);
  // The dump prints the handle without its low eight bits, so the expected text is built from the
  // real handle instead of a fixed number.
  const std::string slot = std::to_string(other->GetHandle() >> 8);
  EXPECT_EQ(u.DumpMembers(), "hp: -4\npos: (5, 6)\nname: Marcus\ntarget: [Empty#" + slot +
                                 "] \ngroup: 1 [Empty#" + slot + "]\nslots: 2 [8, 9]\n");
  // A point set from two coordinates printed as a pair above; giving the third makes it print as
  // three.
  u.SetMemberPoint(Atom("pos"), KOB::Point(1, 2, 3));
  EXPECT_EQ(u.DumpMember("pos"), "pos: (1, 2, 3)");
  EXPECT_EQ(u.DumpMember("nothing"), "");
  // A dead object reads as null and its handle is cleared where it was kept.
  objects.erase(objects.begin());
  EXPECT_EQ(u.DumpMember("target"), "target: null");
  // The entry is not removed, so the count is still 1, and the text still shows the old slot
  // number although the object is gone.
  EXPECT_EQ(u.DumpMember("group"), "group: 1 [null#" + slot + "]");
  EXPECT_EQ(u.GetMemberObjList(Atom("group"))->Handles()[0].value, 0);
}

// The handle table and one instance, as a session writes them.
Bytes SaveInstance(ClassInstance& i) {
  // Loading reads back in this same order: the table has to be in place before the instance's
  // handles can be matched to slots in use.
  return KOBTest::Save([&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    i.Persist(s);
  });
}

TEST_F(InstanceTest, SavedInstanceMatchesTheHandMadeRecordAndRoundTrips) {
  GameObject* other = New("Empty");
  ClassInstance& u = New("Unit")->GetClassInstance();
  u.SetMemberInt(Atom("hp"), 7);
  u.SetMemberPoint(Atom("pos"), KOB::Point(5, 6));
  u.SetMemberString(Atom("name"), "abc");
  u.SetMemberObject(Atom("target"), other);
  u.GetMemberObjList(Atom("group"))->Handles().push_back(Handle{other->GetHandle()});
  u.SetMemberIntArr(Atom("slots"), 0, 1);
  u.SetMemberIntArr(Atom("slots"), 1, -1);

  // Saved on its own just to learn its length, which is where the instance record starts in the
  // full save. No handle may be created or freed between the two saves, or the lengths would no
  // longer agree.
  const Bytes table = KOBTest::Save([](KOB::IPersistStream* s) { g_HandleManager->Persist(s); });
  const Bytes saved = SaveInstance(u);
  // Copied out as plain numbers because clearing the objects below destroys both u and other,
  // while h is still needed after the load.
  const s32 h = u.GetDataHandle(), t = other->GetHandle();
  // Layout from the record's start: name length at 0, name at 4, data handle at 8, block size at
  // 12, block at 16. The block's 40 bytes end at 56, where the string begins. Strings and lists
  // are zero inside the block because their contents follow it. The third word of pos is
  // 0x7FFFFFFF, the mark of a point given without a third coordinate.
  const Bytes record = Cat({Le32(4), {'U', 'n', 'i', 't'}, Le32(h), Le32(40),
                            // block: hp, pos, name (saved as 0), target, group (0), slots
                            Le32(7), Le32(5), Le32(6), Le32(0x7FFFFFFF), Le32(0), Le32(t),
                            Le32(0), Le32(0), Le32(1), Le32(-1),
                            // "abc": block size, characters and the terminator
                            Le32(11), {'a', 'b', 'c', 0},
                            // the list: class id "obls", references, count, handle
                            Le32(0x6F626C73), Le32(1), Le32(1), Le32(t)});
  // Checked with ASSERT because the next line cuts the table off the front, which needs a save at
  // least that long.
  ASSERT_EQ(saved.size(), table.size() + record.size());
  EXPECT_EQ(Bytes(saved.begin() + std::ptrdiff_t(table.size()), saved.end()), record);

  // Load into a fresh table where the saved slots are in use but hold nothing yet.
  objects.clear();
  // A new table stands in for a new session, so nothing from the old one can help the load
  // succeed.
  CreateHandleManager(4096, 2048);
  ClassInstance loaded;
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
    g_HandleManager->Persist(s);
    loaded.Persist(s);
  }));
  // The block returns under the handle it was saved with, so other saved references to it would
  // still match.
  EXPECT_EQ(loaded.GetDataHandle(), h);
  EXPECT_STREQ(loaded.GetMemberString(Atom("name")), "abc");
  EXPECT_EQ(loaded.GetMemberIntArr(Atom("slots"), 1), -1);
  // Comparing the complete save again also covers what is not read back above, such as the list's
  // entry and the table itself.
  EXPECT_EQ(SaveInstance(loaded), saved);
  // No game object owns this instance, so it is released here, while the table it was loaded into
  // still exists.
  loaded.Destroy();
}

TEST_F(InstanceTest, InstanceWithoutMembersSavesNameAndNullHandle) {
  ClassInstance& e = New("Empty")->GetClassInstance();
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { e.Persist(s); });
  // The record stops after the null handle, with no block size: 4 + 5 + 4 = 13 bytes. Since it
  // names no slot, it can be saved and loaded without the table.
  EXPECT_EQ(saved, Cat({Le32(5), {'E', 'm', 'p', 't', 'y'}, Le32(0)}));
  ClassInstance loaded;
  EXPECT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { loaded.Persist(s); }));
  EXPECT_EQ(loaded.GetClass(), e.GetClass());
}

// Bad saves fail the load with an exception and leave nothing allocated behind.
TEST_F(InstanceTest, BadSavedInstancesAreRefused) {
  ClassInstance& u = New("Unit")->GetClassInstance();
  u.SetMemberString(Atom("name"), "abc");
  const Bytes table = KOBTest::Save([](KOB::IPersistStream* s) { g_HandleManager->Persist(s); });
  const Bytes good = SaveInstance(u);
  const std::size_t at = table.size();  // the record's start
  // Copies the good save and replaces one word, so each such case has a single fault. Offsets
  // count from the record's start: 8 is the handle, 12 the block size and 16 + 40 the string's
  // size.
  auto withWord = [&](std::size_t offset, s32 value) {
    Bytes b = good;
    KOBTest::Put32(b, at + offset, KOB::u32(value));
    return b;
  };
  // Each fault lies at or after the record's start, so the table ahead of it is intact and reading
  // it is not what fails. The cut at 30 leaves 14 of the block's 40 bytes. The group is empty
  // here, so the list takes the last 12 bytes, and dropping 14 also removes the string's last two,
  // leaving just "ab".
  const struct {
    const char* fault;
    Bytes bytes;
  } cases[] = {
      {"block size differs from the class", withWord(12, 36)},
      {"negative block size", withWord(12, -40)},
      {"class unknown", [&] {
         Bytes b = good;
         b[at + 4] = 'X';
         return b;
       }()},
      {"handle of a sync slot", withWord(8, Handle::Make(5, 0))},
      {"handle outside the table", withWord(8, Handle::Make(-100000, 0))},
      {"truncated inside the block", Bytes(good.begin(), good.begin() + std::ptrdiff_t(at + 30))},
      {"truncated inside the string", Bytes(good.begin(), good.end() - 14)},
      {"string size too small", withWord(16 + 40, 3)},
  };
  // The cases above already hold their own bytes, so the source object can go before its table is
  // replaced.
  objects.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // A fresh table for each case keeps slots claimed by one failed load from affecting the next.
    CreateHandleManager(4096, 2048);
    // Counted anew in each round, so that a string cell left behind shows up under the case that
    // leaked it.
    KOB::u32 refs = TAZSC::GetCellRefCount();
    ClassInstance loaded;
    EXPECT_THROW(KOBTest::Load(c.bytes,
                               [&](KOB::IPersistStream* s) {
                                 g_HandleManager->Persist(s);
                                 loaded.Persist(s);
                               }),
                 KOB::Exception);
    // A failed load must not leave the instance pointing at a half-filled block.
    EXPECT_EQ(loaded.GetBlock(), nullptr);
    EXPECT_EQ(TAZSC::GetCellRefCount(), refs);
  }
}

// ---- natives

struct NativesTest : InstanceTest {
  // Gives an empty block when the source does not compile. It is a soft check because a helper
  // that returns a value cannot use ASSERT; callers test for empty themselves.
  std::vector<KOB::u8> Compile(const std::string& source) {
    std::vector<KOB::u8> block = TAZSC::CompileScriptSource("test.vqs", source.c_str(), nullptr);
    EXPECT_FALSE(block.empty()) << source;
    return block;
  }
  // The int result of a finished run; a dereferenced null member result kills the thread.
  s32 Run(const std::string& source, const TAZSC::ArgPacker& args = TAZSC::ArgPacker(),
          TAZSC::RunState expect = TAZSC::kRunFinished) {
    std::vector<KOB::u8> block = Compile(source);
    // A value that no test expects, so a compile error also fails the caller's comparison and
    // cannot pass as a real result.
    if (block.empty()) return -12345;
    TAZSC::CInterpreter* in = TAZSC::CInterpreter::Create();
    EXPECT_EQ(in->Call(block.data(), args.Data(), args.Size()), nullptr);
    in->Execute(100000);
    EXPECT_EQ(in->GetRunState(), expect) << source;
    s32 v = 0;
    // A killed run has no result to fetch. It returns 0, which is why the tests that expect a kill
    // ignore the return value and look at the log.
    if (expect == TAZSC::kRunFinished) {
      EXPECT_EQ(in->GetValue(0, &v), nullptr);
    }
    in->Destroy();
    return v;
  }
};

TEST_F(NativesTest, ClassQueries) {
  // Just an int comes back from Run, so string results are compared inside the script: strcmp
  // gives 0 on a match and strlen gives 0 for an empty answer. With three classes, indexes -1 and
  // 3 fall just outside both ends. Spaces and empty entries in a kind list are tolerated, and cx_y
  // is the script constant for the class named x.y.
  const struct {
    const char* expr;
    s32 result;
  } cases[] = {
      {"ClassExists(\"Unit\")", 1},
      {"ClassExists(\"unit\")", 0},
      {"GetClassCount()", 3},
      {"strcmp(GetClass(0), \"Empty\")", 0},
      {"strlen(GetClass(-1)) + strlen(GetClass(3))", 0},
      {"strcmp(GetClassIgnoreCase(\"UNIT\"), \"Unit\")", 0},
      {"IsKindOf(\"x.y\", \"Unit\")", 1},
      {"IsKindOf(\"x.y\", \"Empty, Unit\")", 1},
      {"IsKindOf(\"x.y\", \"Empty,,Unit\")", 1},
      {"IsKindOf(\"x.y\", \"Nothing\")", 0},
      {"IsKindOf(\"Nothing\", \"Unit\")", 0},
      {"strcmp(GetCommonAncestor(\"x.y\", \"Unit\"), \"Unit\")", 0},
      {"strlen(GetCommonAncestor(\"x.y\", \"Empty\"))", 0},
      {"GetStaticInt(\"x.y\", \"speed\")", 5},
      {"GetStaticInt(\"Nothing\", \"speed\")", -1},
      {"strcmp(GetStaticString(\"Unit\", \"title\"), \"legate\")", 0},
      {"HasStaticInt(\"Unit\", \"speed\")", 1},
      {"HasStaticInt(\"Unit\", \"title\")", 0},
      {"HasStaticString(\"Unit\", \"title\")", 1},
      {"strcmp(DumpStatic(\"Unit\"), \"speed: 5\\ntitle: legate\\n__enumflags: 0\\n\")", 0},
      {"strcmp(cx_y, \"x.y\")", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Run(std::string("int f() { return ") + c.expr + "; }"), c.result) << c.expr;
}

TEST_F(NativesTest, MemberAccessorsReachTheBlock) {
  GameObject* u = New("x.y");
  // One packer serves the runs below. They act on the same object, so what one script writes is
  // still there for the next.
  TAZSC::ArgPacker args;
  args.Object(u->GetHandle());
  // Accessors give references into the block: hp and slots can be assigned from a script, and the
  // result is 41 + 1 = 42.
  EXPECT_EQ(Run("int f(object o) { o.hp() = 41; o.slots()[1] = 3; return o.hp() + 1; }", args),
            42);
  ClassInstance& i = u->GetClassInstance();
  EXPECT_EQ(i.GetMemberInt(Atom("hp")), 41);
  EXPECT_EQ(i.GetMemberIntArr(Atom("slots"), 1), 3);
  EXPECT_EQ(Run("int f(object o) { o.name() = \"Gaius\"; return strlen(o.name()); }", args), 5);
  EXPECT_STREQ(i.GetMemberString(Atom("name")), "Gaius");
  // Reads by name the 41 that an earlier script stored through the accessor, so both ways reach
  // the same member.
  EXPECT_EQ(Run("int f(object o) { return o.MemberInt(\"hp\"); }", args), 41);
  // 5 from the inherited static plus 1 for being a kind of Unit.
  EXPECT_EQ(Run("int f(object o) { return o.speed() + o.IsKindOf(\"Unit\"); }", args), 6);
  EXPECT_EQ(Run("int f(object o) { return strcmp(o.DumpMembers(), \"\") != 0; }", args), 1);
}

// Member access through a bad object or name ends the thread once the null result is dereferenced,
// whereas statics and IsKindOf log a message, return -1 or 0 and let the script finish.
TEST_F(NativesTest, BadObjectsAndMembersAreReported) {
  GameObject* e = New("Empty");
  TAZSC::ArgPacker args;
  args.Object(e->GetHandle());
  const auto killed = TAZSC::kRunKilled;
  g_ClassLog.clear();
  Run("int f(object o) { return o.MemberInt(\"nothing\"); }", args, killed);
  EXPECT_TRUE(Logged("Invalid member nothing accessed for object of class Empty"));
  Run("int f(object o) { return o.hp(); }", args, killed);
  EXPECT_TRUE(Logged("Invalid member hp accessed for object of class Empty"));
  EXPECT_EQ(Run("int f(object o) { return o.speed(); }", args), -1);
  EXPECT_TRUE(Logged("trying to access missing static int member"));
  TAZSC::ArgPacker dead;
  // A made-up handle for a slot that holds no object in this test.
  dead.Object(Handle::Make(77, 3));
  Run("int f(object o) { return o.hp(); }", dead, killed);
  EXPECT_TRUE(Logged("Invalid object in function object::int"));
  EXPECT_EQ(Run("int f(object o) { return o.IsKindOf(\"Empty\"); }", dead), 0);
  EXPECT_TRUE(Logged("Invalid object in function object::IsKindOf"));
  EXPECT_EQ(Run("int f(object o) { return o.speed(); }", dead), -1);
  // A handle that names a member block, not an object.
  TAZSC::ArgPacker block;
  // Blocks and objects share the handle table, so this handle is live. The native must check what
  // the slot holds and not merely that it is in use.
  block.Object(New("Unit")->GetClassInstance().GetDataHandle());
  Run("int f(object o) { return o.MemberInt(\"hp\"); }", block, killed);
  EXPECT_TRUE(Logged("Invalid object in function object::MemberInt"));
}

}  // namespace
}  // namespace TAZ::Test

namespace TAZ::Test {
namespace {

// The game's own class tree: it loads without a message. Capitol derives from Temple and Forum,
// both Monuments: its constructor list holds each parent's whole list (Object, Building,
// Monument, Temple, then Object, Building, Monument, Forum) and its own script last.
TEST(ClassSampleData, LoadsAndRunsTheDiamondsConstructorLists) {
  // Name kinds are global and other tests fill them, so they are cleared here and again at the
  // end.
  ClearClassNameKinds();
  CreateHandleManager(4096, 2048);
  TAZSC::Registrar reg[] = {RegisterClassNatives};
  ASSERT_EQ(TAZSC::InitScriptSystem(reg, 1), nullptr);
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/../../data");
  KOB::FS::SetRoot(fs);
  g_ClassLog.clear();
  const s32 savedFlags = g_CatClasses.flags;
  g_CatClasses.flags = 1;
  // Capturing starts before the class manager exists and stops straight after the load, so the log
  // covers exactly those two steps.
  KOB::Debug::SetEchoFunctions(CaptureClassLog, CaptureClassLog);
  CreateClassManager();
  LoadClasses("data/classes", nullptr);
  KOB::Debug::SetEchoFunctions(nullptr, nullptr);
  g_CatClasses.flags = savedFlags;
  // The streamed text is evaluated just when the check fails, that is when the log has an entry,
  // so front is not called on an empty list.
  EXPECT_TRUE(g_ClassLog.empty()) << g_ClassLog.front();
  // One class for every class file.
  s32 files = 0;
  // This walk bypasses the KOB file system, so the path is written out in full and does not start
  // from the root set above.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ZUN_TEST_DATA "/../../data/Data/classes"))
    if (entry.path().string().ends_with(".sc.xml")) ++files;
  EXPECT_EQ(GetClassCount(), files);
  // The world object's class: a sync handle, and the demolish list EnableDemolish edits.
  IClass* realm = FindClass(Atom("Realm"));
  ASSERT_NE(realm, nullptr);
  EXPECT_EQ(realm->GetStaticInt(Atom("SyncHandle")), 1);
  {
    // The inner scope destroys the object long before the class manager and handle table go away.
    GameObject object;
    object.GetClassInstance().Init(Atom("Realm"));
    ClassInstance& i = object.GetClassInstance();
    i.SetMemberString(Atom("demolish_forbidden_classes"), "Wall");
    const char* list = i.GetMemberString(Atom("demolish_forbidden_classes"));
    EXPECT_STREQ(list ? list : "", "Wall");
  }

  IClass* capitol = FindClass(Atom("Capitol"));
  ASSERT_NE(capitol, nullptr);
  EXPECT_EQ(capitol->GetStaticInt(Atom("__enumflags")), 0x700);
  EXPECT_EQ(capitol->GetStaticString(Atom("deity")), "Minerva");
  EXPECT_TRUE(capitol->IsKindOfName(Atom("Object")));
  EXPECT_NE(FindClass(Atom("Build.mi")), nullptr);
  {
    GameObject object;
    object.GetClassInstance().Init(Atom("Capitol"));
    // The added comma ends the last path like the others, so the loop needs no special step for
    // the tail.
    std::string list = capitol->GetCtorScripts() + ",";
    int scripts = 0;
    for (std::size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos;
         at = comma + 1) {
      std::string path = list.substr(at, comma - at), source;
      ASSERT_TRUE(KOB::FS::ReadTextFile(path.c_str(), source)) << path;
      std::vector<KOB::u8> block =
          TAZSC::CompileScriptSource(path.c_str(), source.c_str(), nullptr);
      ASSERT_FALSE(block.empty()) << path;
      TAZSC::ArgPacker args;
      // Each script receives the same object, so the effects add up in list order, as the member
      // checks below rely on.
      args.Object(object.GetHandle());
      TAZSC::CInterpreter* in = TAZSC::CInterpreter::Create();
      EXPECT_EQ(in->Call(block.data(), args.Data(), args.Size()), nullptr);
      in->Execute(100000);
      EXPECT_EQ(in->GetRunState(), TAZSC::kRunFinished) << path;
      in->Destroy();
      ++scripts;
    }
    // Four scripts by way of Temple, four by way of Forum, and Capitol's own: 4 + 4 + 1 = 9.
    EXPECT_EQ(scripts, 9);
    ClassInstance& i = object.GetClassInstance();
    // Monument's constructor ran on both paths; Object's second run set health back to 100
    // before Forum and Capitol added theirs.
    EXPECT_EQ(i.GetMemberInt(Atom("visitors")), 2);
    // 100 from Object's second run plus 20 from Forum and Capitol together; what the first path
    // had added is lost.
    EXPECT_EQ(i.GetMemberInt(Atom("health")), 120);
    EXPECT_EQ(i.GetMemberInt(Atom("workers")), 2);
    const std::string dir = "Data/Scripts/Objects/";
    EXPECT_EQ(capitol->GetCtorScripts(),
              dir + "Object_ctor.vqs," + dir + "Building_ctor.vqs," + dir + "Monument_ctor.vqs," +
                  dir + "Temple_ctor.vqs," + dir + "Object_ctor.vqs," + dir +
                  "Building_ctor.vqs," + dir + "Monument_ctor.vqs," + dir + "Forum_ctor.vqs," +
                  dir + "Capitol_ctor.vqs");
    // Unlike the constructors, each class appears once, six in total. The order runs from derived
    // to base, so the shared Monument, Building and Object come after both Temple and Forum.
    EXPECT_EQ(capitol->GetDtorScripts(), dir + "Capitol_dtor.vqs," + dir + "Temple_dtor.vqs," +
                                             dir + "Forum_dtor.vqs," + dir + "Monument_dtor.vqs," +
                                             dir + "Building_dtor.vqs," + dir + "Object_dtor.vqs");
  }
  // Taken down in the reverse of the order in which it was set up.
  DestroyClassManager();
  TAZSC::ShutdownScriptSystem();
  DestroyHandleManager();
  KOB::FS::ClearRoot();
  ClearClassNameKinds();
}

}  // namespace
}  // namespace TAZ::Test
