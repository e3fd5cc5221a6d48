// The campaign's missions file: what it reads, what it refuses, and the sample campaign.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "support/MemFS.h"

namespace ZUN {
namespace {

std::vector<std::string> g_Errors;
void Capture(const char* line) { g_Errors.push_back(line); }

KOB::Debug::Category* FindCategory(const char* name) {
  for (KOB::Debug::Category* c = KOB::Debug::GetCategoryList(); c; c = c->next)
    if (std::strcmp(c->name, name) == 0) return c;
  return nullptr;
}

struct CampaignFile : ::testing::Test {
  void SetUp() override {
    mem = new KOBTest::MemFS;
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    g_Errors.clear();
    category = FindCategory("Campaign");
    ASSERT_NE(category, nullptr);
    savedFlags = category->flags;
    category->flags |= 1;  // echo, so the test sees the lines
    KOB::Debug::SetEchoFunctions(nullptr, Capture);
  }
  void TearDown() override {
    if (category) category->flags = savedFlags;
    Campaign::Clear();
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    KOB::FS::ClearRoot();
  }
  bool Reported(const std::string& part) const {
    for (const std::string& l : g_Errors)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  KOB::RCPtr<KOBTest::MemFS> mem;
  KOB::Debug::Category* category = nullptr;
  KOB::s32 savedFlags = 0;
};

TEST_F(CampaignFile, MissionsReadInFileOrderWithEveryField) {
  mem->Put("m.xml",
           "<missions><mission id=\"A\" realm=\"R\" name=\"n\" description=\"d\" camera=\" 1, -2 ,3\""
           " lookat=\"4,5,6\" picture=\"p.tga\" movie=\"m.ogv\" voice=\"v\" briefing=\"b\""
           " lightmodel=\"l\" initscript=\"s.vqs\" availability=\"obsolete\"/>"
           "<mission id=\"B\" realm=\"R2\"/></missions>");
  ASSERT_TRUE(Campaign::LoadMissions("m.xml"));
  ASSERT_EQ(Campaign::GetMissions().size(), 2u);
  const Campaign::Mission& a = Campaign::GetMissions()[0];
  EXPECT_EQ(a.id, KOB::Atom("A"));
  EXPECT_EQ(a.realm, KOB::Atom("R"));
  EXPECT_EQ(a.name + a.description + a.picture + a.movie + a.voice + a.briefing + a.lightmodel +
                a.initscript,
            "ndp.tgam.ogvvbls.vqs");
  EXPECT_EQ(a.eye.x, 1);
  EXPECT_EQ(a.eye.y, -2);
  EXPECT_EQ(a.eye.z, 3);
  EXPECT_EQ(a.lookat.z, 6);
  EXPECT_EQ(a.availability, Campaign::Mission::kObsolete);
  EXPECT_EQ(a.result, Campaign::Mission::kNotPlayed);
  const Campaign::Mission& b = Campaign::GetMissions()[1];
  EXPECT_EQ(b.availability, Campaign::Mission::kActive);
  EXPECT_EQ(b.eye.z, 0x7FFFFFFF);
  EXPECT_EQ(Campaign::FindMission(KOB::Atom("B")), &b);
  EXPECT_EQ(Campaign::FindMission(KOB::Atom("C")), nullptr);
}

TEST_F(CampaignFile, ABadFileIsRefusedWholeAndSaysWhy) {
  struct Case {
    const char* text;
    const char* why;
  } const cases[] = {
      {"<missions><mission realm=\"R\"/></missions>", "a mission without id or realm"},
      {"<missions><mission id=\"A\"/></missions>", "a mission without id or realm"},
      {"<missions><mission id=\"A\" realm=\"R\"/><mission id=\"A\" realm=\"S\"/></missions>",
       "the mission id A twice"},
      {"<missions><mission id=\"A\" realm=\"R\" camera=\"1,2\"/></missions>", "camera is not x,y,z"},
      {"<missions><mission id=\"A\" realm=\"R\" lookat=\"1,2,3,4\"/></missions>", "lookat is not x,y,z"},
      {"<missions><mission id=\"A\" realm=\"R\" camera=\"1,2,x\"/></missions>", "camera is not x,y,z"},
      {"<missions><mission id=\"A\" realm=\"R\" availability=\"open\"/></missions>",
       "unknown availability open"},
      {"<missions><mission id=\"A\" realm=\"R\"/>", "Error parsing m.xml"},
  };
  for (const Case& c : cases) {
    g_Errors.clear();
    mem->Put("m.xml", c.text);
    EXPECT_FALSE(Campaign::LoadMissions("m.xml")) << c.text;
    EXPECT_FALSE(Campaign::HasMissions()) << c.text;
    EXPECT_TRUE(Reported(c.why)) << c.text;
  }
  EXPECT_FALSE(Campaign::LoadMissions("none.xml"));
  EXPECT_TRUE(Reported("Missions file does not exist: none.xml"));
}

TEST_F(CampaignFile, ARealmIsCompletedWhenEveryMissionOnItIs) {
  mem->Put("m.xml",
           "<missions><mission id=\"A\" realm=\"R1\"/><mission id=\"B\" realm=\"R2\"/>"
           "<mission id=\"C\" realm=\"R1\"/></missions>");
  ASSERT_TRUE(Campaign::LoadMissions("m.xml"));
  std::vector<KOB::Atom> done;
  Campaign::GetCompletedRealms(done);
  EXPECT_TRUE(done.empty());
  Campaign::FindMission(KOB::Atom("A"))->result = Campaign::Mission::kComplete;
  Campaign::FindMission(KOB::Atom("B"))->result = Campaign::Mission::kComplete;
  Campaign::GetCompletedRealms(done);
  EXPECT_EQ(done, std::vector<KOB::Atom>{KOB::Atom("R2")});
  Campaign::FindMission(KOB::Atom("C"))->result = Campaign::Mission::kComplete;
  Campaign::GetCompletedRealms(done);
  EXPECT_EQ(done, (std::vector<KOB::Atom>{KOB::Atom("R1"), KOB::Atom("R2")}));
  // A new campaign forgets every result.
  Campaign::SetCurrentMission(KOB::Atom("C"));
  Campaign::Reset();
  EXPECT_EQ(Campaign::GetCurrentMission(), nullptr);
  Campaign::GetCompletedRealms(done);
  EXPECT_TRUE(done.empty());
}

// The worlds the game ships: each realm list names an existing realm as its default, and the
// sample campaign plays two missions on its one realm, the first with its intro.
TEST(SampleWorlds, RealmListsAndTheCampaignRead) {
  KOB::RCPtr<KOB::IFileSystem> native;
  KOB::CreateNativeFS(native, ZUN_SAMPLE_DATA);
  KOB::FS::SetRoot(native);
  for (const char* world : {"Missions/Sample/", "Missions/MainMenu/", "Missions/Campaign/"}) {
    RealmsList realms;
    realms.Reset();
    EXPECT_TRUE(realms.Load((std::string(world) + "realms.xml").c_str())) << world;
    ASSERT_NE(realms.GetCurrent(), nullptr) << world;
    EXPECT_TRUE(KOB::FS::Exists((realms.GetCurrent()->folder + "/realm.gen").c_str())) << world;
  }
  ASSERT_TRUE(Campaign::LoadMissions("Missions/Campaign/missions.xml"));
  ASSERT_EQ(Campaign::GetMissions().size(), 2u);
  const Campaign::Mission& first = Campaign::GetMissions()[0];
  const Campaign::Mission& second = Campaign::GetMissions()[1];
  EXPECT_EQ(first.realm, KOB::Atom("Valley"));
  EXPECT_EQ(second.realm, KOB::Atom("Valley"));
  EXPECT_EQ(first.picture, "Missions/Campaign/intro1.tga");
  EXPECT_EQ(first.movie, "Missions/Campaign/intro1.ogv");
  EXPECT_EQ(first.voice, "intro1");
  EXPECT_NE(first.eye.z, 0x7FFFFFFF);
  for (const Campaign::Mission& m : Campaign::GetMissions())
    EXPECT_TRUE(KOB::FS::Exists(m.initscript.c_str())) << m.initscript;
  Campaign::Clear();
  KOB::FS::ClearRoot();
}

}  // namespace
}  // namespace ZUN
