// The rule files: needs, prestige bonuses, proper names and realm lists read from fixtures, with
// the broken ones (named after their fault) refused with a logged reason and what came before
// kept.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geConst.h"
#include "TAZSC/ScriptFixture.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/rules/subaiNeeds.h"
#include "ZUN/rules/subaiPrestige.h"

namespace ZUN {
namespace {

// Capture takes only the line, so what it collects has to live at namespace scope. The log
// therefore outlives a single test and has to be emptied before lines are counted or searched.
std::vector<std::string> g_Log;
void Capture(const char* line) { g_Log.push_back(line); }

// Walks the linked list of debug categories comparing names exactly, and gives null when none
// matches. The pointer leads to the live category, so a change to its flags stays in force until
// it is undone.
KOB::Debug::Category* FindCategory(const char* name) {
  for (KOB::Debug::Category* c = KOB::Debug::GetCategoryList(); c; c = c->next)
    if (std::strcmp(c->name, name) == 0) return c;
  return nullptr;
}

// Gives each test its own constants, classes and file root, and routes the debug lines into g_Log
// so that a test can check what a loader complained about. The loaders under test keep their
// tables in static state, which is why TearDown frees them one by one.
struct RuleDataTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    ScriptFixture::SetUp();
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/rules");
    // File names in the tests, such as "needs-sample.xml", are relative to this root until a test
    // sets another one.
    KOB::FS::SetRoot(fs);
    TAZ::ClearConstants();
    TAZ::LoadConstants();
    TAZ::RegisterConstants();
    TAZ::ClearClassNameKinds();
    TAZ::CreateClassManager();
    TAZ::LoadClasses("classes", nullptr);
    // Loading names appends to the lists, so names left from elsewhere would spoil the counts
    // expected below.
    ProperNames::Clear();
    // The flags are saved in the order of this list and TearDown puts them back by position, so
    // the two lists must name the same categories in the same order.
    for (const char* name : {"Rules", "Debug", "realms_browser"}) {
      KOB::Debug::Category* c = FindCategory(name);
      ASSERT_NE(c, nullptr) << name;
      saved.push_back(c->flags);
      c->flags |= 1;  // echo, so the test sees the lines
    }
    // Drops what an earlier test left. Capture is installed only after this, so lines written
    // while the classes load don't reach g_Log, and a test can expect it to be empty.
    g_Log.clear();
    KOB::Debug::SetEchoFunctions(Capture, Capture);
  }
  void TearDown() override {
    // The echo goes first, so that nothing written during the rest of the teardown is captured.
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    int i = 0;
    for (const char* name : {"Rules", "Debug", "realms_browser"})
      FindCategory(name)->flags = saved[std::size_t(i++)];
    ProperNames::Clear();
    Needs::Free();
    PrestigeBonuses::Free();
    TAZ::DestroyClassManager();
    TAZ::ClearClassNameKinds();
    TAZ::ClearConstants();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  // Looks for the text inside one captured line at a time; a text spread over two echo calls would
  // not be found.
  bool Logged(const std::string& text) const {
    for (const std::string& l : g_Log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Joins the captured lines with nothing added between them, for use in failure messages.
  std::string Log() const {
    std::string out;
    for (const std::string& l : g_Log) out += l;
    return out;
  }
  // Looks up a script constant by name. A missing one marks the test as failed but the test goes
  // on, since the ASSERT macros can't be used in a function that returns a value.
  static s32 C(const char* name) {
    s32 v = 0;
    EXPECT_TRUE(TAZ::LookupConstInt(KOB::Atom(name), v)) << name;
    return v;
  }

  std::vector<s32> saved;
};

// ---- needs

TEST_F(RuleDataTest, NeedsSampleFillsLevelsTextsTicksAndBuildingRecords) {
  Needs::Load("needs-sample.xml");
  const Needs* n = Needs::Get();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->GetLevelCount(), 2);
  // Weights of 0 and below add nothing; a unit type that is no constant stands for type 0.
  const Needs::NeedList* l0 = n->GetNeedList(0, C("utPlebeian"));
  ASSERT_NE(l0, nullptr);
  ASSERT_EQ(l0->size(), 1u);
  EXPECT_EQ((*l0)[0].need, C("nWater"));
  EXPECT_FLOAT_EQ((*l0)[0].weight, 2.5f);
  ASSERT_EQ(n->GetNeedList(1, C("utEquites"))->size(), 1u);
  EXPECT_EQ(n->GetNeedList(1, 0)->size(), 1u);
  // With two levels the valid indexes are 0 and 1. An index outside the table gives null, not an
  // empty list, and the same holds for unit type 2 on the next line.
  EXPECT_EQ(n->GetNeedList(2, 0), nullptr);
  EXPECT_EQ(n->GetNeedList(0, 2), nullptr);

  const NeedTexts* water = n->FindNeedTexts(C("nWater"));
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->display, "Water");
  EXPECT_EQ(water->unhappy, "Thirsty\nand tired");
  EXPECT_EQ(water->protest, "Water & wine");
  EXPECT_EQ(n->GetNeedTicks(C("nWater")), 4000);
  EXPECT_EQ(n->GetNeedTicks(C("nBread")), 0);

  // Temple for 31 and 35 stands once in each list and once in their group 30.
  EXPECT_EQ(n->FindNeedTexts(C("nJupiter"))->classList, "Temple");
  EXPECT_EQ(n->FindNeedTexts(C("nMinerva"))->classList, "Temple");
  // The whole string is compared, so a second "Temple" added by the other need of the group would
  // fail here.
  EXPECT_EQ(n->FindNeedTexts(30)->classList, "Temple");
  EXPECT_EQ(n->FindNeedTexts(20)->classList, "Forum");

  const BuildingNeed* bread = n->FindBuildingNeed(C("nBread"), "Forum");
  ASSERT_NE(bread, nullptr);
  EXPECT_EQ(bread->resource, 0);  // "resWheat" is no constant
  EXPECT_EQ(bread->amount, 3);
  EXPECT_EQ(bread->fulfilling, "Buying");
  EXPECT_EQ(bread->goingTo, "Going");
  EXPECT_EQ(bread->waitingOnQueue, "Waiting");
  // Texts for a class that does not exist are kept all the same.
  ASSERT_NE(n->FindBuildingNeed(C("nBread"), "Phantom"), nullptr);
  EXPECT_EQ(n->FindBuildingNeed(C("nBread"), "Phantom")->fulfilling, "Kept");
  // An unknown need constant goes on as need 0.
  EXPECT_NE(n->FindBuildingNeed(0, "Forum"), nullptr);
  EXPECT_EQ(n->FindBuildingNeed(C("nWater"), "Nowhere"), nullptr);

  EXPECT_TRUE(Logged("Parsing needs xml file: Nowhere is not a valid class."));
  EXPECT_TRUE(Logged("Parsing needs xml file: Phantom is not a valid class."));
  EXPECT_TRUE(Logged("Parsing needs xml file: wrong need specified nThirst"));
  EXPECT_TRUE(Logged("Parsing needs xml file: wrong resource specified resWheat"));
  // Bad entries are logged one by one and don't stop the reading; this message would mean that the
  // parse itself had failed.
  EXPECT_FALSE(Logged("Error parsing the needs xml file")) << Log();
}

// The search for a parent's record is made for each need separately: Capitol gets 2 for nMinerva,
// as Temple does, and 3 for nBread, the amount in Forum's record.
TEST_F(RuleDataTest, BuildingNeedsAreInheritedFromTheFirstParentThatHasOne) {
  Needs::Load("needs-sample.xml");
  const Needs* n = Needs::Get();
  struct Case {
    const char* cls;
    const char* need;
    s32 amount;  // -1: no record
  } cases[] = {
      {"Temple", "nMinerva", 2},   {"Capitol", "nMinerva", 2}, {"Pantheon", "nJupiter", 1},
      {"Capitol", "nBread", 3},    {"Pantheon", "nBread", 3},  {"Building", "nBread", -1},
      {"NoSuchClass", "nBread", -1}, {"", "nBread", -1},
  };
  for (const Case& c : cases) {
    const BuildingNeed* r = n->FindBuildingNeed(C(c.need), c.cls);
    // A null record is turned into -1, so that "no record" fits in the same table as the amounts.
    EXPECT_EQ(r ? r->amount : -1, c.amount) << c.cls << " " << c.need;
  }
}

// A new Needs starts with its needs switched on. Valid ids run from 0 to 99, so 99 and 100 test
// the two sides of the upper limit.
TEST_F(RuleDataTest, NeedSwitchesCoverExactlyTheHundredNeeds) {
  Needs n;
  for (s32 need : {0, 50, 99}) EXPECT_TRUE(n.IsNeedEnabled(need));
  // The last value is the smallest 32-bit integer, written as a subtraction because 2147483648
  // doesn't fit in an int literal.
  for (s32 need : {-1, 100, 1000, -2147483647 - 1}) {
    EXPECT_FALSE(n.IsNeedEnabled(need));
    n.EnableNeed(need, true);  // refused, writes nothing
  }
  n.EnableNeed(42, false);
  EXPECT_FALSE(n.IsNeedEnabled(42));
  EXPECT_TRUE(n.IsNeedEnabled(43));
  n.EnableAllNeeds(false);
  for (s32 need = 0; need < Needs::kNeedCount; ++need) EXPECT_FALSE(n.IsNeedEnabled(need));
  n.EnableAllNeeds(true);
  EXPECT_TRUE(n.IsNeedEnabled(42));
}

// One faulty file with a part of the line it must log and what must still be readable afterwards.
struct BrokenCase {
  const char* file;
  const char* logged;
  s32 levels;       // city levels kept
  std::size_t kept;  // entries kept in level 0, type 0
};

TEST_F(RuleDataTest, BrokenNeedsFilesAreReportedAndKeepWhatCameBefore) {
  const BrokenCase cases[] = {
      {"truncated-needs.xml", "Error parsing the needs xml file: (", 1, 1},
      {"tag-mismatch-needs.xml", "Error parsing the needs xml file: (", 1, 1},
      {"need-id-out-of-range.xml", "need nHuge (100) is outside 0..99", 1, 1},
      {"huge-level-count.xml", "max-city-levels 2000000000", 0, 0},
      {"level-outside-table.xml", "lie outside the table", 1, 1},
      {"missing-needs.xml", "Error processing the needs xml file - file:", 0, 0},
  };
  for (const BrokenCase& c : cases) {
    // Emptied for each file, so a message from the one before can't satisfy the check. The tables
    // start afresh too: the huge level count leaves 0 levels although the file before it left 1.
    g_Log.clear();
    Needs::Load(c.file);
    const Needs* n = Needs::Get();
    // Even a missing file leaves a table that can be asked, with no levels in it.
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(Logged(c.logged)) << c.file << ": " << Log();
    EXPECT_EQ(n->GetLevelCount(), c.levels) << c.file;
    const Needs::NeedList* l = n->GetNeedList(0, 0);
    EXPECT_EQ(l ? l->size() : 0u, c.kept) << c.file;
  }
  // Nothing of an out-of-range need reached the tables.
  Needs::Load("need-id-out-of-range.xml");
  EXPECT_TRUE(Logged("need nNegative (-3) is outside 0..99"));
  EXPECT_EQ(Needs::Get()->FindNeedTexts(100), nullptr);
  EXPECT_EQ(Needs::Get()->GetNeedTicks(100), 0);
  EXPECT_EQ(Needs::Get()->FindBuildingNeed(100, "Forum"), nullptr);
  // An infinite weight is refused with its own message.
  Needs::Load("level-outside-table.xml");
  EXPECT_TRUE(Logged("weight of nWater is not a finite number"));
  // The first entry is nBread, so the refused nWater weight left no entry ahead of it.
  EXPECT_EQ((*Needs::Get()->GetNeedList(0, 0))[0].need, C("nBread"));
}

// ---- prestige bonuses

TEST_F(RuleDataTest, PrestigeBonusesKeepTheLaterPairAndRefuseUnknownWorkers) {
  PrestigeBonuses::Load("prestige-sample.xml");
  const PrestigeBonuses* p = PrestigeBonuses::GetTable();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Get("Temple"), std::make_pair(3, 4));
  EXPECT_EQ(p->Get("Forum"), std::make_pair(5, 6));
  // A pair of -1 stands for "no bonus known", for an unknown class as well as for a null name.
  EXPECT_EQ(p->Get("Nowhere"), std::make_pair(-1, -1));
  EXPECT_EQ(p->Get(nullptr), std::make_pair(-1, -1));
  EXPECT_EQ(p->GetCount(), 2u);
  EXPECT_TRUE(Logged("Parsing prestige bonuses xml file: Nowhere is not a valid class."));
  // The two spaces after the colon are intended: the empty class name stands between them.
  EXPECT_TRUE(Logged("Parsing prestige bonuses xml file:  is not a valid class."));
}

