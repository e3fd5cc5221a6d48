// The game state's shared data, its checks and the save description record.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "KOB/crVersion.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameState.h"

namespace ZUN {
namespace {

using namespace GameState;

// Resets the process-wide state before and after each test, so the result does not depend on which
// tests ran earlier. The version is loaded in SetUp because GoodInfo calls GetVersionText() from
// the test bodies.
class GameStateData : public ::testing::Test {
 protected:
  void SetUp() override {
    Data() = Shared{};
    KOB::RCPtr<KOB::IVersion> version;
    KOB::LoadVersion(version, nullptr, "1.51.376.18955");
    GameVersion = version;
  }
  void TearDown() override {
    Data() = Shared{};
    GameVersion = nullptr;
  }
};

// The baseline that the version check accepts. Each refused case spoils one field of it, so a
// failure points at that field alone.
SaveInfo GoodInfo() {
  SaveInfo info;
  info.game = KOB::Atom("ZUN");
  info.version = GetVersionText();
  info.sg_version = 8;
  info.type = KOB::Atom("normal");
  info.mission = KOB::Atom("Sample");
  info.world = "missions/Sample/";
  return info;
}

// The version text does not decide the outcome: "1.00" and an empty text both pass. The format
// number must match exactly, so 7 and 9 are refused around the accepted 8, and the game name is
// compared with its case.
TEST_F(GameStateData, TheVersionCheckRefusesEveryBadField) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(SaveInfo&);
    bool ok;
  };
  const Case cases[] = {
      {"as written", [](SaveInfo&) {}, true},
      {"older version text", [](SaveInfo& i) { i.version = "1.00"; }, true},
      {"empty version text", [](SaveInfo& i) { i.version.clear(); }, true},
      {"campaign", [](SaveInfo& i) { i.type = KOB::Atom("campaign"); }, true},
      {"challenge", [](SaveInfo& i) { i.type = KOB::Atom("challenge"); }, true},
      {"another game", [](SaveInfo& i) { i.game = KOB::Atom("ZUX"); }, false},
      {"game in another case", [](SaveInfo& i) { i.game = KOB::Atom("zun"); }, false},
      {"no game", [](SaveInfo& i) { i.game = KOB::Atom::Empty(); }, false},
      {"sg_version 7", [](SaveInfo& i) { i.sg_version = 7; }, false},
      {"sg_version 9", [](SaveInfo& i) { i.sg_version = 9; }, false},
      {"sg_version 0", [](SaveInfo& i) { i.sg_version = 0; }, false},
      {"unknown type", [](SaveInfo& i) { i.type = KOB::Atom("skirmish"); }, false},
      {"empty type", [](SaveInfo& i) { i.type = KOB::Atom::Empty(); }, false},
      {"empty mission", [](SaveInfo& i) { i.mission = KOB::Atom::Empty(); }, false},
      {"empty world", [](SaveInfo& i) { i.world.clear(); }, false},
  };
  for (const Case& c : cases) {
    // A new record for every row keeps one row's change from leaking into the next.
    SaveInfo info = GoodInfo();
    c.change(info);
    EXPECT_EQ(CheckSaveVersion(info), c.ok) << c.what;
  }
}

