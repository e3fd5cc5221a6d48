// The campaign: "missions.xml", availability, "missions.state" and the campaign's script
// functions; the bonuses with "bonuses.xml" and "bonuses.state"; the maps of "maps.xml"; and the
// sample campaign.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "KOB/loc.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/shell/ConsoleMessages.h"
#include "ZUN/shell/GameNatives.h"
#include "ZUN/shell/GameRequests.h"
#include "support/MemFS.h"

namespace ZUN {
namespace {

using KOB::Atom;

// Checks the campaign, its bonuses and its maps from outside: a test puts XML, script or state
// files into an in-memory file system, loads them, and compares the resulting lists, the bytes
// written back and the captured messages. Campaign, Bonuses and UICampaign keep their data in
// static state, so the base fixture empties them before and after a test. Script functions are run
// through small bodies whose text results come back by way of the campaign's own environment.
// Derived fixtures add a pair of loaded missions for state files, helpers for bonuses, or the
// game's full set of script functions for the sample data.
std::vector<std::string> g_Log;
void Capture(const char* line) { g_Log.push_back(line); }
// Console lines are kept apart from the log because some faults are expected in both places, and
// the tests ask for each separately.
std::vector<std::string> g_Console;
void CaptureConsole(const char* line) { g_Console.push_back(line); }

// Packs the value low byte first, whatever the host's byte order: U32(2) is the bytes 02 00 00 00.
std::string U32(KOB::u32 v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
// A length-prefixed string with no terminator: Text("Bb") is 02 00 00 00 followed by the two
// letters, six bytes in all.
std::string Text(const std::string& s) { return U32(KOB::u32(s.size())) + s; }

// What an environment writes of itself: the tail of "missions.state".
std::string EnvironmentBytes(TAZ::ISCEnvironment& env) {
  // The block starts empty and takes whatever the environment writes. Its size is read after the
  // stream has been closed, so that the copy covers the finished output.
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(0);
  KOB::RCPtr<KOB::IPersistStream> stream;
  KOB::Persist::OpenStream(stream, KOB::Persist::MODE_WRITE, block);
  env.Persist(stream.Get());
  stream->Close();
  std::string bytes(block->GetSize(), '\0');
  block->Read(0, bytes.data(), KOB::u32(bytes.size()));
  return bytes;
}

// Base of the fixtures here. What it changes outside itself (file system root, debug flags, echo
// and console functions, campaign data) is put back or cleared in TearDown, because the next test
// runs in the same process.
struct CampaignTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    // Filled only when still empty, so a derived fixture can choose its own list by setting it
    // before calling this SetUp, as SampleCampaign does. The list has to be settled before the
    // base SetUp runs.
    if (registrars.empty())
      registrars = {TAZ::RegisterObjectNatives, Campaign::RegisterScriptFunctions,
                    Bonuses::RegisterScriptFunctions};
    ScriptFixture::SetUp();
    mem = new KOBTest::MemFS;
    // The root gets its own reference to the same object, so a test can go on adding files through
    // mem while the loaders read them through the root.
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    g_Log.clear();
    g_Console.clear();
    savedFlags = KOB::Debug::g_CatDebug.flags;
    KOB::Debug::g_CatDebug.flags |= 1;  // echo, so the test sees the lines
    KOB::Debug::SetEchoFunctions(nullptr, Capture);
    SetConsoleOutput(CaptureConsole);
    // The order matters: Clear leaves the campaign without an environment and Reset makes a new,
    // empty one. With the two swapped, GetEnvironment would give null and the tests that read or
    // write through it would dereference that.
    Campaign::Clear();
    Campaign::Reset();
    Bonuses::Clear();
    UICampaign::Clear();
  }
  void TearDown() override {
    // Campaign data goes first, while the file system root and the script fixture still exist; the
    // script cache and the root follow, and the base fixture is taken down last.
    Campaign::Clear();
    Bonuses::Clear();
    UICampaign::Clear();
    SetConsoleOutput(nullptr);
    KOB::Debug::g_CatDebug.flags = savedFlags;
    KOB::Debug::SetEchoFunctions(nullptr, nullptr);
    TAZSC::ScriptCache::Clear();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  // Matches a part of a line, so expected texts can leave out whatever surrounds them. It looks at
  // everything since g_Log was last cleared; a test that needs to tie a message to one call clears
  // the log first.
  bool Logged(const std::string& part) const {
    for (const std::string& l : g_Log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  bool OnConsole(const std::string& part) const {
    for (const std::string& l : g_Console)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Loads "<missions>" + body + "</missions>" as "w/missions.xml".
  bool Load(const std::string& body) {
    // Writes over the same file on each call. The result is the loader's own: false when parsing
    // breaks off, even though missions read before that point stay in the list.
    mem->Put("w/missions.xml", "<missions>" + body + "</missions>");
    return Campaign::LoadMissions("w/missions.xml");
  }
  // Dereferences without a check, so the id must be one that was loaded. Where ids repeat, this
  // gives the first mission with that id.
  static Mission& Find(const char* id) { return *Campaign::FindMission(Atom(id)); }
  // The ids of the missions with that availability, joined.
  static std::string With(int availability) {
    // Keeps the order of the mission list, which lets a test compare against one literal such as
    // "A,E,G"; no match gives an empty string.
    std::string out;
    for (const Mission& m : Campaign::GetMissions())
      if (m.availability == availability)
        out += std::string(out.empty() ? "" : ",") + m.id.GetText();
    return out;
  }
  // For bodies run for their effect. The appended return satisfies the integer result, so the body
  // must end its own last statement with a semicolon.
  KOB::s32 Run(const std::string& body) {
    return TAZSC::Test::RunIntBody("", body + " return 0;", TAZSC::ArgPacker());
  }
  // The string a script expression gives, through the campaign environment.
  std::string Gives(const std::string& expr) {
    // Script bodies here return integers, so a text result is passed through the campaign
    // environment under the key "result" and read back from it. This needs an environment to
    // exist, so it cannot be used between Clear and Reset, and it leaves the key behind.
    Run("CampaignWriteString(\"result\", " + expr + ");");
    return Campaign::GetEnvironment()->ReadString("result");
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  KOB::s32 savedFlags = 0;
};

// ---- "missions.xml"

TEST_F(CampaignTest, MissionsReadEveryFieldInFileOrder) {
  // The init script has to be there and compile, or its path would be dropped. The picture and the
  // movie named below are not put anywhere, and their paths are still kept.
  mem->Put("w/init.vqs", "void main(object this) {}");
  mem->Put("w/long.txt", "long from a file");
  mem->Put("root/brief.txt", "briefing from the root");
  ASSERT_TRUE(
      Load("<mission id=\"A\" gms=\"No\"><realm id=\"R\"/><name>The A</name><descr>:short</descr>"
           "<long-descr>long.txt</long-descr><briefing-descr>!root/brief.txt</briefing-descr>"
           "<init filename=\"init.vqs\"/><screen filename=\"a.tga\" lm=\"dusk\"/>"
           "<movie filename=\"!m/a.ogv\"/><prerequisite id=\"X\"/><prerequisite id=\"Y\"/>"
           "<obsolete id=\"Z\"/><voice id=\"v1\"/><camera_pos> 1, -2 ,3 </camera_pos>"
           "<camera_lookat>4,5,6</camera_lookat></mission>"
           "<mission id=\"B\"><realm id=\"R2\"/><long-descr>:only long</long-descr></mission>"));
  ASSERT_EQ(Campaign::GetMissions().size(), 2u);
  // Three forms of reference are resolved: a plain name is taken from the folder of the XML file
  // ("a.tga" becomes "w/a.tga"), a leading "!" starts at the root ("!m/a.ogv" becomes "m/a.ogv"),
  // and a leading ":" in a description marks the text itself instead of a file name.
  const Mission& a = Campaign::GetMissions()[0];
  EXPECT_EQ(a.id, Atom("A"));
  EXPECT_EQ(a.realm, Atom("R"));
  EXPECT_EQ(a.name, "The A");
  EXPECT_EQ(a.descr, "short");
  EXPECT_EQ(a.longDescr, "long from a file");
  EXPECT_EQ(a.briefingDescr, "briefing from the root");
  EXPECT_EQ(a.initScript, "w/init.vqs");
  EXPECT_EQ(a.screen, "w/a.tga");
  EXPECT_EQ(a.lightModel, "dusk");
  EXPECT_EQ(a.movie, "m/a.ogv");
  EXPECT_EQ(a.prerequisites, (std::vector<Atom>{Atom("X"), Atom("Y")}));
  EXPECT_EQ(a.obsoletes, std::vector<Atom>{Atom("Z")});
  EXPECT_EQ(a.voice, Atom("v1"));
  EXPECT_EQ(a.cameraPos, (KOB::Point{1, -2, 3}));
  EXPECT_EQ(a.cameraLookAt, (KOB::Point{4, 5, 6}));
  EXPECT_FALSE(a.gms);
  EXPECT_EQ(a.state, Mission::mNotPlayed);
  // B: the briefing falls back to the long text; nothing of A carried over.
  const Mission& b = Campaign::GetMissions()[1];
  EXPECT_EQ(b.briefingDescr, "only long");
  EXPECT_TRUE(b.screen.empty() && b.movie.empty() && b.initScript.empty() &&
              b.prerequisites.empty());
  EXPECT_EQ(b.cameraPos, KOB::Point());
  // A default Point has this z and not 0, so a mission without a camera position can be told from
  // one whose camera is at the origin.
  EXPECT_EQ(b.cameraPos.z, 0x7FFFFFFF);
  EXPECT_TRUE(b.gms);
  EXPECT_EQ(Campaign::FindMission(Atom("B")), &b);
  EXPECT_EQ(Campaign::FindMission(Atom("C")), nullptr);
}

// The whole word has to match: "nope" begins with "no" and still leaves the flag on, as does an
// empty value.
TEST_F(CampaignTest, GmsIsOffOnlyForItsFourWordsInAnyCase) {
  const struct {
    const char* text;
    bool gms;
  } cases[] = {{"n", false}, {"NO", false}, {"0", false},   {"False", false},
               {"", true},   {"yes", true}, {"nope", true}, {"1", true}};
  for (const auto& c : cases) {
    // Each row reuses the id A and Find gives the first match, so a mission left from the row
    // before could hide the one just loaded.
    Campaign::Clear();
    ASSERT_TRUE(
        Load(std::string("<mission id=\"A\" gms=\"") + c.text + "\"><realm id=\"R\"/></mission>"));
    EXPECT_EQ(Find("A").gms, c.gms) << c.text;
  }
}

// Empty parts count as zero and blanks around a number are accepted, as is a plus sign; a missing
// part, a fourth one or trailing letters refuse the whole text.
TEST_F(CampaignTest, ParsePoint3TakesThreeNumbersAndNothingElse) {
  const struct {
    const char* text;
    bool ok;
    KOB::Point p;
  } cases[] = {
      {"1,2,3", true, {1, 2, 3}}, {" -1 , +2 ,  3 ", true, {-1, 2, 3}},
      {",,", true, {0, 0, 0}},    {"1,2", false, {}},
      {"1,2,3,4", false, {}},     {"1,2,3x", false, {}},
      {"1 2 3", false, {}},       {"", false, {}},
  };
  for (const auto& c : cases) {
    // Starts from values that occur in no row, so a refused text that had written even one
    // coordinate would show.
    KOB::Point p(7, 8, 9);
    EXPECT_EQ(ParsePoint3(c.text, p), c.ok) << c.text;
    EXPECT_EQ(p, c.ok ? c.p : KOB::Point(7, 8, 9)) << c.text;
  }
}

TEST_F(CampaignTest, FaultsInsideAMissionAreLoggedAndTheLoadGoesOn) {
  // Each fault has its own source: "gone.txt" has no ":" and is therefore looked up as a file, the
  // empty long description resolves to the bare folder "w/", "broken.vqs" does not exist, and
  // "1,2" is one number short for a position.
  ASSERT_TRUE(
      Load("<mission id=\"A\"><realm id=\"R\"/><prerequisite id=\"X\"/><prerequisite id=\"X\"/>"
           "<obsolete id=\"Y\"/><obsolete id=\"Y\"/><descr>gone.txt</descr>"
           "<long-descr></long-descr><init filename=\"broken.vqs\"/>"
           "<camera_pos>1,2</camera_pos></mission>"
           "<mission id=\"NoRealm\"/><mission><realm id=\"R\"/></mission>"
           "<mission id=\"A\"><realm id=\"R2\"/></mission>"));
  // The mission without realm and the one without id are dropped silently; ids may repeat.
  ASSERT_EQ(Campaign::GetMissions().size(), 2u);
  // Both missions left are called A; the lookup gives the earlier one, which is the one carrying
  // the faults checked below.
  EXPECT_EQ(&Find("A"), &Campaign::GetMissions()[0]);
  const Mission& a = Find("A");
  // The repeated id is reported and stored once, so the list holds X a single time.
  EXPECT_EQ(a.prerequisites.size(), 1u);
  EXPECT_EQ(a.obsoletes.size(), 1u);
  EXPECT_TRUE(a.initScript.empty());
  EXPECT_EQ(a.cameraPos, KOB::Point());
  EXPECT_TRUE(Logged("Error parsing missions xml file - prerequisite doubled: X"));
  EXPECT_TRUE(Logged("Error parsing missions xml file - obsolete doubled: Y"));
  EXPECT_TRUE(OnConsole("prerequisite doubled: X"));
  EXPECT_TRUE(Logged("Can't loasd mission description file: w/gone.txt"));
  EXPECT_TRUE(Logged("Can't load mission LongDescription file: w/"));
  EXPECT_TRUE(Logged("mission initscript did not compile: w/broken.vqs"));
}

TEST_F(CampaignTest, AFileThatCannotBeReadFailsAndKeepsWhatWasRead) {
  EXPECT_FALSE(Campaign::LoadMissions("w/none.xml"));
  EXPECT_TRUE(Logged("the missions xml file does not exist: w/none.xml"));
  // B is not closed before the end tag of the list, so the error comes after A has been read
  // completely.
  EXPECT_FALSE(Load("<mission id=\"A\"><realm id=\"R\"/></mission><mission id=\"B\">"));
  EXPECT_TRUE(Logged("Error parsing w/missions.xml"));
  EXPECT_TRUE(OnConsole("Error parsing w/missions.xml"));
  // Appended before the error, and no availability computed for it.
  ASSERT_EQ(Campaign::GetMissions().size(), 1u);
  // A has no prerequisites and would be active after a full load. That it is still inactive shows
  // the availability step was not reached.
  EXPECT_EQ(Find("A").availability, Mission::mInactive);
}

// ---- availability

TEST_F(CampaignTest, AvailabilityFollowsPrerequisitesAndObsoletes) {
  // A: none; B needs A; C needs A and B; D needs a mission that does not exist; E is made
  // obsolete by A; F needs A and is made obsolete by B; G is obsoleted by a missing id.
  ASSERT_TRUE(Load(
      "<mission id=\"A\"><realm id=\"R1\"/></mission>"
      "<mission id=\"B\"><realm id=\"R1\"/><prerequisite id=\"A\"/></mission>"
      "<mission id=\"C\"><realm id=\"R2\"/><prerequisite id=\"A\"/><prerequisite "
      "id=\"B\"/></mission>"
      "<mission id=\"D\"><realm id=\"R2\"/><prerequisite id=\"Nowhere\"/></mission>"
      "<mission id=\"E\"><realm id=\"R3\"/><obsolete id=\"A\"/></mission>"
      "<mission id=\"F\"><realm id=\"R3\"/><prerequisite id=\"A\"/><obsolete id=\"B\"/></mission>"
      "<mission id=\"G\"><realm id=\"R3\"/><obsolete id=\"Nowhere\"/></mission>"));
  // The rows build on each other. Completing A makes A itself inactive, opens B and F and makes E
  // obsolete; completing B then opens C, whose two prerequisites are now met, and turns F from
  // active to obsolete.
  const struct {
    const char* complete;  // the missions completed before this row
    const char* active;
    const char* inactive;
    const char* obsolete;
  } rows[] = {
      {"", "A,E,G", "B,C,D,F", ""},
      {"A", "B,F,G", "A,C,D", "E"},
      {"B", "C,G", "A,B,D", "E,F"},
      {"C", "G", "A,B,C,D", "E,F"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.complete);
    if (*r.complete) {
      Campaign::SetCurrentMission(Atom(r.complete));
      // Result 0 completes the current mission and also recomputes availability, since the lists
      // are compared below with no UpdateAvailability in between.
      Campaign::SetCurrentResult(0);
      // The flag records that the mission was open at some time, so it stays set although
      // completing the mission has just made it inactive.
      EXPECT_TRUE(Find(r.complete).wasAvailable);
    }
    EXPECT_EQ(With(Mission::mActive), r.active);
    EXPECT_EQ(With(Mission::mInactive), r.inactive);
    EXPECT_EQ(With(Mission::mObsolete), r.obsolete);
  }
  EXPECT_FALSE(Find("D").wasAvailable);
  // E was active in the first row, before A was completed, and keeps the flag after becoming
  // obsolete. D waits for an id that does not exist and was at no point open.
  EXPECT_TRUE(Find("E").wasAvailable);
  // Replaying A: the missions it opened stay open; E, whose empty prerequisites are met, is
  // active again while A is not complete.
  Campaign::SetCurrentMission(Atom("A"));
  Campaign::ResetCurrentState();
  Campaign::UpdateAvailability();
  EXPECT_EQ(Find("A").state, Mission::mNotPlayed);
  // Only A went back to not played. B and C are still complete and therefore inactive, and since B
  // is complete F stays obsolete even though its prerequisite A is now unmet.
  EXPECT_EQ(With(Mission::mActive), "A,E,G");
  EXPECT_EQ(With(Mission::mInactive), "B,C,D");
  EXPECT_EQ(With(Mission::mObsolete), "F");
  // Other results do nothing.
  Campaign::SetCurrentResult(2);
  EXPECT_EQ(Find("A").state, Mission::mNotPlayed);
  // 1 is the failing result, as 0 was the completing one in the rows above.
  Campaign::SetCurrentResult(1);
  EXPECT_EQ(Find("A").state, Mission::mFailed);
}

TEST_F(CampaignTest, CompletionAndFinishedRealms) {
  ASSERT_TRUE(
      Load("<mission id=\"A\"><realm id=\"R1\"/></mission>"
           "<mission id=\"B\"><realm id=\"R2\"/><prerequisite id=\"A\"/></mission>"
           "<mission id=\"C\"><realm id=\"R1\"/><prerequisite id=\"B\"/></mission>"));
  // With no current mission the campaign counts as complete even though A is active. Once one is
  // set, an active mission is enough to make the answer false.
  EXPECT_TRUE(Campaign::IsComplete()) << "no current mission";
  std::vector<Atom> realms;
  Campaign::GetFinishedRealms(realms);
  EXPECT_TRUE(realms.empty());
  Campaign::SetCurrentMission(Atom("A"));
  EXPECT_FALSE(Campaign::IsComplete());
  Campaign::SetCurrentResult(0);
  EXPECT_FALSE(Campaign::IsComplete()) << "B is active";
  Campaign::SetCurrentMission(Atom("B"));
  Campaign::SetCurrentResult(0);
  Campaign::GetFinishedRealms(realms);
  // A realm is finished when its missions are all complete. R1 holds both A and C, so completing A
  // alone is not enough, while R2 has just B.
  EXPECT_EQ(realms, std::vector<Atom>{Atom("R2")}) << "C on R1 is not complete";
  Campaign::SetCurrentMission(Atom("C"));
  Campaign::SetCurrentResult(0);
  EXPECT_TRUE(Campaign::IsComplete());
  // The vector still holds R2 from the call before, yet two entries are expected afterwards:
  // earlier contents must not lead to a double.
  Campaign::GetFinishedRealms(realms);
  ASSERT_EQ(realms.size(), 2u);
  // Either order is accepted, so the test does not tie the function to one.
  EXPECT_TRUE((realms[0] == Atom("R1") && realms[1] == Atom("R2")) ||
              (realms[0] == Atom("R2") && realms[1] == Atom("R1")));
}

// ---- "missions.state"

struct StateFixture : CampaignTest {
  void SetUp() override {
    CampaignTest::SetUp();
    // Some tests save into this folder without first having put a file there.
    mem->CreateFolder("s");
    ASSERT_TRUE(
        Load("<mission id=\"A\"><realm id=\"R\"/></mission>"
             "<mission id=\"Bb\"><realm id=\"R\"/><prerequisite id=\"A\"/></mission>"));
  }
  // A state that differs from the loaded one everywhere.
  std::string HandMade(const std::string& tail) {
    // The layout is a count, then for each mission its id, state, availability and a one-byte
    // wasAvailable flag, then the environment. A is stored as complete (1) and inactive (1), Bb as
    // failed (0) and obsolete (2).
    return U32(2) + Text("A") + U32(1) + U32(1) + "\x01" + Text("Bb") + U32(0) + U32(2) +
           std::string(1, '\0') + tail;
  }
  // Expects the values a fresh load gives, plus the text "before" under "k", so the test has to
  // write that key before trying its files.
  void ExpectUnchanged() {
    EXPECT_EQ(Find("A").state, Mission::mNotPlayed);
    EXPECT_EQ(Find("A").availability, Mission::mActive);
    EXPECT_TRUE(Find("A").wasAvailable);
    EXPECT_EQ(Find("Bb").state, Mission::mNotPlayed);
    EXPECT_EQ(Find("Bb").availability, Mission::mInactive);
    EXPECT_EQ(Campaign::GetEnvironment()->ReadString("k"), "before");
  }
};

TEST_F(StateFixture, AHandMadeFileReadsAndWritesByteByByte) {
  TAZSC::CSCEnvironment env;
  env.WriteString("gold", "12");
  // The tail comes from a separate environment object, so the gold value checked below can reach
  // the campaign only through the file.
  mem->Put("s/missions.state", HandMade(EnvironmentBytes(env)));
  ASSERT_TRUE(Campaign::LoadState("s/missions.state"));
  EXPECT_EQ(Find("A").state, Mission::mComplete);
  EXPECT_EQ(Find("A").availability, Mission::mInactive);
  EXPECT_TRUE(Find("A").wasAvailable);
  EXPECT_EQ(Find("Bb").state, Mission::mFailed);
  EXPECT_EQ(Find("Bb").availability, Mission::mObsolete) << "stored values, not recomputed";
  EXPECT_FALSE(Find("Bb").wasAvailable);
  // The value was stored as the text "12"; reading it as a number converts it.
  EXPECT_EQ(Campaign::GetEnvironment()->ReadInt("gold"), 12);
  ASSERT_TRUE(Campaign::SaveState("s/again.state"));
  // Comparing whole files checks field order, widths and the environment at once, without going
  // through the reader again.
  EXPECT_EQ(mem->Text("s/again.state"), mem->Text("s/missions.state"));
}

TEST_F(StateFixture, AnEmptyCampaignWritesItsCountAndEnvironment) {
  Campaign::Clear();
  Campaign::Reset();
  // Reset above is needed even with no missions, because the environment is part of the file.
  ASSERT_TRUE(Campaign::SaveState("s/empty.state"));
  TAZSC::CSCEnvironment env;
  EXPECT_EQ(mem->Text("s/empty.state"), U32(0) + EnvironmentBytes(env));
  EXPECT_TRUE(Campaign::LoadState("s/empty.state"));
}

TEST_F(StateFixture, CorruptFilesAreRefusedWithNothingApplied) {
  Campaign::GetEnvironment()->WriteString("k", "before");
  TAZSC::CSCEnvironment env;
  // Uses the same key with another value, so a load that took over the environment before refusing
  // the file would show up in ExpectUnchanged.
  env.WriteString("k", "after");
  const std::string good = HandMade(EnvironmentBytes(env));
  // Cuts off the environment and leaves the count and both entries: 4 + 14 + 15 = 33 bytes.
  const std::string entries = good.substr(0, good.size() - EnvironmentBytes(env).size());
  // Files that read well but disagree with the loaded missions in count or id are refused
  // silently; files whose data runs out or is malformed give a message. The cut inside the second
  // entry is at byte 27: 4 for the count, 5 and 9 for A, 6 for the id Bb, and 3 of the 4 bytes of
  // its state. The huge lengths sit at the edges of 32 bits, where adding one wraps to 0 or the
  // sign bit is set.
  const struct {
    const char* what;
    std::string bytes;
    const char* logged;  // null: refused without a message
  } cases[] = {
      {"count one fewer", U32(1) + good.substr(4), nullptr},
      {"count one more", U32(3) + good.substr(4), nullptr},
      {"an unknown id after a good entry",
       U32(2) + Text("A") + U32(1) + U32(1) + "\x01" + Text("Cc") + U32(0) + U32(2) +
           std::string(1, '\0') + EnvironmentBytes(env),
       nullptr},
      {"an id length of 4 GiB less one",
       U32(2) + Text("A") + U32(1) + U32(1) + "\x01" + U32(0xFFFFFFFFu) + "Bb",
       "Loading of mission status file failed"},
      {"an id length of 2 GiB", U32(2) + U32(0x80000000u) + "A",
       "Loading of mission status file failed"},
      {"an id length past the end", U32(2) + U32(0x7FFFFFFFu) + "A",
       "Loading of mission status file failed"},
      {"ends inside the second entry", good.substr(0, 4 + 5 + 9 + 6 + 3),
       "Loading of mission status file failed"},
      {"ends before the environment", entries, "Loading of mission status file failed"},
      {"a cut environment", good.substr(0, good.size() - 1),
       "Loading of mission status file failed"},
      {"empty", "", "Loading of mission status file failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each row, because the rows without a message require an empty log and the others
    // must not be satisfied by an earlier row.
    g_Log.clear();
    mem->Put("s/bad.state", c.bytes);
    EXPECT_FALSE(Campaign::LoadState("s/bad.state"));
    ExpectUnchanged();
    if (c.logged)
      EXPECT_TRUE(Logged(c.logged));
    else
      EXPECT_TRUE(g_Log.empty());
  }
  EXPECT_FALSE(Campaign::LoadState("s/none.state"));
  ExpectUnchanged();
}

TEST_F(StateFixture, SavedStatesReadBack) {
  Campaign::SetCurrentMission(Atom("A"));
  Campaign::SetCurrentResult(0);
  Campaign::GetEnvironment()->WriteInt("n", -5);
  ASSERT_TRUE(Campaign::SaveState("s/m.state"));
  // Starts over from nothing and loads the missions again before the state, because the file holds
  // ids and status but no mission definitions.
  Campaign::Clear();
  Campaign::Reset();
  ASSERT_TRUE(
      Load("<mission id=\"A\"><realm id=\"R\"/></mission>"
           "<mission id=\"Bb\"><realm id=\"R\"/><prerequisite id=\"A\"/></mission>"));
  ASSERT_TRUE(Campaign::LoadState("s/m.state"));
  EXPECT_EQ(Find("A").state, Mission::mComplete);
  // A fresh load leaves Bb inactive until A is complete, so this value must have come from the
  // file.
  EXPECT_EQ(Find("Bb").availability, Mission::mActive);
  EXPECT_EQ(Campaign::GetEnvironment()->ReadInt("n"), -5);
}

// ---- script functions

TEST_F(CampaignTest, ScriptFunctionsReadAndChangeTheCampaign) {
  ASSERT_TRUE(
      Load("<mission id=\"A\"><realm id=\"R\"/></mission>"
           "<mission id=\"B\"><realm id=\"R\"/><prerequisite id=\"A\"/><obsolete id=\"C\"/>"
           "<obsolete id=\"D\"/></mission>"
           "<mission id=\"C\"><realm id=\"R\"/></mission>"));
  // Packs one constant into each decimal digit: 122 means mComplete is 1, mNotPlayed is 2 and
  // mObsolete is 2. The next check gives 1, so mFailed and mActive are 0 and mInactive is 1.
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "return mComplete * 100 + mNotPlayed * 10 + mObsolete;",
                                    TAZSC::ArgPacker()),
            122);
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "return mFailed * 100 + mActive * 10 + mInactive;",
                                    TAZSC::ArgPacker()),
            1);
  EXPECT_EQ(Gives("CampaignGetMissions()"), "A,B,C");
  EXPECT_EQ(Gives("CampaignGetActive()"), "A,C");
  EXPECT_EQ(Gives("CampaignGetInactive()"), "B");
  EXPECT_EQ(Gives("CampaignGetObsolete()"), "");
  EXPECT_EQ(Gives("CampaignGetNotPlayed()"), "A,B,C");
  EXPECT_EQ(Gives("CampaignGetPrerequisites(\"B\")"), "A");
  EXPECT_EQ(Gives("CampaignGetObsoletes(\"B\")"), "C,D");
  // Without a current mission marking does nothing.
  GameRun::ResetRequests();
  Run("CampaignMarkComplete(true);");
  EXPECT_EQ(Gives("CampaignGetComplete()"), "");
  EXPECT_FALSE(GameRun::GetRequests().keepWonMission);
  Campaign::SetCurrentMission(Atom("A"));
  // A is now the current mission and is itself still active, so the campaign is not complete.
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "if (CampaignIsComplete()) return 1; return 0;",
                                    TAZSC::ArgPacker()),
            0);
  Run("CampaignMarkComplete(false);");
  EXPECT_FALSE(GameRun::GetRequests().keepWonMission) << "a lost mission is not kept";
  // A won one is kept by the main loop at the end of the pass, whatever follows.
  Run("CampaignMarkComplete(true);");
  EXPECT_TRUE(GameRun::GetRequests().keepWonMission);
  GameRun::ResetRequests();
  Campaign::SetCurrentMission(Atom("C"));
  Run("CampaignMarkComplete(true);");
  EXPECT_EQ(Gives("CampaignGetComplete()"), "A,C");
  // The prerequisite A is complete, but so is C, which makes B obsolete: that outranks a met
  // prerequisite, and one completed id of the two is enough.
  EXPECT_EQ(Gives("CampaignGetObsolete()"), "B");
  // State in the tens and availability in the units: A is complete (1) and B is obsolete (2),
  // which gives 12.
  EXPECT_EQ(TAZSC::Test::RunIntBody(
                "", "return CampaignGetState(\"A\") * 10 + CampaignGetAvailability(\"B\");",
                TAZSC::ArgPacker()),
            12);
  // Failing a complete mission keeps what it opened.
  Campaign::SetCurrentMission(Atom("A"));
  Run("CampaignMarkComplete(false);");
  EXPECT_EQ(Gives("CampaignGetFailed()"), "A");
  // A has no prerequisites and no longer counts as complete, so it can be played again.
  EXPECT_EQ(Find("A").availability, Mission::mActive);
  // Unknown ids: an error, and the stated result.
  g_Console.clear();
  // For an unknown id the state comes back as 0 and the availability as 1, the values of mFailed
  // and mInactive, so a script cannot tell them from real answers by the number alone.
  EXPECT_EQ(TAZSC::Test::RunIntBody(
                "", "return CampaignGetState(\"X\") * 10 + CampaignGetAvailability(\"X\");",
                TAZSC::ArgPacker()),
            1);
  EXPECT_EQ(Gives("CampaignGetPrerequisites(\"X\") + CampaignGetObsoletes(\"X\")"), "");
  for (const char* f : {"CampaignGetState", "CampaignGetAvailability", "CampaignGetPrerequisites",
                        "CampaignGetObsoletes"})
    EXPECT_TRUE(OnConsole(std::string("Invalid mission name in ") + f)) << f;
}

TEST_F(CampaignTest, TheEnvironmentKeepsTextsAndNumbersUntilClear) {
  // Texts and numbers share one store: reading "42 apples" as a number takes the leading 42, and a
  // missing key reads as 0, so the sum below is 42 - 7 + 0 = 35.
  Run("CampaignWriteString(\"s\", \"42 apples\"); CampaignWriteInt(\"n\", -7);");
  EXPECT_EQ(
      TAZSC::Test::RunIntBody(
          "", "return CampaignReadInt(\"s\") + CampaignReadInt(\"n\") + CampaignReadInt(\"none\");",
          TAZSC::ArgPacker()),
      35);
  EXPECT_EQ(Gives("CampaignReadString(\"n\")"), "-7");
  Campaign::Clear();
  EXPECT_EQ(Campaign::GetEnvironment(), nullptr);
  // There is no environment at this point. The script call must get through without one, and the
  // value is lost: the reads that follow give 0 and an empty text.
  Run("CampaignWriteInt(\"n\", 1);");
  EXPECT_EQ(TAZSC::Test::RunIntBody("", "return CampaignReadInt(\"n\");", TAZSC::ArgPacker()), 0);
  // The comparison is made inside the script because Gives would dereference the missing
  // environment.
  EXPECT_EQ(
      TAZSC::Test::RunIntBody("", "if (CampaignReadString(\"n\") == \"\") return 1; return 0;",
                              TAZSC::ArgPacker()),
      1);
  Campaign::Reset();
  EXPECT_EQ(Campaign::GetEnvironment()->ReadString("s"), "") << "a new, empty environment";
}

// ---- bonuses

struct BonusTest : CampaignTest {
  // Only writes the file; the tests call SetApplyState and LoadBonuses themselves.
  void Put(const std::string& body) {
    mem->Put("w/bonuses.xml", "<bonuses>" + body + "</bonuses>");
  }
  static std::string Ids() {
    std::string out;
    for (const Bonus& b : Bonuses::GetBonuses())
      out += std::string(out.empty() ? "" : ",") + b.id.GetText();
    return out;
  }
};

TEST_F(BonusTest, TheReaderKeepsWhatCompilesAndSaysWhyItDropsTheRest) {
  // The constructor and destructor scripts are found by name, with "_ctor" or "_dtor" placed
  // before the extension. File has just the first, Both has the two of them, and Root has neither.
  mem->Put("w/file.vqs", "void main(object this) {}");
  mem->Put("w/file_ctor.vqs", "void main() {}");
  mem->Put("w/both.vqs", "void main(object this) {}");
  mem->Put("w/both_ctor.vqs", "void main() {}");
  mem->Put("w/both_dtor.vqs", "void main() {}");
  mem->Put("root/r.vqs", "void main(object this) {}");
  mem->Put("w/bad.vqs", "void main(");
  // The main script compiles and its constructor does not, which is enough for the whole bonus to
  // be dropped.
  mem->Put("w/badctor.vqs", "void main(object this) {}");
  mem->Put("w/badctor_ctor.vqs", "not a script");
  Put("<bonus id=\"In\" name=\"n\" desc=\"d\" script=\":void main(object this) {}\"/>"
      "<bonus id=\"File\" name=\"n\" desc=\"d\" script=\"file.vqs\"/>"
      "<bonus id=\"Both\" name=\"n\" desc=\"d\" script=\"both.vqs\"/>"
      "<bonus id=\"Root\" name=\"n\" desc=\"d\" script=\"!root/r.vqs\"/>"
      "<bonus name=\"n\" desc=\"d\" script=\"file.vqs\"/>"
      "<bonus id=\"NoName\" desc=\"d\" script=\"file.vqs\"/>"
      "<bonus id=\"NoDesc\" name=\"n\" desc=\"\" script=\"file.vqs\"/>"
      "<bonus id=\"NoScript\" name=\"n\" desc=\"d\"/>"
      "<bonus id=\"Bad\" name=\"n\" desc=\"d\" script=\"bad.vqs\"/>"
      "<bonus id=\"BadCtor\" name=\"n\" desc=\"d\" script=\"badctor.vqs\"/>"
      "<other id=\"X\"/>");
  Bonuses::SetApplyState();
  Bonuses::LoadBonuses("w/bonuses.xml");
  EXPECT_EQ(Ids(), "In,File,Both,Root");
  const Bonus& in = *Bonuses::Find(Atom("In"));
  EXPECT_EQ(std::string(in.script.GetText()), ":void main(object this) {}");
  // A script given inline after ":" has no file name from which the other two could be derived, so
  // both stay empty.
  EXPECT_EQ(std::string(in.ctorScript.GetText()) + in.dtorScript.GetText(), "");
  const Bonus& file = *Bonuses::Find(Atom("File"));
  EXPECT_EQ(file.script, Atom("w/file.vqs"));
  EXPECT_EQ(file.ctorScript, Atom("w/file_ctor.vqs"));
  EXPECT_EQ(file.dtorScript, Atom(""));
  EXPECT_EQ(Bonuses::Find(Atom("Both"))->dtorScript, Atom("w/both_dtor.vqs"));
  EXPECT_EQ(Bonuses::Find(Atom("Root"))->script, Atom("root/r.vqs"));
  for (const char* line : {"Bonus Id not set!", "Bonus readable name not set!",
                           "Bonus description not set!", "Bonus script not defined!",
                           "Can't compile bonus script", "Can't compile bonus script constructor!"})
    EXPECT_TRUE(Logged(line)) << line;
  // A missing file is no error; a broken one keeps what was read before the error.
  g_Log.clear();
  Bonuses::LoadBonuses("w/none.xml");
  EXPECT_TRUE(g_Log.empty());
  mem->Put("w/cut.xml",
           "<bonuses><bonus id=\"Late\" name=\"n\" desc=\"d\" script=\"file.vqs\"/><bonus");
  Bonuses::LoadBonuses("w/cut.xml");
  // A further load adds to the list instead of replacing it, and Late was complete before the
  // broken tag.
  EXPECT_EQ(Ids(), "In,File,Both,Root,Late");
  EXPECT_TRUE(Logged("Error parsing w/cut.xml"));
}

TEST_F(BonusTest, ScriptFunctionsSwitchAndListTheBonuses) {
  Put("<bonus id=\"A\" name=\"n\" desc=\"d\" script=\":void main(object this) {}\"/>"
      "<bonus id=\"B\" name=\"n\" desc=\"d\" script=\":void main(object this) {}\"/>"
      "<bonus id=\"C\" name=\"n\" desc=\"d\" script=\":void main(object this) {}\"/>");
  Bonuses::SetApplyState();
  Bonuses::LoadBonuses("w/bonuses.xml");
  EXPECT_EQ(Gives("GetAllBonuses()"), "A,B,C");
  EXPECT_EQ(Gives("GetActiveBonuses()"), "");
  // Switched on in the order C, A, but listed below in file order. The unknown X is ignored.
  Run("SetBonusState(\"C\", true); SetBonusState(\"A\", true); SetBonusState(\"X\", true);");
  EXPECT_EQ(Gives("GetActiveBonuses()"), "A,C");
  // Each bonus adds its own power of ten, so the result 1 says that A is on and that B and the
  // unknown X read as off.
  EXPECT_EQ(TAZSC::Test::RunIntBody("",
                                    "int n = 0; if (GetBonusState(\"A\")) n = n + 1;"
                                    " if (GetBonusState(\"B\")) n = n + 10;"
                                    " if (GetBonusState(\"X\")) n = n + 100; return n;",
                                    TAZSC::ArgPacker()),
            1);
  Run("SetBonusState(\"A\", false);");
  std::vector<Bonus> active;
  Bonuses::GetActive(active);
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].id, Atom("C"));
  EXPECT_EQ(Bonuses::GetApplyState(), 1) << "switching applies nothing before the Bonus object";
}