TEST_F(RuleDataTest, BrokenOrMissingPrestigeFilesKeepWhatWasRead) {
  PrestigeBonuses::Load("truncated-prestige.xml");
  EXPECT_TRUE(Logged("Error parsing the prestige bonuses xml file: ("));
  EXPECT_EQ(PrestigeBonuses::GetTable()->Get("Forum"), std::make_pair(5, 6));
  EXPECT_EQ(PrestigeBonuses::GetTable()->Get("Temple"), std::make_pair(-1, -1));
  // There is no such file under the test root. The failed load still replaces the table, so the
  // Forum pair checked above is gone and the count is 0.
  PrestigeBonuses::Load("Data/PrestigeBonuses.xml");
  EXPECT_TRUE(Logged("Error processing the prestige bonuses xml file - file:"));
  EXPECT_EQ(PrestigeBonuses::GetTable()->GetCount(), 0u);
}

// ---- proper names

TEST_F(RuleDataTest, ProperNamesFillTheSevenListsFromNamesDirectlyInside) {
  ProperNames::Load("names-sample.xml");
  // Indexed by type minus kFirstType: entry 4 is type 50004 with 3 names, so its last valid index
  // is 2.
  const s32 counts[ProperNames::kListCount] = {2, 1, 1, 1, 3, 1, 2};
  for (s32 i = 0; i < ProperNames::kListCount; ++i)
    EXPECT_EQ(ProperNames::GetCount(ProperNames::kFirstType + i), counts[i]) << i;
  EXPECT_EQ(ProperNames::GetName(50004, 2), "Consul");
  EXPECT_EQ(ProperNames::GetName(50006, 1), "");  // a name without text
  for (s32 type : {49999, 50007, 50100, -1})
    EXPECT_EQ(ProperNames::GetCount(type), 0) << type;
  // Index 3 is one past the end of 50004. The result is the same empty string that a name without
  // text gives, so only GetCount can tell the two apart.
  struct Case {
    s32 type, index;
  } outside[] = {{50004, 3}, {50004, -1}, {50101, 0}, {49999, 0}, {50000, 2147483647}};
  for (const Case& c : outside) EXPECT_EQ(ProperNames::GetName(c.type, c.index), "");
  // Loading again appends.
  ProperNames::Load("names-sample.xml");
  // The first list holds 2 names in the file, so two loads make 4.
  EXPECT_EQ(ProperNames::GetCount(50000), 4);
}

