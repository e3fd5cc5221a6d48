// The script environment: value conventions, realm-local keys, named lists and their bound,
// export, the saved record byte for byte with corrupt records refused, and its natives.
#include <gtest/gtest.h>

#include <memory>

#include "ClassFixture.h"
#include "TAZ/geHandle.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObject.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCmp.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "support/PersistBytes.h"

namespace TAZ::Test {
namespace {

using KOBTest::Bytes;
using KOBTest::Cat;
using KOBTest::Le32;
using TAZSC::CSCEnvironment;

// A saved string is its length in 4 bytes followed by the characters, without a terminator.
Bytes Str(const std::string& s) { return Cat({Le32(s32(s.size())), Bytes(s.begin(), s.end())}); }

// Brings up the handle manager, the script system and the environment, in that order, and takes
// them down in reverse. The tests' game objects live in the fixture and are destroyed while the
// handle manager still exists.
struct EnvTest : ClassFixture {
  void SetUp() override {
    ClassFixture::SetUp();
    CreateHandleManager(4096, 2048);
    // Taken before the script system starts and compared after it shuts down, so a script cell
    // reference that a test leaves behind makes the teardown fail.
    refsBefore = TAZSC::GetCellRefCount();
    TAZSC::Registrar reg[] = {RegisterClassNatives, RegisterObjListNatives,
                              TAZSC::RegisterScriptEnvNatives};
    ASSERT_EQ(TAZSC::InitScriptSystem(reg, 3), nullptr);
    savedScriptFlags = TAZSC::g_CatScript.flags;
    TAZSC::g_CatScript.flags = 1;
    TAZSC::CreateScriptEnvironment();
  }
  void TearDown() override {
    TAZSC::DestroyScriptEnvironment();
    objects.clear();
    TAZSC::g_CatScript.flags = savedScriptFlags;
    TAZSC::ShutdownScriptSystem();
    EXPECT_EQ(TAZSC::GetCellRefCount(), refsBefore);
    DestroyHandleManager();
    ClassFixture::TearDown();
  }
  // The fixture owns the object. Tests drop it from the list to get a handle whose object no
  // longer exists.
  GameObject* New() {
    objects.push_back(std::make_unique<GameObject>());
    return objects.back().get();
  }
  CSCEnvironment& Env() { return *TAZSC::GetScriptEnvironment(); }
  // Runs a script body in which the argument is known as o, and returns its integer result. The
  // argument is a handle, 0 by default.
  s32 Run(const std::string& body, s32 object = 0) {
    TAZSC::ArgPacker args;
    args.Object(object);
    return TAZSC::Test::RunIntBody("object o", body, args);
  }
  std::vector<std::unique_ptr<GameObject>> objects;
  KOB::u32 refsBefore = 0;
  s32 savedScriptFlags = 0;
};

// Values are kept as text and converted when read. An integer read skips leading blanks and stops
// at the first character that is not a digit, so "  17x" gives 17, while "abc" and a missing name
// give 0.
TEST_F(EnvTest, ValuesFollowTheTextConventions) {
  CSCEnvironment& e = Env();
  e.WriteInt("n", -42);
  e.WriteString("s", "abc");
  e.WriteString("lead", "  17x");
  EXPECT_EQ(e.ReadString("n"), "-42");
  EXPECT_EQ(e.ReadInt("s"), 0);
  EXPECT_EQ(e.ReadInt("lead"), 17);
  EXPECT_EQ(e.ReadInt("missing"), 0);
  EXPECT_EQ(e.ReadString("missing"), "");
  // Three names were written; reading a missing one must not add an entry.
  EXPECT_EQ(e.GetEntryCount(), 3u);

  GameObject* o = New();
  e.WriteObj("o", o);
  EXPECT_EQ(e.ReadString("o"), "$$" + std::to_string(o->GetHandle()) + "$$");
  EXPECT_EQ(e.ReadObj("o"), o);
  // An object is its handle between two pairs of dollar signs. These texts lack a pair or the
  // number, have a stray character, or hold a number too large for 32 bits; all of them read as no
  // object.
  for (const char* bad : {"$$", "$$$$", "$$12", "12$$", "$$1x$$", "$$99999999999$$"}) {
    e.WriteString("b", bad);
    EXPECT_EQ(e.ReadObj("b"), nullptr) << bad;
  }
  // The text stays in the environment, but its handle no longer leads to an object, so the read
  // gives null.
  objects.clear();
  EXPECT_EQ(e.ReadObj("o"), nullptr);
  e.WriteObj("none", nullptr);
  EXPECT_EQ(e.ReadString("none"), "$$0$$");
}

// A name gets the next free index on first use and keeps it. Asking for "b" twice therefore raises
// the counter once, to 2, and the loop can fill the rest from index 2.
TEST_F(EnvTest, NamedListsKeepTheirIndexAndStopAtTheBound) {
  CSCEnvironment& e = Env();
  ObjList* a = e.GetNamedList("a");
  EXPECT_EQ(e.GetNamedList("b"), e.GetNamedList("b"));
  EXPECT_EQ(e.GetNamedList("a"), a);
  EXPECT_EQ(e.GetListCounter(), 2);
  for (s32 i = 2; i < CSCEnvironment::kListCount; ++i)
    ASSERT_NE(e.GetNamedList("n" + std::to_string(i)), nullptr);
  // With all lists in use a new name gets null and leaves the counter alone, while names already
  // known still work.
  EXPECT_EQ(e.GetNamedList("one too many"), nullptr);
  EXPECT_EQ(e.GetListCounter(), CSCEnvironment::kListCount);
  EXPECT_EQ(e.GetNamedList("a"), a);
}

TEST_F(EnvTest, ScriptsShareTheEnvironmentsListsWhichOutliveTheirValues) {
  GameObject* o = New();
  // The script variable lets go of the list when the body ends. The list must survive that,
  // because the later runs add to it and count it again.
  EXPECT_EQ(Run("objlist l; l = EnvObjList(\"x\"); return 0;"), 0);
  EXPECT_EQ(Run("EnvObjList(\"x\").Add(o); return EnvObjList(\"x\").count();", o->GetHandle()), 1);
  EXPECT_EQ(Run("return EnvObjList(\"x\").count();"), 1);
  EXPECT_EQ(Env().GetNamedList("x")->GetRefCount(), 1);  // the environment's own
  // Realm-local names and keys, and the realm forms refusing a dead realm.
  EXPECT_EQ(Run("EnvWriteInt(o, \"k\", 5); EnvWriteInt(\"k\", 6);"
                "return EnvReadInt(o, \"k\") * 10 + o.EnvReadInt(\"k\") + EnvReadInt(\"k\");",
                o->GetHandle()),
            61);
  // A realm-local key is "/realm", the handle without its low 8 bits, and the name, with no
  // separator before the name. The script above returned 5 * 10 + 5 + 6 = 61, so the plain key "k"
  // holds its own value.
  EXPECT_EQ(Env().ReadInt("/realm" + std::to_string(o->GetHandle() >> 8) + "k"), 5);
  // No realm belongs to this handle. The write has no effect, the list comes back as null, and the
  // string read gives a fixed marker text, so the script returns 1.
  EXPECT_EQ(Run("EnvWriteInt(o, \"k\", 5); if (EnvObjList(o, \"l\")) return 1;"
                "return EnvReadString(o, \"k\") == \"--invalid string--\";",
                0x7FFF00),
            1);
  // _ClearEnv keeps the lists.
  EXPECT_EQ(Run("_ClearEnv(); return EnvObjList(\"x\").count() * 10 + EnvReadInt(\"k\");"), 10);
}

TEST_F(EnvTest, ExportWritesEachEntryAndAFailureIsAScriptError) {
  Env().WriteString("a", "1");
  EXPECT_EQ(Run("EnvExport(\"env.txt\"); return 1;"), 1);
  EXPECT_EQ(mem->Text("env.txt"), "a = \"1\"\r\n");
  Env().WriteString("b", "x");
  // The export follows the hash map's order, which is not fixed, so both orders of the two lines
  // are accepted.
  const std::string two = Env().ExportText();
  EXPECT_TRUE(two == "a = \"1\"\r\nb = \"x\"\r\n" || two == "b = \"x\"\r\na = \"1\"\r\n") << two;
  // A path the file system refuses ends the native, not the program.
  KOB::FS::ClearRoot();
  // The script goes on after the failed export and reaches its return.
  EXPECT_EQ(Run("EnvExport(\"env.txt\"); return 2;"), 2);
}

// The tail of a saved environment from the given index on. All lists are saved whether or not they
// have a name, and an empty one takes two numbers, the second being its size of 0.
Bytes EmptyLists(s32 from) {
  Bytes out;
  for (s32 i = from; i < CSCEnvironment::kListCount; ++i) out = Cat({out, Le32(1), Le32(0)});
  return out;
}

TEST_F(EnvTest, SavedRecordMatchesTheHandMadeBytesAndRoundTrips) {
  CSCEnvironment& e = Env();
  GameObject* o = New();
  GameObject* gone = New();
  e.WriteString("a", "1");
  e.GetNamedList("L")->Handles().push_back(Handle{o->GetHandle()});
  e.GetNamedList("L")->Handles().push_back(Handle{gone->GetHandle()});
  // Destroys the second object while its handle stays in the list. The save writes such a handle
  // as 0 and keeps its place, so the loaded list still has two items.
  objects.pop_back();
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { e.Persist(s); });
  EXPECT_EQ(saved, Cat({Le32(1), Str("a"), Str("1"), Le32(1), Le32(1), Str("L"), Le32(0),
                        Le32(1), Le32(2), Le32(o->GetHandle()), Le32(0), EmptyLists(1)}));