TEST_F(BonusTest, StatesRoundTripByteByByteAndCorruptOnesChangeNothing) {
  Put("<bonus id=\"A\" name=\"n\" desc=\"d\" script=\":void main(object this) {}\"/>"
      "<bonus id=\"Bb\" name=\"n\" desc=\"d\" script=\":void main(object this) {}\"/>");
  Bonuses::SetApplyState();
  Bonuses::LoadBonuses("w/bonuses.xml");
  // The layout is a count, then for each bonus its id and a one-byte flag: here A is off and Bb is
  // on.
  const std::string hand = U32(2) + Text("A") + std::string(1, '\0') + Text("Bb") + "\x01";
  mem->Put("s/bonuses.state", hand);
  ASSERT_TRUE(Bonuses::LoadState("s/bonuses.state"));
  EXPECT_FALSE(Bonuses::Find(Atom("A"))->active);
  EXPECT_TRUE(Bonuses::Find(Atom("Bb"))->active);
  // Loading a state leaves 2 here, whereas switching bonuses from a script left the value at 1 in
  // the test before.
  EXPECT_EQ(Bonuses::GetApplyState(), 2);
  ASSERT_TRUE(Bonuses::SaveState("s/again.state"));
  EXPECT_EQ(mem->Text("s/again.state"), hand);

  // A is off at this point. The rows that contain an entry for A set its flag, so a reader that
  // applied entries as it went would leave A on.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"count one fewer", U32(1) + Text("A") + "\x01"},
      {"an unknown id after a good entry", U32(2) + Text("A") + "\x01" + Text("Zz") + "\x00"},
      {"an id length of 4 GiB less one", U32(2) + Text("A") + "\x01" + U32(0xFFFFFFFFu) + "Bb"},
      {"an id length past the end", U32(2) + U32(0x7FFFFFFFu) + "A"},
      {"ends before the last flag", U32(2) + Text("A") + "\x01" + Text("Bb")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mem->Put("s/bad.state", c.bytes);
    EXPECT_FALSE(Bonuses::LoadState("s/bad.state"));
    EXPECT_FALSE(Bonuses::Find(Atom("A"))->active);
    EXPECT_TRUE(Bonuses::Find(Atom("Bb"))->active);
  }
  // The log is not cleared between the rows, so both messages can be looked for once at the end.
  EXPECT_TRUE(Logged("Wrong bonus name read from bonus status file: Zz"));
  EXPECT_TRUE(Logged("Loading of bonus status file failed"));
}