TEST_F(RuleDataTest, BrokenOrListlessNamesFilesAreIgnoredSilently) {
  ProperNames::Load("names-without-lists.xml");
  ProperNames::Load("no-such-names.xml");
  // Checked before the truncated file is loaded, because that one does add names.
  for (s32 i = 0; i < ProperNames::kListCount; ++i)
    EXPECT_EQ(ProperNames::GetCount(ProperNames::kFirstType + i), 0);
  ProperNames::Load("truncated-names.xml");
  EXPECT_EQ(ProperNames::GetCount(50004), 2);
  EXPECT_TRUE(g_Log.empty()) << Log();
}

// ---- realm lists

TEST_F(RuleDataTest, RealmListSkipsBadRealmsAndSelectsTheDefault) {
  RealmsList list;
  list.Reset();
  ASSERT_TRUE(list.Load("realms/realms.xml"));
  ASSERT_EQ(list.GetRealms().size(), 2u);
  EXPECT_STREQ(list.GetRealms()[0].id.GetText(), "Forum");
  EXPECT_EQ(list.GetRealms()[0].folder, "realms/Forum");
  EXPECT_EQ(list.GetRealms()[0].description, "The forum");
  ASSERT_NE(list.GetCurrent(), nullptr);
  EXPECT_STREQ(list.GetCurrent()->id.GetText(), "Baths");
  EXPECT_EQ(list.FindById(KOB::Atom("Forum")), &list.GetRealms()[0]);
  EXPECT_EQ(list.FindById(KOB::Atom("Lost")), nullptr);
  EXPECT_TRUE(Logged("Realm name not set"));
  EXPECT_TRUE(Logged("Realm directory does not exist: realms/Lost"));
  EXPECT_TRUE(Logged("Realm description not set"));
  // This path climbs above the file root, and it is reported just like a folder that is absent.
  EXPECT_TRUE(Logged("Realm directory does not exist: realms/../.."));
}

