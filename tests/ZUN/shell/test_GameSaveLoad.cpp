// Saving and loading games through the game state on worlds made in memory: the members of each
// kind of save, a save loaded and saved again, refusals of untrusted saves, and failures injected
// at each step of a save.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "DOKA/uiBitmap.h"
#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsDispatch.h"
#include "KOB/loc.h"
#include "TAZ/geClass.h"
#include "TAZ/geClassImpl.h"
#include "TAZ/geMap.h"
#include "TAZ/geMenuExec.h"
#include "TAZ/geObject.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geRandom.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geTimeManager.h"
#include "TAZ/pfPathfinder.h"
#include "TAZ/scEnv.h"
#include "TAZSC/ScriptFixture.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/SaveList.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/MissionIntro.h"
#include "ZUN/shell/SaveGame.h"
#include "KOB/fsTrans.h"
#include "KOB/fsUtil.h"
#include "support/MemFS.h"
#include "GameStateWorlds.h"

namespace ZUN {
namespace {

using namespace GameState;
using namespace GameStateTest;

struct SaveLoadGames : GameStateWorlds {};


// The root over the dispatch layer, failing the opening for writing (and folder making) of any
// path that starts with the armed prefix, as a full disk would.
class FaultFS : public KOB::CTransFS {
 public:
  explicit FaultFS(KOB::RCPtr<KOB::IFileSystem> base) : CTransFS("", std::move(base)) {}
  void OpenFile(KOB::RCPtr<KOB::IBlock>& out, const char* path, KOB::u32 flags) override {
    if ((flags & KOB::FS::OPEN_WRITE) && Hit(path)) KOB_THROW(KOB::FS::ExDiskFull);
    CTransFS::OpenFile(out, path, flags);
  }
  void CreateFolder(const char* path) override {
    if (Hit(path)) KOB_THROW(KOB::FS::ExDiskFull);
    CTransFS::CreateFolder(path);
  }
  void Rename(const char* oldPath, const char* newPath) override {
    if (Hit(newPath)) KOB_THROW(KOB::FS::ExAccessDenied);
    CTransFS::Rename(oldPath, newPath);
  }
  void Replace(const char* from, const char* to) override {
    if (Hit(to)) KOB_THROW(KOB::FS::ExAccessDenied);
    CTransFS::Replace(from, to);
  }
  bool Hit(const char* path) const {
    return !armed.empty() && std::string(path).rfind(armed, 0) == 0;
  }
  std::string armed;
};

struct SaveLoad : SaveLoadGames {
  void SetUp() override {
    SaveLoadGames::SetUp();
    KOB::RCPtr<KOB::IFileSystem> dispatch;
    KOB::FS::GetRoot(dispatch);
    fault = new FaultFS(dispatch);
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(fault.Get()));
    mem->CreateFolder("Users");
  }
  void TearDown() override {
    EXPECT_FALSE(SaveGame::IsSlotOpen());
    SaveLoadGames::TearDown();
  }
  void StartFree(const char* realm) {
    LoadWorldData("missions/Free/");
    StartRealm(KOB::Atom(realm));
    OnGameStarted();
  }
  void EndGame() {
    ResetUI();
    EndGameCleanup();
    Done();
  }
  std::string Slot(const char* path) { return mem->Text(path); }
  // The member's bytes, read through a second mount of the slot.
  std::string Member(const char* slot, const char* member) {
    if (!SaveGame::OpenSlot(slot, false)) return "<no slot>";
    std::string out = "<missing>";
    const std::string path = std::string(SaveSet::kMount) + "/" + member;
    if (KOB::FS::Exists(path.c_str())) {
      KOB::RCPtr<KOB::IBlock> b;
      KOB::FS::OpenFile(b, path.c_str(), KOB::FS::OPEN_READ);
      out.assign(b->GetSize(), '\0');
      if (!out.empty()) b->Read(0, out.data(), KOB::u32(out.size()));
    }
    SaveGame::CloseSlot();
    return out;
  }
  bool MountOpen() { return KOB::FS::Exists((std::string(SaveSet::kMount) + "/savegame.ini").c_str()); }