// Clear() must bring a used record back to what the default constructor gives. Every field checked
// below is first set to a non-default value, so a field that Clear() forgets shows up as a
// failure.
TEST_F(GameStateData, ANewAndAClearedRecordAreEmptyWithUnsetPoints) {
  SaveInfo fresh;
  SaveInfo used = GoodInfo();
  used.camera = {1, 2, 3};
  used.lookat = {4, 5, 6};
  used.challenge_score = 77;
  used.current_challenge = 4;
  used.gtime = 9;
  used.user = "u";
  used.realmText = used.missionText = used.descriptionText = used.commentText = "t";
  used.autosave = true;
  used.Clear();
  for (const SaveInfo* info : {&fresh, &used}) {
    EXPECT_EQ(info->game, KOB::Atom::Empty());
    EXPECT_EQ(info->type, KOB::Atom::Empty());
    EXPECT_EQ(info->mission, KOB::Atom::Empty());
    EXPECT_TRUE(info->version.empty() && info->world.empty() && info->user.empty());
    EXPECT_TRUE(info->realmText.empty() && info->missionText.empty() &&
                info->descriptionText.empty() && info->commentText.empty());
    EXPECT_EQ(info->sg_version, 0);
    EXPECT_EQ(info->challenge_score, 0);
    EXPECT_EQ(info->current_challenge, 0);
    EXPECT_EQ(info->gtime, 0);
    // An unset point is marked by 0x7FFFFFFF, the largest signed 32-bit value, in its third
    // coordinate; clearing to three zeros would fail here.
    EXPECT_EQ(info->camera, (Point{0, 0, 0x7FFFFFFF}));
    EXPECT_EQ(info->lookat, (Point{0, 0, 0x7FFFFFFF}));
    EXPECT_FALSE(info->camera.IsSet());
    EXPECT_FALSE(info->autosave);
  }
}

// SetUp has just assigned Shared{}, so these are the defaults of the structure itself. Some are
// not zero (2, 4 and -1), so filling the data with zeros is no substitute for that assignment.
TEST_F(GameStateData, SharedDataStartsAsAFreshProcess) {
  const Shared& d = Data();
  EXPECT_EQ(d.state, 0);
  EXPECT_EQ(d.session, nullptr);
  EXPECT_EQ(d.currentMission, nullptr);
  EXPECT_EQ(d.currentRealm, nullptr);
  EXPECT_TRUE(d.world.empty());
  EXPECT_EQ(d.challengeRunState, 2);
  EXPECT_EQ(d.challengeSlot, 4);
  EXPECT_EQ(d.voiceChannel, -1);
  EXPECT_FALSE(d.pendingEye.IsSet());
  EXPECT_FALSE(d.pendingLookAt.IsSet());
  EXPECT_EQ(GetCurrentChallenge().Get(), nullptr);
}

// Tries all 25 pairs of states 0 to 4: the 5 equal pairs must pass and the other 20 must throw.
TEST_F(GameStateData, ACheckInAnotherStateThrowsTheUnexpectedException) {
  for (int state = 0; state <= 4; ++state) {
    Data().state = state;
    for (int wanted = 0; wanted <= 4; ++wanted) {
      if (wanted == state) {
        EXPECT_NO_THROW(RequireState(wanted));
      } else {
        EXPECT_THROW(RequireState(wanted), UnexpectedException) << state << " " << wanted;
      }
    }
  }
  // The main loop catches the base class only: every member of the family must reach it.
  static_assert(std::is_base_of_v<KOB::Exception, Exception>);
  static_assert(std::is_base_of_v<Exception, UnexpectedException>);
  static_assert(std::is_base_of_v<Exception, InitException>);
  static_assert(std::is_base_of_v<Exception, LoadException>);
  static_assert(std::is_base_of_v<Exception, SaveException>);
  static_assert(std::is_base_of_v<Exception, DoneException>);
  try {
    // The loop left the state at 4, so this asks for 5; one more than the current state can never
    // match it. FAIL() is reached only if nothing is thrown.
    RequireState(Data().state + 1);
    FAIL();
  } catch (const Exception& e) {
    // Looks for a part of the file name only, since the path in front of it can differ between
    // builds. The line is only required to be positive, so edits to the source do not break the
    // test.
    EXPECT_NE(std::string(e.GetFile()).find("GameState"), std::string::npos);
    EXPECT_GT(e.GetLine(), 0);
  }
}

TEST_F(GameStateData, FreeBuildTextsComeThroughTheTranslation) {
  // Of the bracketed text only the middle part, "Free build", is expected to come out, without the
  // 7 or the brackets.
  Data().freeBuildTitle = "[[7][Free build][]]";
  Data().freeBuildMessage = "";
  // Both strings start filled so that the empty message proves an overwrite; had it started empty,
  // an untouched output would pass as well.
  std::string title = "x", message = "y";
  GetChallengeText(title, message);
  EXPECT_EQ(title, "Free build");
  EXPECT_EQ(message, "");
}

}  // namespace
}  // namespace ZUN