TEST_F(RuleDataTest, RealmListFailuresReturnFalseAndKeepWhatWasRead) {
  RealmsList list;
  list.Reset();
  EXPECT_TRUE(list.Load("realms/default-unlisted.xml"));
  // A default that isn't in the list is no failure: Load returns true and the first realm is
  // selected.
  EXPECT_EQ(list.GetCurrentIndex(), 0);
  EXPECT_EQ(list.GetRealms().size(), 2u);

  list.Clear();
  list.Reset();
  EXPECT_FALSE(list.Load("realms/missing.xml"));
  EXPECT_TRUE(Logged("Realms xml file does not exist: realms/missing.xml"));
  EXPECT_TRUE(list.GetRealms().empty());
  EXPECT_EQ(list.GetCurrent(), nullptr);
  // From the root "rules" this path leads out and back in to the file the test above loads, yet it
  // is refused.
  EXPECT_FALSE(list.Load("../rules/realms/realms.xml"));
  EXPECT_FALSE(list.Load(nullptr));

  // False doesn't mean an empty list: the realm read before the break stays.
  EXPECT_FALSE(list.Load("realms/truncated-realms.xml"));
  EXPECT_TRUE(Logged("Error parsing realms/truncated-realms.xml: ("));
  ASSERT_EQ(list.GetRealms().size(), 1u);
  EXPECT_STREQ(list.GetRealms()[0].id.GetText(), "Forum");
}