  std::unique_ptr<CSCEnvironment> loaded(TAZSC::NewScriptEnvironment());
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { loaded->Persist(s); }));
  EXPECT_EQ(loaded->ReadInt("a"), 1);
  EXPECT_EQ(loaded->GetListCounter(), 1);
  EXPECT_EQ(loaded->GetNamedList("L")->Size(), 2u);
  // The loaded counter is 1, so a new name gets index 1 and does not take over the list of "L".
  EXPECT_EQ(loaded->GetNamedList("M"), loaded->GetNamedList("M"));
  EXPECT_EQ(loaded->GetListCounter(), 2);
}

// Entries and names are saved in key order, so an environment loaded from a save saves the same
// bytes again whatever order its hash maps keep them in.
TEST_F(EnvTest, ALoadedEnvironmentSavesTheSameBytes) {
  CSCEnvironment& e = Env();
  // 7919 shares no factor with 1000, so the 200 keys are all different and arrive in scattered
  // order; i = 11 gives 87109 % 1000 = 109. The list names are added in descending order for the
  // same reason.
  for (int i = 0; i < 200; ++i) e.WriteInt("key" + std::to_string(i * 7919 % 1000), i);
  for (int i = 0; i < 40; ++i) e.GetNamedList("list" + std::to_string(39 - i));
  auto save = [](CSCEnvironment& env) {
    return KOBTest::Save([&](KOB::IPersistStream* s) { env.Persist(s); });
  };
  const Bytes saved = save(e);
  const Bytes first = Cat({Le32(200), Str("key0"), Str("0"), Str("key109"), Str("11")});
  // Checks the start of the record by hand: the entry count and the first two keys in text order,
  // where "key109" directly follows "key0".
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + std::ptrdiff_t(first.size())), first);
  std::unique_ptr<CSCEnvironment> loaded(TAZSC::NewScriptEnvironment());
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) { loaded->Persist(s); }));
  EXPECT_EQ(save(*loaded), saved);
}