  KOB::RCPtr<FaultFS> fault;
};

TEST_F(SaveLoad, EachKindOfSaveHoldsItsMembers) {
  const char* always[] = {"bonuses.state", "missions.state", "savegame.ini", "info/realm.txt",
                          "info/mission.txt", "info/description.txt", "info/comment.txt",
                          "fbtitle.txt", "fbmessage.txt"};
  struct Kind {
    const char* name;
    std::function<void()> start;
    std::vector<const char*> present, absent;
  };
  KOB::RCPtr<ChallengeMode::ChallengeZV> fx = new ChallengeMode::ChallengeZV;
  fx->world = KOB::Atom("Free");
  fx->realm = KOB::Atom("Plain");
  fx->goal = KOB::Atom("Goal");
  fx->chosenBonuses = {KOB::Atom("B1"), KOB::Atom("B2")};
  const Kind kinds[] = {
      {"normal", [&] { StartFree("Plain"); }, {"savegame.rlm"},
       {"challenge.state", "savegame.dqk", "message.pst"}},
      {"challenge", [&] { StartChallenge(fx); OnGameStarted(); }, {"savegame.rlm", "challenge.state"},
       {"savegame.dqk", "message.pst"}},
      {"campaign", [&] { StartCampaignWorld(); }, {"savegame.dqk"},
       {"savegame.rlm", "challenge.state", "message.pst"}},
  };
  for (const Kind& k : kinds) {
    k.start();
    Save("Users/save0001.sav");
    EndGame();
    ClearChallenge();
    for (const char* m : always) EXPECT_NE(Member("Users/save0001.sav", m), "<missing>") << k.name << " " << m;
    for (const char* m : k.present) EXPECT_NE(Member("Users/save0001.sav", m), "<missing>") << k.name << " " << m;
    for (const char* m : k.absent) EXPECT_EQ(Member("Users/save0001.sav", m), "<missing>") << k.name << " " << m;
    const std::string ini = Member("Users/save0001.sav", "savegame.ini");
    EXPECT_NE(ini.find(std::string("type=") + k.name + "\r\n"), std::string::npos) << k.name << ini;
  }
  // The free-play save names its realm as the mission and has empty mission texts.
  StartFree("Plain");
  Save("Users/save0002.sav");
  EndGame();
  EXPECT_NE(Member("Users/save0002.sav", "savegame.ini").find("mission=Plain\r\n"), std::string::npos);
  EXPECT_EQ(Member("Users/save0002.sav", "info/realm.txt"), "A plain");
  EXPECT_EQ(Member("Users/save0002.sav", "info/mission.txt"), "");
  // The campaign save carries the campaign folder with the running realm as "current.rlm", and
  // the mission's texts.
  const std::string dqk = Member("Users/save0001.sav", "savegame.dqk");
  EXPECT_NE(dqk.find("current.rlm"), std::string::npos);
  EXPECT_EQ(Member("Users/save0001.sav", "info/mission.txt"), "First");
  EXPECT_EQ(Member("Users/save0001.sav", "info/realm.txt"), "First");
  EXPECT_NE(Member("Users/save0001.sav", "savegame.ini").find("mission=A\r\n"), std::string::npos);
  // The screens read a description without loading; without a screen there is no thumbnail.
  SaveInfo info;
  DOKA::CBitmap* thumbnail = reinterpret_cast<DOKA::CBitmap*>(1);
  ASSERT_TRUE(ReadSaveThumbnail("Users/save0001.sav", info, thumbnail));
  EXPECT_EQ(thumbnail, nullptr);
  EXPECT_EQ(info.type, KOB::Atom("campaign"));
  EXPECT_EQ(info.missionText, "First");
  EXPECT_FALSE(MountOpen());
  EXPECT_FALSE(ReadSaveThumbnail("Users/missing.sav", info, thumbnail));
  mem->Put("Users/bare.sav", "");
  EXPECT_FALSE(ReadSaveThumbnail("Users/bare.sav", info, thumbnail));
  EXPECT_FALSE(MountOpen());
}

TEST_F(SaveLoad, ASaveLoadedAndSavedAgainDiffersOnlyInTheLoadMarks) {
  StartFree("Plain");
  Save("Users/first.sav");
  EndGame();
  EXPECT_EQ(GetState(), kInitialised);
  Load("Users/first.sav");
  EXPECT_EQ(GetState(), kGameRunning);
  EXPECT_EQ(Realm(), "Plain");
  EXPECT_EQ(GetWorld(), "missions/Free/");
  EXPECT_FALSE(Data().loading);
  EXPECT_FALSE(MountOpen());
  Save("Users/second.sav");
  EndGame();
  Load("Users/second.sav");
  Save("Users/third.sav");
  EndGame();
  const std::string a = Member("Users/second.sav", "savegame.rlm");
  const std::string b = Member("Users/third.sav", "savegame.rlm");
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 100u);
  int marks = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    EXPECT_EQ(int(a[i]), 1) << "byte " << i;
    EXPECT_EQ(int(b[i]), 2) << "byte " << i;
    EXPECT_EQ(int(a[i - 1]), 1) << "byte " << i;
    ++marks;
  }
  // No script code runs on this realm, so there are no marks to count here; the golden run of
  // the sample world counts them.
  EXPECT_EQ(marks, 0);
  EXPECT_EQ(Member("Users/second.sav", "savegame.ini"), Member("Users/third.sav", "savegame.ini"));
}