// ---- maps

TEST_F(CampaignTest, MapsReadTheirRealmsAndDefault) {
  // The one map picture that exists. A map whose picture is missing loses its image and causes a
  // message, whereas the path of a realm's picture is kept without the file being there.
  mem->Put("w/land.tga", "picture");
  mem->Put("w/maps.xml",
           "<maps><realm id=\"Early\" pos=\"1,1\"/>"
           "<map id=\"M1\" image=\"missing.tga\" title=\"First\">"
           "<realm id=\"R1\" image=\"t.tga\" pos=\"10, -20\"/><realm id=\"R2\" pos=\"10 ,20\"/>"
           "<realm pos=\"70000,5x\"/></map>"
           "<map id=\"M2\" image=\"land.tga\" title=\"\"><realm id=\"R3\" pos=\"5;6\"/></map>"
           "<default map=\"M2\"/></maps>");
  EXPECT_EQ(UICampaign::GetActiveMap(), nullptr) << "before the first load";
  ASSERT_TRUE(UICampaign::LoadMaps("w/"));
  const std::vector<UICampaign::Map>& maps = UICampaign::GetMaps();
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0].id, Atom("M1"));
  EXPECT_EQ(maps[0].image, "") << "no such picture";
  std::string first;
  // Titles go through translation when they are read, so the expected text is produced the same
  // way and does not depend on the language data in use.
  KOB::TranslateString(first, "First");
  EXPECT_EQ(maps[0].title, first);
  // The realm without an id is reported but still kept, which is why there are three.
  ASSERT_EQ(maps[0].realms.size(), 3u);
  EXPECT_EQ(maps[0].realms[0].image, "w/t.tga");
  EXPECT_EQ(maps[0].realms[0].x, 10);
  EXPECT_EQ(maps[0].realms[0].y, -20);
  EXPECT_EQ(maps[0].realms[1].image, "");
  EXPECT_EQ(maps[0].realms[1].x, 0) << "a blank before the comma";
  // 70000 does not fit and wraps to 4464.
  EXPECT_EQ(maps[0].realms[2].x, KOB::s16(70000 - 65536)) << "cut to 16 bits";
  // The text is "5x": trailing letters are ignored here, while ParsePoint3 refuses them.
  EXPECT_EQ(maps[0].realms[2].y, 5);
  EXPECT_EQ(maps[1].image, "w/land.tga");
  EXPECT_EQ(maps[1].realms[0].x, 0);
  EXPECT_FALSE(maps[1].title.empty()) << "the Global Map text";
  for (const char* line :
       {"realm specified without map!", "Map image does not exist: w/missing.tga",
        "Error in coordinates syntax", "Realm id not specified"})
    EXPECT_TRUE(Logged(line)) << line;
  EXPECT_EQ(UICampaign::GetActiveMap(), &maps[1]);
  UICampaign::SetActiveMap(Atom("M1"));
  EXPECT_EQ(UICampaign::GetActiveMap(), &maps[0]);
  UICampaign::SetActiveMap(Atom("None"));
  EXPECT_EQ(UICampaign::GetActiveMap(), &maps[1]) << "the default again";
  // No default, or one naming no map: the first.
  mem->Put("w/maps.xml", "<maps><map id=\"A\"/><map id=\"B\"/><default map=\"Z\"/></maps>");
  ASSERT_TRUE(UICampaign::LoadMaps("w/"));
  // The default names Z, which is neither of the two maps, so the choice falls to the first one.
  EXPECT_EQ(UICampaign::GetActiveMap()->id, Atom("A"));
  // A broken file changes nothing; a world without the file has no maps.
  mem->Put("w/maps.xml", "<maps><map id=\"C\">");
  EXPECT_FALSE(UICampaign::LoadMaps("w/"));
  EXPECT_EQ(UICampaign::GetMaps().size(), 2u);
  // A missing file counts as success and empties the list, unlike the broken file just before,
  // which fails and leaves the two maps in place.
  ASSERT_TRUE(UICampaign::LoadMaps("other/"));
  EXPECT_TRUE(UICampaign::GetMaps().empty());
  EXPECT_EQ(UICampaign::GetActiveMap(), nullptr);
}