// A saved script value holding one of the environment's lists is the list's index ("envl" and
// the index), written once per stream and referred back to after; another list is written
// whole. Each reads back as the environment's own list. A reference outside the lists, or with
// no session environment to refer to, is refused.
TEST_F(EnvTest, ScriptValuesReferToTheEnvironmentsListsByIndex) {
  // Takes index 0, so that "band" is saved with index 1 and cannot be confused with a default of
  // 0.
  Env().GetNamedList("first");
  ObjList* band = Env().GetNamedList("band");
  ObjList other;
  other.Handles().push_back(Handle{0});
  const Bytes kEnvRef = Le32(0x656E766C), kNull = Le32(0x696E7661);
  const Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) {
    for (ObjList* l : {band, band, &other, static_cast<ObjList*>(nullptr)})
      TAZSC::PersistObjListValue(s, l);
  });
  EXPECT_EQ(saved, Cat({kEnvRef, Le32(1),                     // band by index
                        Le32(0x65736361), Le32(0),            // band again: the first object
                        Le32(0x6F626C73), Le32(0), Le32(1), Le32(0),  // the other list whole
                        kNull}));

  std::vector<ObjList*> read(4, nullptr);
  ASSERT_TRUE(KOBTest::Load(saved, [&](KOB::IPersistStream* s) {
    for (ObjList*& l : read) TAZSC::PersistObjListValue(s, l);
  }));
  EXPECT_EQ(read[0], band);
  EXPECT_EQ(read[1], band);
  ASSERT_NE(read[2], nullptr);
  EXPECT_NE(read[2], &other);
  EXPECT_EQ(read[2]->Size(), 1u);
  EXPECT_EQ(read[3], nullptr);
  // The list that was saved whole is a new object owned by the reader. The others belong to the
  // environment or are null and must not be deleted.
  delete read[2];

  struct Bad {
    const char* name;
    Bytes bytes;
  } bad[] = {
      {"index past the lists", Cat({kEnvRef, Le32(1000)})},
      {"negative index", Cat({kEnvRef, Le32(-1)})},
      {"truncated", kEnvRef},
  };
  for (const Bad& b : bad) {
    ObjList* l = nullptr;
    EXPECT_THROW(
        KOBTest::Load(b.bytes, [&](KOB::IPersistStream* s) { TAZSC::PersistObjListValue(s, l); }),
        KOB::Persist::Exception)
        << b.name;
  }
  // The same bytes that loaded above must now fail, because there is no environment whose list
  // they could name.
  TAZSC::DestroyScriptEnvironment();
  ObjList* l = nullptr;
  EXPECT_THROW(KOBTest::Load(Cat({kEnvRef, Le32(1)}),
                             [&](KOB::IPersistStream* s) { TAZSC::PersistObjListValue(s, l); }),
               KOB::Persist::Exception);
  // Puts an environment back so that the teardown finds one to destroy.
  TAZSC::CreateScriptEnvironment();
}

