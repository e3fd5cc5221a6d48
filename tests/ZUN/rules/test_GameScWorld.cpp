// The demolish list natives on the session's realm, an object of the world's class "Realm" that
// keeps the list.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KOB/fs.h"
#include "TAZ/geClass.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/rules/GameSc.h"
#include "support/MemFS.h"

namespace ZUNTest {
namespace {

struct DemolishList : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {TAZ::RegisterClassNatives, TAZ::RegisterObjListNatives,
                  TAZ::RegisterObjectNatives, ZUN::RegisterWorldNatives};
    ScriptFixture::SetUp();
    TAZ::CreateThreadManagers();
    // The fixture keeps its own reference beside the one given to KOB::FS, so files can still be
    // added through mem once it is the root.
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    mem->Put("classes/Object.sc.xml", "<class/>");
    mem->Put("classes/Realm.sc.xml",
             "<class><member_str id=\"demolish_forbidden_classes\"/></class>");
    // This script gives the list its first value, "Wall", which the first test expects to find
    // without having made an edit.
    mem->Put("Data/Scripts/Objects/Realm_ctor.vqs",
             "void main(object this)\n{\n  this.demolish_forbidden_classes = \"Wall\";\n}\n");
    // The parameters stand in the order in which Edit() packs its arguments: object, class name,
    // flag. Change both together.
    mem->Put("edit.vqs",
             "void Edit(object r, string cls, bool enable)\n{\n  r.EnableDemolish(cls, enable);\n}\n");
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    session = std::make_unique<TAZ::GameSession>();
    // The session is made current before Start, and the realm is fetched only afterwards. The
    // realm pointer is borrowed from the session, so it must not be used once TearDown has ended
    // it.
    TAZ::SetCurrentSession(session.get());
    session->Start("world/", 0);
    realm = session->GetRealm();
  }
  void TearDown() override {
    session->End();
    TAZ::SetCurrentSession(nullptr);
    session.reset();
    TAZ::DestroyClassManager();
    TAZ::DestroyThreadManagers();
    // Scripts are cached by name, and the next test puts files of the same names into a new MemFS,
    // so the cache must not carry over.
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  std::string List() {
    const char* t = realm->GetClassInstance().GetMemberString(KOB::Atom("demolish_forbidden_classes"));
    // A null member string is read as an empty list, since building a std::string from null is
    // undefined.
    return t ? t : "";
  }
  void Edit(const char* cls, bool enable) {
    const KOB::u8* code = TAZSC::ScriptCache::Get(KOB::Atom("edit.vqs"), false);
    // ASSERT leaves only this helper, not the calling test, which then goes on to compare an
    // unedited list.
    ASSERT_NE(code, nullptr);
    TAZSC::ArgPacker args;
    args.Object(realm->GetHandle()).String(TAZSC::ScriptString::New(cls)).Bool(enable);
    EXPECT_TRUE(TAZSC::RunScript(code, args)) << TAZSC::GetLastRunError();
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  std::unique_ptr<TAZ::GameSession> session;
  TAZ::Realm* realm = nullptr;
};

TEST_F(DemolishList, TheSessionsRealmStartsWithItsClassMembersAndConstructorScripts) {
  ASSERT_NE(realm, nullptr);
  ASSERT_NE(realm->GetClass(), nullptr);
  EXPECT_STREQ(realm->GetClass()->GetName(), "Realm");
  EXPECT_EQ(List(), "Wall");
  // Passing false forbids a class and so adds it: "Wall" becomes "Gate,Wall". Passing true for
  // "Wall" then takes it out and leaves "Gate".
  Edit("Gate", false);
  EXPECT_EQ(List(), "Gate,Wall");
  Edit("Wall", true);
  EXPECT_EQ(List(), "Gate");
}

TEST_F(DemolishList, EditsKeepTheListSortedAndJoinedByCommas) {
  // Spaces and commas both separate names on input. A changed list is rewritten in sorted form,
  // while an unchanged one keeps its odd spacing, as "Wall  ,Gate" does. Byte order puts capitals
  // first, so adding C to "b,B,a" gives "B,C,a,b".
  struct Case {
    const char* before;
    const char* cls;
    bool enable;
    const char* after;
  } cases[] = {
      {"Wall Gate", "Arch", false, "Arch,Gate,Wall"},  // forbidding a third class
      {"Wall,, Gate ", "Gate", true, "Wall"},           // enabling one on the list
      {"", "Arch", false, "Arch"},
      {"Wall  ,Gate", "Arch", true, "Wall  ,Gate"},     // not on the list: nothing written
      {"Arch,gate", "Arch", false, "Arch,gate"},       // already forbidden: nothing written
      {"b,B,a", "C", false, "B,C,a,b"},                 // byte order
  };
  for (const Case& c : cases) {
    // Written straight into the member, so the native meets the untidy text exactly as given and
    // no row depends on the one before.
    realm->GetClassInstance().SetMemberString(KOB::Atom("demolish_forbidden_classes"), c.before);
    Edit(c.cls, c.enable);
    EXPECT_EQ(List(), c.after) << c.before << " / " << c.cls;
  }
}

}  // namespace
}  // namespace ZUNTest