// A game that is over (lost, or its challenge scored) is written by no kind of save: loaded, it
// would play on with its end gone. The slots written before stay; the next game saves again.
TEST_F(SaveLoad, AGameThatIsOverIsWrittenByNoSave) {
  KOB::RCPtr<ChallengeMode::ChallengeZV> fx = new ChallengeMode::ChallengeZV;
  fx->world = KOB::Atom("Free");
  fx->realm = KOB::Atom("Plain");
  fx->goal = KOB::Atom("Goal");
  const struct {
    const char* name;
    std::function<void()> start;
  } kinds[] = {
      {"normal", [&] { StartFree("Plain"); }},
      {"challenge", [&] { StartChallenge(fx); OnGameStarted(); }},
      {"campaign", [&] { StartCampaignWorld(); }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    k.start();
    Save("Users/before.sav");
    const std::string before = Slot("Users/before.sav");
    for (const char* gone : {SaveSet::kCampaignAutosave, SaveSet::kChallengeAutosave})
      if (KOB::FS::Exists(gone)) KOB::FS::Delete(gone);
    SetGameEnded(true);
    // The game menu's save and the save keys (a quick save), a script's save and the running
    // game kept while another loads all come to Save.
    for (const char* path : {"Users/before.sav", "Users/after.sav"}) {
      EXPECT_THROW(Save(path), SaveException) << path;
      EXPECT_FALSE(SaveGame::IsSlotOpen());
    }
    EXPECT_EQ(Slot("Users/before.sav"), before);
    EXPECT_FALSE(KOB::FS::Exists("Users/after.sav"));
    EXPECT_FALSE(CampaignAutosave());
    EXPECT_FALSE(KOB::FS::Exists(SaveSet::kCampaignAutosave));
    EXPECT_FALSE(SaveChallengeAutosave(fx));
    EXPECT_FALSE(HasChallengeAutosave());
    EXPECT_FALSE(Data().autosave);
    EndGame();
    ClearChallenge();
    CloseCampaignFolder();
    // The next game is no longer over.
    k.start();
    EXPECT_FALSE(IsGameEnded());
    EXPECT_NO_THROW(Save("Users/after.sav"));
    EndGame();
    ClearChallenge();
    CloseCampaignFolder();
    KOB::FS::Delete("Users/after.sav");
  }
}

// A game whose world the load would refuse (its folder no longer listed, or named other than
// "missions/NAME/") is written by no kind of save: the save says why and writes nothing.
TEST_F(SaveLoad, AGameOfAWorldTheLoadRefusesIsWrittenByNoSave) {
  KOB::RCPtr<ChallengeMode::ChallengeZV> fx = new ChallengeMode::ChallengeZV;
  fx->world = KOB::Atom("Free");
  fx->realm = KOB::Atom("Plain");
  fx->goal = KOB::Atom("Goal");
  const struct {
    const char* what;
    std::function<void()> unlist, relist;
  } cases[] = {
      {"the world's realm list gone while it runs",
       [&] { KOB::FS::Rename("missions/Free/realms.xml", "missions/Free/realms.old"); },
       [&] { KOB::FS::Rename("missions/Free/realms.old", "missions/Free/realms.xml"); }},
      {"a world named with a leading ./", [] { Data().world = "./missions/Free/"; }, [] {}},
      {"a world named with a doubled separator", [] { Data().world = "missions//Free/"; }, [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartChallenge(fx);
    OnGameStarted();
    const std::string world = Data().world;
    c.unlist();
    std::string reason = "<no SaveException>";
    try {
      Save("Users/refused.sav");
    } catch (const SaveException& e) {
      reason = e.GetReason();
    }
    EXPECT_EQ(reason, "the save file is not made: its world \"" + Data().world +
                          "\" is not a listed world");
    EXPECT_FALSE(SaveGame::IsSlotOpen());
    EXPECT_FALSE(KOB::FS::Exists("Users/refused.sav"));
    EXPECT_FALSE(CampaignAutosave());
    EXPECT_FALSE(KOB::FS::Exists(SaveSet::kCampaignAutosave));
    EXPECT_FALSE(SaveChallengeAutosave(fx));
    EXPECT_FALSE(HasChallengeAutosave());
    Data().world = world;
    c.relist();
    EXPECT_NO_THROW(Save("Users/refused.sav"));
    EXPECT_EQ(CheckSaveFile("Users/refused.sav"), SaveCheck::kLoadable);
    KOB::FS::Delete("Users/refused.sav");
    EndGame();
    ClearChallenge();
  }
}

TEST_F(SaveLoad, UntrustedSavesAreRefusedBeforeTheWorldLoads) {
  const char* faults[] = {"sg-version-7", "sg-version-9", "other-game-id", "unknown-type",
                          "no-mission", "empty-world", "world-with-parent-step", "world-absolute",
                          "world-mount-prefix", "world-outside-missions", "world-not-listed",
                          "world-without-slash", "missing-info-text", "no-description",
                          "truncated-pool", "not-a-pool"};
  for (const char* fault : faults) {
    std::ifstream in(std::string(ZUN_TEST_DATA "/saves/") + fault + ".sav", std::ios::binary);
    ASSERT_TRUE(in) << fault;
    mem->Put(std::string("Users/") + fault + ".sav",
             std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    EXPECT_THROW(Load((std::string("Users/") + fault + ".sav").c_str()), LoadException) << fault;
    EXPECT_EQ(GetState(), kInitialised) << fault;
    EXPECT_FALSE(MountOpen()) << fault;
    EXPECT_FALSE(SaveGame::IsSlotOpen()) << fault;
    EXPECT_FALSE(Data().loading) << fault;
  }
  EXPECT_THROW(Load("Users/missing.sav"), LoadException);
  Data().state = kWorldLoaded;
  EXPECT_THROW(Load("Users/missing.sav"), UnexpectedException);
  Data().state = kInitialised;
}

// Each member of a free-build save that cannot be read or decoded: the load fails after its world
// has loaded, naming that member, and the state goes back to 1 so that another world can load;
// only the bonus states are gone without, the load going on with a line in the log. A save cut
// short does not open at all: it is refused as a whole, naming no member.
TEST_F(SaveLoad, EachMemberThatCannotBeReadRefusesTheLoadButTheBonusStates) {
  struct Case {
    const char* member;
    const char* bytes;  // null: the member is removed
    bool loads;
  };
  const Case cases[] = {
      {"savegame.rlm", "not a session", false},
      {"savegame.rlm", nullptr, false},
      {"missions.state", "\x05", false},
      {"missions.state", nullptr, false},
      {"fbtitle.txt", nullptr, false},
      {"fbmessage.txt", nullptr, false},
      {"message.pst", "not a record", false},
      {"savegame.ini", nullptr, false},
      {"info/realm.txt", nullptr, false},
      {"info/comment.txt", nullptr, false},
      {"bonuses.state", "\x05", true},
      {"bonuses.state", nullptr, true},
      {"info/thumbnail.bmp", "not a picture", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + (c.bytes ? " damaged" : " missing"));
    StartFree("Plain");
    Save("Users/broken.sav");
    EndGame();
    ASSERT_TRUE(SaveGame::OpenSlot("Users/broken.sav", false, true));
    const std::string path = std::string(SaveSet::kMount) + "/" + c.member;
    if (c.bytes)
      EXPECT_TRUE(KOB::FS::WriteTextFile(path.c_str(), c.bytes));
    else
      KOB::FS::Delete(path.c_str());
    ASSERT_TRUE(SaveGame::CloseSlot());
    g_Log.clear();
    std::string record = "<no LoadException>";
    try {
      Load("Users/broken.sav");
    } catch (const LoadException& e) {
      record = e.GetRecord();
    }
    if (c.loads) {
      EXPECT_EQ(record, "<no LoadException>");
      EXPECT_EQ(GetState(), kGameRunning);
      EXPECT_EQ(Realm(), "Plain");
      if (std::string(c.member) == SaveSet::kBonuses) {
        EXPECT_TRUE(Logged("The save's bonuses.state cannot be read")) << Log();
      }
      EndGame();
      continue;
    }
    EXPECT_EQ(record, c.member);
    EXPECT_EQ(GetState(), kInitialised);
    EXPECT_EQ(session->GetRealm(), nullptr);
    EXPECT_FALSE(MountOpen());
    // Another world loads at once.
    StartFree("Hill");
    EXPECT_EQ(Realm(), "Hill");
    EndGame();
  }
  // Cut short: the archive's own table of members is gone with its end.
  StartFree("Plain");
  Save("Users/broken.sav");
  EndGame();
  const std::string whole = Slot("Users/broken.sav");
  for (const std::size_t kept : {whole.size() - 10, whole.size() / 2, std::size_t(100)}) {
    SCOPED_TRACE(kept);
    mem->Put("Users/cut.sav", whole.substr(0, kept));
    std::string record = "<no LoadException>";
    try {
      Load("Users/cut.sav");
    } catch (const LoadException& e) {
      record = e.GetRecord();
    }
    EXPECT_EQ(record, "");
    EXPECT_EQ(GetState(), kInitialised);
  }
}

// Whatever step of a save fails, the old slot stays as it was, nothing is left beside it, the
// mount is closed, and the game goes on.
TEST_F(SaveLoad, AFailureAtEachSaveStepLeavesTheOldSlotWhole) {
  StartFree("Plain");
  Save("Users/save0000.sav");
  const std::string before = Slot("Users/save0000.sav");
  ASSERT_FALSE(before.empty());
  const std::string mount = std::string(SaveSet::kMount) + "/";
  const std::string steps[] = {
      "Users/save0000.sav.new",  mount + "bonuses.state",        mount + "missions.state",
      mount + "savegame.rlm",    mount + "savegame.ini",         mount + "info",
      mount + "info/realm.txt",  mount + "info/comment.txt",     mount + "fbtitle.txt",
      mount + "fbmessage.txt",   "Users/save0000.sav",
  };
  for (const std::string& step : steps) {
    fault->armed = step;
    std::string reason = "<no SaveException>";
    try {
      Save("Users/save0000.sav");
    } catch (const SaveException& e) {
      reason = e.GetReason();
    }
    fault->armed.clear();
    // The slot file's own steps give the file system's cause.
    if (step.rfind("Users/", 0) == 0) {
      EXPECT_EQ(reason, "the save file cannot be made: disk full");
    } else {
      EXPECT_NE(reason.find(" cannot be written"), std::string::npos) << step << ": " << reason;
    }
    EXPECT_EQ(Slot("Users/save0000.sav"), before) << step;
    EXPECT_FALSE(KOB::FS::Exists("Users/save0000.sav.new")) << step;
    EXPECT_FALSE(KOB::FS::Exists("Users/save0000.sav.old")) << step;
    EXPECT_FALSE(SaveGame::IsSlotOpen()) << step;
    EXPECT_FALSE(MountOpen()) << step;
    EXPECT_EQ(GetState(), kGameRunning) << step;
  }
  // The campaign folder's copy fails the same way.
  EndGame();
  StartCampaignWorld();
  Save("Users/camp.sav");
  const std::string campaign = Slot("Users/camp.sav");
  fault->armed = mount + "savegame.dqk";
  EXPECT_THROW(Save("Users/camp.sav"), SaveException);
  fault->armed.clear();
  EXPECT_EQ(Slot("Users/camp.sav"), campaign);
  EXPECT_FALSE(MountOpen());
  // The running realm the folder carries, which cannot be written, is named as the reason.
  fault->armed = CampaignFolder::kCurrent;
  std::string reason = "<no SaveException>";
  try {
    Save("Users/camp.sav");
  } catch (const SaveException& e) {
    reason = e.GetReason();
  }
  fault->armed.clear();
  EXPECT_EQ(
      reason.rfind(
          std::string("the campaign realm ") + CampaignFolder::kCurrent + " cannot be written", 0),
      0u)
      << reason;
  EXPECT_EQ(Slot("Users/camp.sav"), campaign);
  EXPECT_FALSE(MountOpen());
  EndGame();
}

// A slot that is only read is opened read-only: it lists and loads where nothing may be written,
// and reading it changes none of its bytes.
TEST_F(SaveLoad, ASlotOnlyReadIsOpenedReadOnly) {
  StartFree("Plain");
  Save("Users/ro.sav");
  EndGame();
  const std::string before = Slot("Users/ro.sav");
  fault->armed = "Users/ro.sav";
  SaveInfo info;
  DOKA::CBitmap* thumbnail = nullptr;
  EXPECT_TRUE(ReadSaveThumbnail("Users/ro.sav", info, thumbnail));
  delete thumbnail;
  EXPECT_EQ(info.mission, KOB::Atom("Plain"));
  Load("Users/ro.sav");
  EXPECT_EQ(GetState(), kGameRunning);
  EXPECT_EQ(Realm(), "Plain");
  fault->armed.clear();
  EXPECT_EQ(Slot("Users/ro.sav"), before);
  EndGame();
}

TEST_F(SaveLoad, AChallengeSaveLoadsWithItsRecordAndRunState) {
  ChallengeMode::SetPropertyDescription(KOB::Atom("Goal"), "", 700, "");
  ChallengeMode::SetPropertyDescription(KOB::Atom("R1"), "", 300, "");
  KOB::RCPtr<ChallengeMode::ChallengeZV> fx = new ChallengeMode::ChallengeZV;
  fx->world = KOB::Atom("Free");
  fx->realm = KOB::Atom("Plain");
  fx->goal = KOB::Atom("Goal");
  fx->chosenRestrictions = {KOB::Atom("R1")};
  StartChallenge(fx);
  OnGameStarted();
  // The description carries the score the challenge has now (its goal and restriction points)
  // while its record is not scored, and the record's total once it is.
  Save("Users/ch.sav");
  EXPECT_NE(Member("Users/ch.sav", "savegame.ini").find("challenge_score=1000\r\n"), std::string::npos)
      << Member("Users/ch.sav", "savegame.ini");
  EXPECT_EQ(fx->score.total, 0);
  fx->score.total = 4321;
  Save("Users/ch.sav");
  EndGame();
  ClearChallenge();
  ChallengeMode::ClearPropertyDescriptions();
  const std::string ini = Member("Users/ch.sav", "savegame.ini");
  EXPECT_NE(ini.find("challenge_score=4321\r\n"), std::string::npos) << ini;
  Load("Users/ch.sav");
  ASSERT_NE(GetCurrentChallenge().Get(), nullptr);
  EXPECT_NE(GetCurrentChallenge().Get(), fx.Get());
  EXPECT_EQ(GetCurrentChallenge()->goal, KOB::Atom("Goal"));
  ASSERT_EQ(GetCurrentChallenge()->chosenRestrictions.size(), 1u);
  EXPECT_EQ(GetCurrentChallenge()->realm, KOB::Atom("Plain"));
  EXPECT_EQ(Data().challengeRunState, kChallengeRunning);
  EndGame();
  ClearChallenge();
  // A record that does not decode refuses the save, naming it: without it the challenge would
  // never end or score.
  ASSERT_TRUE(SaveGame::OpenSlot("Users/ch.sav", false, true));
  EXPECT_TRUE(KOB::FS::WriteTextFile((std::string(SaveSet::kMount) + "/challenge.state").c_str(), "x"));
  ASSERT_TRUE(SaveGame::CloseSlot());
  EXPECT_EQ(CheckSaveFile("Users/ch.sav"), SaveCheck::kDamaged);
  std::string record = "<no LoadException>";
  try {
    Load("Users/ch.sav");
  } catch (const LoadException& e) {
    record = e.GetRecord();
  }
  EXPECT_EQ(record, "challenge.state");
  EXPECT_EQ(GetState(), kInitialised);
  EXPECT_EQ(GetCurrentChallenge().Get(), nullptr);
}

// The description holds the game time the save was made at.
TEST_F(SaveLoad, TheDescriptionHoldsTheGameTime) {
  StartFree("Plain");
  session->GetClock().gameTime = 123456;
  Save("Users/timed.sav");
  EndGame();
  const std::string ini = Member("Users/timed.sav", "savegame.ini");
  EXPECT_NE(ini.find("gtime=123456\r\n"), std::string::npos) << ini;
}

TEST_F(SaveLoad, ACampaignSaveContinuesItsMissionFromTheCarriedFolder) {
  StartCampaignWorld();
  EXPECT_EQ(Mission(), "A");
  Save("Users/camp.sav");
  EndGame();
  CloseCampaignFolder();
  KOB::FS::Delete(CampaignFolder::kFile);
  Load("Users/camp.sav");
  EXPECT_EQ(GetState(), kGameRunning);
  EXPECT_EQ(Mission(), "A");
  EXPECT_EQ(Realm(), "R1");
  EXPECT_TRUE(KOB::FS::Exists(CampaignFolder::kFile));
  EndGame();
}


// The slot after the greatest "*.sav" name, and the lowest free slot whenever that one exists or
// lies past the last number.
TEST_F(SaveLoad, NewSlotNamesFollowTheGreatestSaveAndNeverReuseOne) {
  struct Case {
    std::vector<const char*> files;
    const char* next;
  };
  const Case cases[] = {
      {{}, "save0000.sav"},
      {{"save0000.sav", "save0009.sav"}, "save0010.sav"},
      {{"save0000.sav", "save0003.sav"}, "save0004.sav"},  // gaps below stay gaps
      {{"save0001.sav", "save0002.sav"}, "save0003.sav"},
      {{"campaign.sav"}, "save0001.sav"},                    // "aign" reads as 0
      {{"campaign.sav", "save0004.sav"}, "save0005.sav"},
      // The tutorial's autosave sorts before the slots and reads as 0, as "campaign.sav" does.
      {{"autosave-tutorial.sav"}, "save0001.sav"},
      {{"autosave-tutorial.sav", "campaign.sav", "save0004.sav"}, "save0005.sav"},
      // Autosaves kept aside for their wins sort before the slots and read as 0 too.
      {{"campaign-kept-1.sav", "campaign.sav"}, "save0001.sav"},
      {{"autosave-tutorial-kept-2.sav", "campaign-kept-12.sav", "save0004.sav"}, "save0005.sav"},
      {{"challenge.asv", "save0002.sav.new", "notes.txt"}, "save0000.sav"},
      {{"save0000.sav", "save0001.sav", "zz.sav"}, "save0002.sav"},  // foreign name after them
      {{"save0001.sav", "x.sav"}, "save0000.sav"},
      {{"save0001.sav", "savexyz.sav"}, "save0000.sav"},
      {{"save0003.sav", "savf0001.sav"}, "save0002.sav"},   // computed name is free: taken
      {{"save0000.sav", "save0002.sav", "savf0001.sav"}, "save0001.sav"},
      {{"save0000.sav", "save0001.sav", "savf0001.sav"}, "save0002.sav"},
      {{"save9999.sav"}, "save0000.sav"},                    // past the last number
      {{"save0000.sav", "save0001.sav", "save9999.sav"}, "save0002.sav"},
      {{"save0000.sav", "save10000.sav"}, "save1001.sav"},  // its characters 4 to 7 read
  };
  int folder = 0;
  for (const Case& c : cases) {
    std::string listed;
    for (const char* f : c.files) listed += std::string(f) + " ";
    const std::string dir = "Users/Slots" + std::to_string(folder++) + "/";
    mem->CreateFolder(dir.substr(0, dir.size() - 1).c_str());
    for (const char* f : c.files) mem->Put(dir + f, "x");
    EXPECT_EQ(NewSaveSlotName(dir), dir + c.next) << listed;
  }
}

TEST_F(SaveLoad, TheLastFreeSlotIsFoundAndAFullFolderIsRefused) {
  mem->CreateFolder("Users/Full");
  for (int n = 0; n <= 9999; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "Users/Full/save%04d.sav", n);
    if (n != 7321) mem->Put(name, "");
  }
  EXPECT_EQ(NewSaveSlotName("Users/Full/"), "Users/Full/save7321.sav");
  mem->Put("Users/Full/save7321.sav", "");
  EXPECT_THROW(NewSaveSlotName("Users/Full/"), SaveException);
  EXPECT_THROW(NewSaveSlotName("Users/Missing/"), KOB::FS::Exception);
}

// A quick save only raises the request; the slot exists once the request has run, so two quick
// saves before it name the same slot.
TEST_F(SaveLoad, QuickSavesRequestTheNextSlotOfThePlayer) {
  StartFree("Plain");
  GameRun::ResetRequests();
  QuickSave();
  EXPECT_TRUE(GameRun::GetRequests().save);
  EXPECT_TRUE(GameRun::GetRequests().saveNotice);
  EXPECT_EQ(GameRun::GetRequests().savePath, "AppData/CurrentUser/save0000.sav");
  QuickSave();
  EXPECT_EQ(GameRun::GetRequests().savePath, "AppData/CurrentUser/save0000.sav");
  Save(GameRun::GetRequests().savePath.c_str());
  GameRun::ResetRequests();
  QuickSave();
  EXPECT_EQ(GameRun::GetRequests().savePath, "AppData/CurrentUser/save0001.sav");
  EndGame();
  GameRun::ResetRequests();
}

TEST_F(SaveLoad, TheCampaignAutosaveIsWrittenAtTheMissionStartAndLoadsBack) {
  StartCampaignWorld();
  EXPECT_FALSE(Data().autosave);
  const std::string ini = Member(SaveSet::kCampaignAutosave, "savegame.ini");
  EXPECT_NE(ini.find("type=campaign\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("mission=A\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("autosave=1\r\n"), std::string::npos) << ini;
  EXPECT_NE(Member(SaveSet::kCampaignAutosave, "savegame.dqk"), "<missing>");
  // An ordinary save of the same game is no autosave.
  Save("Users/camp.sav");
  EXPECT_NE(Member("Users/camp.sav", "savegame.ini").find("autosave=0\r\n"), std::string::npos);
  EndGame();
  CloseCampaignFolder();
  const std::string autosave = Slot(SaveSet::kCampaignAutosave);
  Load(SaveSet::kCampaignAutosave);
  EXPECT_EQ(GetState(), kGameRunning);
  EXPECT_EQ(Mission(), "A");
  EXPECT_EQ(Realm(), "R1");
  // Loading starts the mission without writing a new autosave, and the autosave brings its
  // intro back where an ordinary save does not.
  EXPECT_EQ(Slot(SaveSet::kCampaignAutosave), autosave);
  EXPECT_TRUE(Logged("Mission intro after loading: A")) << Log();
  // The intro pauses the game until its briefing closes, as at a fresh start.
  EXPECT_TRUE(GetSession()->IsPaused());
  MissionIntro::EndIntro();
  EXPECT_FALSE(GetSession()->IsPaused());
  EndGame();
  CloseCampaignFolder();
  g_Log.clear();
  Load("Users/camp.sav");
  EXPECT_EQ(Mission(), "A");
  EXPECT_FALSE(Logged("Mission intro after loading")) << Log();
  EXPECT_FALSE(GetSession()->IsPaused());
  EndGame();
}

// A won mission of a world with a campaign map is kept in the campaign autosave when its game is
// left, and that autosave goes on from the campaign map, not from the won mission's intro; a
// mission not won, or won in a world without a map, is not kept.
TEST_F(SaveLoad, AWonMissionIsKeptInTheCampaignAutosaveWhichGoesOnFromTheMap) {
  StartCampaignWorld();
  MissionIntro::EndIntro();
  Campaign::SetCurrentResult(0);
  EXPECT_FALSE(KeepWonMission()) << "no map";
  EndGame();
  mem->Put("missions/Camp/maps.xml",
           "<maps><map id='Land' title='Land'><realm id='R1' pos='10,10'/><realm id='R2' pos='50,50'/></map></maps>");
  StartCampaignWorld();
  MissionIntro::EndIntro();
  const std::string started = Slot(SaveSet::kCampaignAutosave);
  EXPECT_FALSE(KeepWonMission()) << "not won";
  EXPECT_EQ(Slot(SaveSet::kCampaignAutosave), started);
  Campaign::SetCurrentResult(0);
  ASSERT_TRUE(KeepWonMission());
  EXPECT_FALSE(Data().autosave);
  EXPECT_NE(Slot(SaveSet::kCampaignAutosave), started);
  const std::string ini = Member(SaveSet::kCampaignAutosave, "savegame.ini");
  EXPECT_NE(ini.find("mission=A\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("autosave=1\r\n"), std::string::npos) << ini;
  EndGame();
  CloseCampaignFolder();
  g_Log.clear();
  Load(SaveSet::kCampaignAutosave);
  EXPECT_EQ(GetState(), kGameRunning);
  EXPECT_EQ(Mission(), "A");
  ASSERT_NE(Data().currentMission, nullptr);
  EXPECT_EQ(Data().currentMission->state, Campaign::Mission::mComplete);
  EXPECT_FALSE(Logged("Mission intro after loading")) << Log();
  EXPECT_TRUE(Logged("Won mission A: the campaign map after loading")) << Log();
  EXPECT_FALSE(GetSession()->IsPaused());
  // Not kept again while nothing runs.
  EndGame();
  EXPECT_FALSE(KeepWonMission());
}

// "missions.state" read for a won mission on its own: hand-made entries, the environment after
// them left unread.
TEST(CampaignStates, AWonMissionIsFoundAmongTheEntriesOnly) {
  struct Entry {
    const char* id;
    KOB::s32 state;
  };
  const auto bytes = [](std::vector<Entry> entries, std::string tail = "", KOB::s32 count = -1) {
    std::string out;
    const auto u32 = [&](KOB::u32 v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    u32(count < 0 ? KOB::u32(entries.size()) : KOB::u32(count));
    for (const Entry& e : entries) {
      u32(KOB::u32(std::string(e.id).size()));
      out += e.id;
      u32(KOB::u32(e.state));
      u32(0);       // availability
      out += '\1';  // was available
    }
    return out + tail;
  };
  const std::string twoWon = bytes({{"Choose", 2}, {"Crossroads", 1}});
  struct Case {
    const char* what;
    std::string data;
    bool won;
  };
  const Case cases[] = {
      {"nothing", "", false},
      {"no missions", bytes({}), false},
      {"none played", bytes({{"Choose", 2}, {"Crossroads", 2}, {"Springs", 2}}), false},
      {"one failed", bytes({{"Founding", 0}, {"Harvest", 2}}), false},
      {"the second won", twoWon, true},
      {"won, the environment after it", bytes({{"Founding", 1}}, std::string(40, '\x7f')), true},
      {"cut in the won entry's state", twoWon.substr(0, twoWon.size() - 7), false},
      {"an id longer than the file", bytes({{"Founding", 1}}).replace(4, 4, std::string("\xff\xff\0\0", 4)), false},
      {"a count past the entries", bytes({{"Founding", 2}}, "", 1000), false},
      {"only won after the count's entries", bytes({{"Founding", 2}, {"Harvest", 1}}, "", 1), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SaveGame::CampaignStatesHoldWinBytes(reinterpret_cast<const KOB::u8*>(c.data.data()),
                                                   KOB::u32(c.data.size())),
              c.won)
        << c.what;
  // Every won id, in order, up to an entry that cannot be read.
  const auto won = [](const std::string& data) {
    return SaveGame::CampaignStatesWonBytes(reinterpret_cast<const KOB::u8*>(data.data()),
                                            KOB::u32(data.size()));
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(won(bytes({{"A", 1}, {"B", 2}, {"Crossroads", 1}, {"D", 0}})), (Ids{"A", "Crossroads"}));
  EXPECT_EQ(won(bytes({{"A", 1}, {"B", 1}}, "", 3)), (Ids{"A", "B"})) << "the count past them";
  EXPECT_EQ(won(twoWon.substr(0, twoWon.size() - 7)), Ids{});
  EXPECT_EQ(won(""), Ids{});
}

// Writing a campaign autosave over one whose won missions the game being started has not won
// keeps the old one aside under the next free "-kept-N" name, saying where, unless the player
// agreed to replace it; an autosave the running campaign went on from loses nothing. When it
// cannot be kept aside, it stays and the new one is not written.
TEST_F(SaveLoad, AnAutosaveWithWinsTheNewGameLacksIsKeptAside) {
  const char* autosave = SaveSet::kCampaignAutosave;
  StartCampaignWorld();
  Save("AppData/CurrentUser/save0000.sav");
  Complete("A");
  ASSERT_TRUE(CampaignAutosave());
  EndGame();
  const std::string won = Slot(autosave);
  struct Case {
    const char* what;
    std::function<void()> start;  // the game started over the won autosave
    const char* kept;             // the name it is kept under; null when not kept
  };
  const Case cases[] = {
      {"a start that asks nothing (command line, ChangeWorld, the next campaign)",
       [&] { StartCampaignWorld(); }, "AppData/CurrentUser/campaign-kept-1.sav"},
      {"a second one", [&] { StartCampaignWorld(); }, "AppData/CurrentUser/campaign-kept-2.sav"},
      {"Yes to the question",
       [&] {
         GameRun::RequestChangeWorldReplacingWins("Missions/camp");
         StartCampaignWorld();
       },
       nullptr},
      {"Yes for another world",
       [&] {
         GameRun::RequestChangeWorldReplacingWins("missions/Free/");
         StartCampaignWorld();
       },
       "AppData/CurrentUser/campaign-kept-3.sav"},
      {"the autosave continued, then the next mission",
       [&] {
         Load(autosave);
         ASSERT_TRUE(CampaignAutosave());
       },
       nullptr},
      {"an older save loaded, then the next mission",
       [&] {
         Load("AppData/CurrentUser/save0000.sav");
         ASSERT_TRUE(CampaignAutosave());
       },
       "AppData/CurrentUser/campaign-kept-4.sav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mem->Put(autosave, won);
    g_Log.clear();
    c.start();
    GameRun::ResetRequests();
    if (c.kept) {
      EXPECT_EQ(Slot(c.kept), won);
      EXPECT_TRUE(Logged(std::string("The autosave ") + autosave + " holds won missions (A)")) << Log();
      EXPECT_TRUE(Logged(std::string("it is kept as ") + c.kept +
                         ", which the main menu's campaign load list shows"))
          << Log();
      EXPECT_FALSE(StartReplacesWonMissions("missions/Camp/")) << "the new autosave holds none";
    } else {
      EXPECT_FALSE(Logged("kept as")) << Log();
    }
    EXPECT_NE(Slot(autosave), won) << "the new autosave is written";
    EndGame();
  }
  EXPECT_FALSE(KOB::FS::Exists("AppData/CurrentUser/campaign-kept-5.sav"));

  // The rename refused: the won autosave stays, and the mission starts without an autosave.
  mem->Put(autosave, won);
  g_Log.clear();
  fault->armed = "AppData/CurrentUser/campaign-kept-5.sav";
  StartCampaignWorld();
  fault->armed.clear();
  EXPECT_EQ(GetState(), kGameRunning);
  EXPECT_EQ(Slot(autosave), won);
  EXPECT_TRUE(Logged("holds won missions and cannot be kept aside")) << Log();
  EndGame();

  // The tutorial's own autosave is kept aside under its own name.
  EXPECT_EQ(KeptAutosaveName(SaveSet::kTutorialAutosave),
            "AppData/CurrentUser/autosave-tutorial-kept-1.sav");
}

// The tutorial writes an autosave of its own, so that starting it leaves the campaign autosave
// and its wins in place; a start from the main menu would replace an autosave only when that
// autosave records a won mission and the world is a campaign world.
TEST_F(SaveLoad, TheTutorialsAutosaveLeavesTheCampaignAutosaveAndItsWins) {
  mem->Put("missions/Tutorial/realms.xml", kCampRealms);
  mem->Put("missions/Tutorial/missions.xml", kCampMissions);
  mem->Put("missions/Tutorial/note.vqs", "void main(object this) { }");
  PutRealm("missions/Tutorial/R1/");
  PutRealm("missions/Tutorial/R2/");
  EXPECT_EQ(std::string(CampaignAutosavePath("Missions/Tutorial/")), SaveSet::kTutorialAutosave);
  EXPECT_EQ(std::string(CampaignAutosavePath("missions/tutorial/")), SaveSet::kTutorialAutosave);
  EXPECT_EQ(std::string(CampaignAutosavePath("Missions/Collection/")), SaveSet::kCampaignAutosave);
  EXPECT_FALSE(StartReplacesWonMissions("missions/Camp/")) << "no autosave yet";
  StartCampaignWorld();
  EXPECT_FALSE(StartReplacesWonMissions("missions/Camp/")) << "nothing won yet";
  Complete("A");
  ASSERT_TRUE(CampaignAutosave());
  EndGame();
  const std::string won = Slot(SaveSet::kCampaignAutosave);
  EXPECT_TRUE(StartReplacesWonMissions("missions/Camp/"));
  EXPECT_TRUE(StartReplacesWonMissions("missions/Camp"));
  EXPECT_FALSE(StartReplacesWonMissions("missions/Free/")) << "free play writes no autosave";
  EXPECT_FALSE(StartReplacesWonMissions("missions/Tutorial/")) << "the tutorial's own has no win";

  LoadWorldData("missions/Tutorial/");
  StartWorld();
  OnGameStarted();
  EXPECT_EQ(Slot(SaveSet::kCampaignAutosave), won);
  const std::string ini = Member(SaveSet::kTutorialAutosave, "savegame.ini");
  EXPECT_NE(ini.find("world=missions/Tutorial/\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("autosave=1\r\n"), std::string::npos) << ini;
  EndGame();
  EXPECT_TRUE(StartReplacesWonMissions("missions/Camp/"));
  EXPECT_FALSE(StartReplacesWonMissions("missions/Tutorial/"));
  // An autosave that cannot be read holds nothing to lose.
  mem->Put(SaveSet::kCampaignAutosave, "not a slot");
  EXPECT_FALSE(StartReplacesWonMissions("missions/Camp/"));

  // A tutorial won and started again without a question: its autosave is kept aside, and the
  // line names the list that shows it, the game menu's while the tutorial is played.
  LoadWorldData("missions/Tutorial/");
  StartWorld();
  OnGameStarted();
  Complete("A");
  ASSERT_TRUE(CampaignAutosave());
  EndGame();
  g_Log.clear();
  LoadWorldData("missions/Tutorial/");
  StartWorld();
  OnGameStarted();
  const char* kept = "AppData/CurrentUser/autosave-tutorial-kept-1.sav";
  EXPECT_TRUE(Logged(std::string("it is kept as ") + kept +
                     ", which the game menu's load list shows while the tutorial is played"))
      << Log();
  const auto listed = [](const char* kind, const char* path) {
    std::vector<SaveEntry> entries;
    DOKA::BuildSaveList(entries, "AppData/CurrentUser/", KOB::Atom(kind), false);
    for (const SaveEntry& e : entries)
      if (e.path == path) return true;
    return false;
  };
  EXPECT_TRUE(listed(kTypeCampaign, kept)) << "the game menu's list in the tutorial";
  EndGame();
  StartCampaignWorld();
  EXPECT_FALSE(listed(kTypeCampaign, kept)) << "a campaign's list";
  EndGame();
}

// A campaign autosave that fails at any step leaves the old one, and the mission starts all the
// same.
TEST_F(SaveLoad, AFailedCampaignAutosaveKeepsTheOldOne) {
  const std::string mount = std::string(SaveSet::kMount) + "/";
  const std::string steps[] = {
      std::string(SaveSet::kCampaignAutosave) + ".new", mount + "missions.state",
      mount + "savegame.dqk", mount + "savegame.ini", SaveSet::kCampaignAutosave,
  };
  for (const std::string& step : steps) {
    mem->Put(SaveSet::kCampaignAutosave, "old autosave");
    fault->armed = step;
    StartCampaignWorld();
    fault->armed.clear();
    EXPECT_EQ(GetState(), kGameRunning) << step;
    EXPECT_EQ(Mission(), "A") << step;
    EXPECT_FALSE(Data().autosave) << step;
    EXPECT_EQ(Slot(SaveSet::kCampaignAutosave), "old autosave") << step;
    EXPECT_FALSE(KOB::FS::Exists((std::string(SaveSet::kCampaignAutosave) + ".new").c_str())) << step;
    EXPECT_FALSE(MountOpen()) << step;
    EndGame();
  }
  // Unhindered, the mission start replaces it.
  StartCampaignWorld();
  EXPECT_NE(Slot(SaveSet::kCampaignAutosave), "old autosave");
  EndGame();
}

struct ChallengeAutosave : SaveLoad {
  void SetUp() override {
    SaveLoad::SetUp();
    fx = new ChallengeMode::ChallengeZV;
    fx->world = KOB::Atom("Free");
    fx->realm = KOB::Atom("Plain");
    fx->goal = KOB::Atom("Goal");
    fx->chosenRestrictions = {KOB::Atom("R1")};
    fx->chosenBonuses = {KOB::Atom("B1"), KOB::Atom("B2")};
    StartChallenge(fx);
    OnGameStarted();
  }
  void TearDown() override {
    EndGame();
    ClearChallenge();
    SaveLoad::TearDown();
  }
  KOB::RCPtr<ChallengeMode::ChallengeZV> fx;
};

TEST_F(ChallengeAutosave, HoldsTheDescriptionAndTheRecordWithoutItsRunState) {
  EXPECT_FALSE(HasChallengeAutosave());
  fx->score.total = 4321;
  ASSERT_TRUE(SaveChallengeAutosave(GetCurrentChallenge()));
  EXPECT_TRUE(HasChallengeAutosave());
  EXPECT_FALSE(Data().autosave);
  EXPECT_FALSE(MountOpen());
  const std::string ini = Member(SaveSet::kChallengeAutosave, "savegame.ini");
  EXPECT_NE(ini.find("type=challenge\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("autosave=1\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("challenge_score=4321\r\n"), std::string::npos) << ini;
  EXPECT_EQ(Member(SaveSet::kChallengeAutosave, "info/realm.txt"), "A plain");
  EXPECT_EQ(Member(SaveSet::kChallengeAutosave, "savegame.rlm"), "<missing>");
  // The record reads back as it was; it carries no run state after it.
  ASSERT_TRUE(SaveGame::OpenSlot(SaveSet::kChallengeAutosave, false));
  const std::string state = std::string(SaveSet::kMount) + "/challenge.state";
  ChallengeMode::ChallengeZV back;
  const bool read = SaveGame::ReadChallengeState(state.c_str(), back, nullptr);
  int runState = -1;
  ChallengeMode::ChallengeZV withRunState;
  const bool readWithRunState = SaveGame::ReadChallengeState(state.c_str(), withRunState, &runState);
  ASSERT_TRUE(SaveGame::CloseSlot());
  ASSERT_TRUE(read);
  EXPECT_FALSE(readWithRunState);
  EXPECT_EQ(back.goal, KOB::Atom("Goal"));
  EXPECT_EQ(back.realm, KOB::Atom("Plain"));
  EXPECT_EQ(back.world, KOB::Atom("Free"));
  ASSERT_EQ(back.chosenRestrictions.size(), 1u);
  ASSERT_EQ(back.chosenBonuses.size(), 2u);
  EXPECT_EQ(back.chosenBonuses[1], KOB::Atom("B2"));
  // The autosave is no quick-save slot.
  EXPECT_EQ(NewSaveSlotName("AppData/CurrentUser/"), "AppData/CurrentUser/save0000.sav");
  DeleteChallengeAutosave();
  EXPECT_FALSE(HasChallengeAutosave());
  DeleteChallengeAutosave();  // a missing file is no error
  EXPECT_FALSE(SaveChallengeAutosave(nullptr));
  EXPECT_FALSE(HasChallengeAutosave());
}

TEST_F(ChallengeAutosave, AFailureAtEachStepKeepsTheOldOne) {
  const std::string mount = std::string(SaveSet::kMount) + "/";
  const std::string temp = std::string(SaveSet::kChallengeAutosave) + ".new";
  const std::string steps[] = {temp, mount + "savegame.ini", mount + "info",
                               mount + "info/comment.txt", mount + "challenge.state",
                               SaveSet::kChallengeAutosave};
  for (const std::string& step : steps) {
    mem->Put(SaveSet::kChallengeAutosave, "old autosave");
    fault->armed = step;
    EXPECT_FALSE(SaveChallengeAutosave(GetCurrentChallenge())) << step;
    fault->armed.clear();
    EXPECT_EQ(Slot(SaveSet::kChallengeAutosave), "old autosave") << step;
    EXPECT_FALSE(KOB::FS::Exists(temp.c_str())) << step;
    EXPECT_FALSE(SaveGame::IsSlotOpen()) << step;
    EXPECT_FALSE(MountOpen()) << step;
    EXPECT_FALSE(Data().autosave) << step;
    EXPECT_EQ(GetState(), kGameRunning) << step;
  }
  EXPECT_TRUE(SaveChallengeAutosave(GetCurrentChallenge()));
  EXPECT_NE(Slot(SaveSet::kChallengeAutosave), "old autosave");
}

}  // namespace
}  // namespace ZUN