// ---- the sample campaign

// The worlds the game ships: each realm list names an existing realm as its default; the sample
// campaign's two missions, the second after the first; its map and bonuses.
struct SampleCampaign : CampaignTest {
  void SetUp() override {
    // The game's own script functions, which the sample scripts call.
    const std::span<const TAZSC::Registrar> groups = GetGameNativeGroups();
    // Set before the base SetUp, which fills in its own shorter list only if this one is empty.
    registrars.assign(groups.begin(), groups.end());
    CampaignTest::SetUp();
  }
};

TEST_F(SampleCampaign, TheSampleCampaignReads) {
  KOB::RCPtr<KOB::IFileSystem> native;
  KOB::CreateNativeFS(native, ZUN_SAMPLE_DATA);
  // Replaces the in-memory root with the sample data on disk; the base TearDown clears whichever
  // root is set.
  KOB::FS::SetRoot(native);
  for (const char* world : {"Missions/Sample/", "Missions/MainMenu/", "Missions/Campaign/"}) {
    RealmsList realms;
    realms.Reset();
    EXPECT_TRUE(realms.Load((std::string(world) + "realms.xml").c_str())) << world;
    ASSERT_NE(realms.GetCurrent(), nullptr) << world;
    for (const RealmEntry& r : realms.GetRealms())
      EXPECT_TRUE(KOB::FS::Exists((r.folder + "/realm.gen").c_str())) << r.folder;
  }
  ASSERT_TRUE(Campaign::LoadMissions("Missions/Campaign/missions.xml"));
  // The text after the check is evaluated only when the check fails, so front() is not called on
  // an empty log.
  EXPECT_TRUE(g_Log.empty()) << g_Log.front();
  ASSERT_EQ(Campaign::GetMissions().size(), 2u);
  const Mission& first = Campaign::GetMissions()[0];
  const Mission& second = Campaign::GetMissions()[1];
  EXPECT_EQ(first.realm, Atom("Valley"));
  EXPECT_EQ(second.realm, Atom("Ford"));
  EXPECT_EQ(first.screen, "Missions/Campaign/intro1.tga");
  EXPECT_EQ(first.movie, "Missions/Campaign/intro1.ogv");
  EXPECT_EQ(first.voice, Atom("intro1"));
  // A z other than the default shows that the position was present and could be parsed.
  EXPECT_NE(first.cameraPos.z, 0x7FFFFFFF);
  EXPECT_FALSE(first.descr.empty() || first.longDescr.empty() || first.briefingDescr.empty());
  EXPECT_EQ(first.availability, Mission::mActive);
  EXPECT_EQ(second.availability, Mission::mInactive);
  // A script that does not compile leaves this path empty, so a filled one means the mission's
  // init script was found and compiled.
  for (const Mission& m : Campaign::GetMissions())
    EXPECT_FALSE(m.initScript.empty()) << m.id.GetText();
  ASSERT_TRUE(UICampaign::LoadMaps("Missions/Campaign/"));
  ASSERT_EQ(UICampaign::GetMaps().size(), 1u);
  EXPECT_EQ(UICampaign::GetMaps()[0].realms.size(), 2u);
  Bonuses::SetApplyState();
  Bonuses::LoadBonuses("Missions/Campaign/bonuses.xml");
  ASSERT_EQ(Bonuses::GetBonuses().size(), 2u);
  // The path is derived from the bonus's main script and set only when the constructor file is
  // found beside it, so this also checks that the file is present.
  EXPECT_EQ(Bonuses::GetBonuses()[1].ctorScript, Atom("Missions/Campaign/granary_ctor.vqs"));
  // Only the pictures are missing here: scripts/run.sh draws them into the game folder.
  for (const std::string& l : g_Log)
    EXPECT_TRUE(l.find("Map image does not exist") != std::string::npos ||
                l.find("non-bracketed text") != std::string::npos)
        << l;
}

}  // namespace
}  // namespace ZUN