TEST_F(EnvTest, CorruptRecordsAreRefusedAndChangeNothing) {
  // A complete set of empty lists, appended so that the counter or index cases fail for their own
  // reason and not for missing data.
  const Bytes lists = EmptyLists(0);
  struct Bad {
    const char* name;
    Bytes bytes;
  } bad[] = {
      {"counter past the lists", Cat({Le32(0), Le32(1001), Le32(0), lists})},
      {"negative counter", Cat({Le32(0), Le32(-1), Le32(0), lists})},
      {"index not below the counter", Cat({Le32(0), Le32(1), Le32(1), Str("L"), Le32(1), lists})},
      {"two names on one index",
       Cat({Le32(0), Le32(2), Le32(2), Str("L"), Le32(0), Str("M"), Le32(0), lists})},
      {"huge entry count", Cat({Le32(0x7FFFFFF0), Str("a")})},
      {"truncated lists", Cat({Le32(0), Le32(0), Le32(0), Le32(1), Le32(0)})},
  };
  // An entry that must survive each refused load. Most of the bad records announce zero entries,
  // so a load that replaced the contents before checking the rest would lose it.
  Env().WriteString("keep", "me");
  for (const Bad& b : bad) {
    EXPECT_THROW(KOBTest::Load(b.bytes, [&](KOB::IPersistStream* s) { Env().Persist(s); }),
                 KOB::Persist::Exception)
        << b.name;
    EXPECT_EQ(Env().ReadString("keep"), "me") << b.name;
  }
}

}  // namespace
}  // namespace TAZ::Test