// Moves the root from the fixtures to the sample data, so the constants and classes SetUp read
// from the fixtures have to be dropped and read again before the rule files are loaded.
TEST_F(RuleDataTest, SampleRuleDataReadsWithoutComplaint) {
  KOB::RCPtr<KOB::IFileSystem> fs;
  KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/../../data");
  KOB::FS::SetRoot(fs);
  TAZ::ClearConstants();
  TAZ::LoadConstants();
  TAZ::RegisterConstants();
  TAZ::DestroyClassManager();
  TAZ::ClearClassNameKinds();
  TAZ::CreateClassManager();
  TAZ::LoadClasses("Data/classes", nullptr);
  // Only the three rule files below have to be silent, not the loading of constants and classes.
  g_Log.clear();
  Needs::Load("Data/Needs.xml");
  PrestigeBonuses::Load("Data/PrestigeBonuses.xml");
  ProperNames::Load("Data/Names.xml");
  EXPECT_TRUE(g_Log.empty()) << Log();
  EXPECT_EQ(Needs::Get()->GetLevelCount(), 3);
  EXPECT_EQ(PrestigeBonuses::GetTable()->GetCount(), 3u);
  // An empty log proves nothing for the names, as a missing names file is ignored silently; the
  // counts show that they were read.
  for (s32 i = 0; i < ProperNames::kListCount; ++i)
    EXPECT_GT(ProperNames::GetCount(ProperNames::kFirstType + i), 0) << i;
  RealmsList realms;
  realms.Reset();
  EXPECT_TRUE(realms.Load("Missions/Sample/realms.xml"));
  ASSERT_NE(realms.GetCurrent(), nullptr);
  EXPECT_EQ(realms.GetCurrent()->folder, "Missions/Sample/Sample");
}

}  // namespace
}  // namespace ZUN
