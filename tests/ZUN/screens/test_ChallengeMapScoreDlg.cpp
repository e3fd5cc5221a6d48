// The challenge score dialog over the sample layout and challenge definitions: the count-up line
// by line (driven message by message, so no clock is involved), the property rows, the local high
// scores, the record that happens once per finished challenge, and the way back to the main menu
// from the close button and from a dialog that cannot show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "KOB/loc.h"
#include "ZUN/modes/HighScore.h"
#include "ZUN/screens/ChallengeMapScoreDlg.h"
#include "ZUN/shell/InGameUI.h"
#include "ChallengeScreens.h"

namespace {

using DOKA::CChallengeMapScoreDlgNew;
using Dlg = CChallengeMapScoreDlgNew;
using ZUN::ChallengeMode;

class ScoreDialog : public ZUNTest::ChallengeScreens {
 protected:
  KOB::RCPtr<ChallengeMode::ChallengeZV> Challenge(KOB::s32 realm = 0) {
    KOB::RCPtr<ChallengeMode::ChallengeZV> c = ChallengeMode::GenerateChallenge(realm, 77);
    EXPECT_TRUE(c);
    if (c) c->playerName = "Tester";
    return c;
  }
  // Counts the current line to its end, returning the values the line showed on the way.
  std::vector<std::string> CountLine(Dlg* d) {
    std::vector<std::string> shown;
    const KOB::s32 step = d->GetStep();
    Send(d, Dlg::kMsgNextStep);
    for (int guard = 0; d->GetStep() == step && guard < 1000; ++guard) {
      Send(d, Dlg::kMsgTick);
      shown.push_back(Text(d, Dlg::kLineValue + 16 * step));
    }
    return shown;
  }
  Dlg* Find() {
    for (DOKA::CWindow* c = ZUN::GetDesktop()->GetFirstChild(); c; c = c->GetNextSibling())
      if (auto* d = DOKA::QueryClass<Dlg>(c)) return d;
    return nullptr;
  }
  int LocalEntries(KOB::s32 realm) {
    ChallengeMode::LoadLocalHighScores(realm);
    int n = 0;
    while (ChallengeMode::GetLocalHighScore(n)) ++n;
    ChallengeMode::ClearLocalHighScores();
    return n;
  }
};

TEST_F(ScoreDialog, LinesCountToTheirValuesAndTheTotalToTheSum) {
  auto c = Challenge();
  ChallengeMode::ChallengeZV::Score& s = c->score;
  s.goalPoints = 1000;
  s.restrictionPoints = -30;
  s.bonusPoints = 0;
  s.coliseumPoints = 0;
  s.monuments = 2;
  s.monumentPoints = 2000000000;  // two lines this large overflow 32 bits together
  s.domusHouses = 3;
  s.domusPoints = 2000000000;
  s.minutesPlayed = 150;
  s.timeBonusPercent = 15;
  s.total = 123456;
  Dlg* d = Dlg::Open(ZUN::GetDesktop(), c);
  ASSERT_NE(d, nullptr);

  struct Line {
    const char* label;
    std::vector<std::string> firstShown;  // the first values the line shows
    const char* last;
    const char* total;  // the total at the end of the line
  };
  const Line lines[] = {
      {"Goal", {"0", "51", "102"}, "1000", "1000"},
      {"Penalties", {"0", "-2", "-4"}, "-30", "970"},
      {"Bonuses", {"0"}, "0", "970"},
      {"Coliseum (not built)", {"0"}, "0", "970"},
      {"2 Monuments x 0 pts", {"0", "100000001"}, "2000000000", "2000000970"},
      {"3 Domus Houses x 0 pts", {"0"}, "2000000000", "4000000970"},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.label);
    const KOB::s32 step = d->GetStep();
    const std::vector<std::string> shown = CountLine(d);
    EXPECT_EQ(Text(d, Dlg::kLineValue + 16 * step + 1), line.label);
    ASSERT_GE(shown.size(), line.firstShown.size());
    for (size_t i = 0; i < line.firstShown.size(); ++i) EXPECT_EQ(shown[i], line.firstShown[i]) << i;
    EXPECT_EQ(shown.back(), line.last);
    EXPECT_EQ(Text(d, Dlg::kTotal), line.total);
  }
  // The line of 1000 counted in steps of 51: 0, 51 ... 969, then 1000.
  while (d->GetStep() < 10) CountLine(d);
  EXPECT_EQ(Text(d, Dlg::kTotal), "4000000970");
  Send(d, Dlg::kMsgNextStep);
  EXPECT_EQ(Text(d, Dlg::kTimeValue + 1), "Time played:");
  EXPECT_EQ(Text(d, Dlg::kTimeValue), "2:30");
  Send(d, Dlg::kMsgNextStep);
  EXPECT_EQ(Text(d, Dlg::kTimeBonusValue), "+15%");
  Send(d, Dlg::kMsgNextStep);
  EXPECT_EQ(Text(d, Dlg::kTotal), "123456");
  // Later steps change nothing.
  Send(d, Dlg::kMsgNextStep);
  Send(d, Dlg::kMsgTick);
  EXPECT_EQ(Text(d, Dlg::kTotal), "123456");
}

TEST_F(ScoreDialog, TheLineOfAThousandCountsInStepsOfFiftyOne) {
  auto c = Challenge();
  c->score.goalPoints = 1000;
  Dlg* d = Dlg::Open(ZUN::GetDesktop(), c);
  ASSERT_NE(d, nullptr);
  std::vector<std::string> expected;
  for (int v = 0; v < 1000; v += 51) expected.push_back(std::to_string(v));
  expected.push_back("1000");
  EXPECT_EQ(CountLine(d), expected);
}

TEST_F(ScoreDialog, PropertyRowsShowWhatWasOfferedAndTaken) {
  auto c = Challenge();
  ASSERT_EQ(c->restrictions.size(), 2u);
  ASSERT_EQ(c->bonuses.size(), 2u);
  c->chosenRestrictions = {c->restrictions[1]};
  c->chosenBonuses = {c->bonuses[0]};
  c->bonuses.pop_back();  // a stored challenge whose bonus rows lack a second entry
  Dlg* d = Dlg::Open(ZUN::GetDesktop(), c);
  ASSERT_NE(d, nullptr);
  const struct {
    KOB::s32 text;
    bool shown;
    int row;
  } rows[] = {{8195, true, 3}, {8197, true, 2}, {8199, true, 2}, {8201, false, -1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(Visible(d, r.text + 1), r.shown);
    EXPECT_FALSE(Enabled(d, r.text + 1)) << "the check buttons only show the choice";
    if (r.row >= 0) {
      EXPECT_EQ(DOKA::QueryClass<DOKA::CUIButton>(d->FindChild(r.text + 1))->GetRow(), r.row);
    }
  }
  const ChallengeMode::ChallengeProperty* goal = ChallengeMode::GetPropertyDescription(c->goal);
  std::string descr;
  KOB::TranslateString(descr, goal->descr);
  EXPECT_EQ(Text(d, Dlg::kGoal), descr + " (+" + std::to_string(goal->score) + " pts)");
  const ChallengeMode::ChallengeProperty* bonus = ChallengeMode::GetPropertyDescription(c->bonuses[0]);
  KOB::TranslateString(descr, bonus->descr);
  EXPECT_EQ(Text(d, 8199), descr + " (-" + std::to_string(-bonus->score) + " pts)");
  EXPECT_EQ(Text(d, Dlg::kRealmName).empty(), false);
}

TEST_F(ScoreDialog, RecordsOncePerFinishedChallenge) {
  ZUN::UserProfile* player = ZUN::UserProfiles::Instance().GetCurrent();
  auto c = Challenge(1);
  c->score.total = 4321;
  const KOB::s32 seed = player->GetSeed(1);
  const KOB::s32 otherSeed = player->GetSeed(2);
  EXPECT_EQ(LocalEntries(1), 0);

  Dlg* d = Dlg::Open(ZUN::GetDesktop(), c);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(LocalEntries(1), 1);
  const KOB::s32 renewed = player->GetSeed(1);
  EXPECT_NE(renewed, seed);
  EXPECT_EQ(player->GetSeed(2), otherSeed);
  // The list on screen already holds the new result.
  EXPECT_EQ(Text(d, Dlg::kLocalValue), "4321");
  EXPECT_EQ(Text(d, Dlg::kLocalValue + 1), "Tester");
  EXPECT_FALSE(Visible(d, Dlg::kLocalValue + 16 + 3)) << "no second entry: its icon is hidden";

  // The same challenge shown again (a second script call, a second Show) records nothing more.
  EXPECT_EQ(d->Show(), nullptr);
  Dlg* again = Dlg::Open(ZUN::GetDesktop(), c);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(LocalEntries(1), 1);
  EXPECT_EQ(player->GetSeed(1), renewed);

  // The next finished challenge is recorded.
  auto next = Challenge(1);
  next->score.total = 9999;
  ASSERT_NE(Dlg::Open(ZUN::GetDesktop(), next), nullptr);
  EXPECT_EQ(LocalEntries(1), 2);
  EXPECT_NE(player->GetSeed(1), renewed);
}

// With online scores off (no submission host) nothing is sent and the dialog says nothing about
// it; with a host, a score the service cannot take ends the poll on the failure text (here the
// form cannot be scrambled without the table, so no connection is tried).
TEST_F(ScoreDialog, SubmissionOnlyWithOnlineScoresAndShowsItsState) {
  const struct {
    const char* what;
    const char* submitHost;
    const char* message;
  } cases[] = {
      {"online scores off", "", ""},
      {"a service that fails", "127.0.0.1", "Error: Score could not be submitted."},
      {"online scores off after a failed one", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZUN::HighScore::Service service;
    service.submitHost = c.submitHost;
    ZUN::HighScore::SetService(service);
    const KOB::s32 before = ZUN::HighScore::GetSubmitState();
    Dlg* d = Dlg::Open(ZUN::GetDesktop(), Challenge());
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 20 && Text(d, Dlg::kSubmitMessage) == "Submitting score ..."; ++i) {
      ZUN::HighScore::WaitForSubmission();
      Send(d, Dlg::kMsgSubmitPoll);
    }
    EXPECT_EQ(Text(d, Dlg::kSubmitMessage), c.message);
    if (!*c.submitHost) {
      EXPECT_EQ(ZUN::HighScore::GetSubmitState(), before) << "nothing was submitted";
    }
    Send(d, DOKA::kMsgCommand, Dlg::kClose);
  }
  ZUN::HighScore::SetService(ZUN::HighScore::Service());
}

TEST_F(ScoreDialog, CloseAndAFailedShowLeadBackToTheMainMenu) {
  struct Case {
    const char* what;
    bool removeLayout;
    bool unknownGoal;
    bool shown;
  } const cases[] = {
      {"the close button", false, false, true},
      {"no layout", true, false, false},
      {"a goal the definitions do not know", false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DOKA::CMainMenuDlg::CloseMenu();
    ZUN::InGameUI::Show(true);
    if (k.removeLayout) mem->files.erase("data/doka/ChallengeMapScoreNew.ini");
    auto c = Challenge(2);
    if (k.unknownGoal) c->goal = KOB::Atom("no_such_goal");
    const int before = LocalEntries(2);
    Dlg* d = Dlg::Open(ZUN::GetDesktop(), c);
    EXPECT_EQ(d != nullptr, k.shown);
    EXPECT_EQ(LocalEntries(2), before + 1) << "the result is kept either way";
    if (d) {
      EXPECT_FALSE(DOKA::CMainMenuDlg::IsOpen());
      Send(d, DOKA::kMsgCommand, Dlg::kClose);
    }
    EXPECT_EQ(Count<Dlg>(), 0);
    EXPECT_TRUE(DOKA::CMainMenuDlg::IsOpen());
    if (k.removeLayout)
      mem->Put("data/doka/ChallengeMapScoreNew.ini", ZUNTest::ReadSample("Data/doka/ChallengeMapScoreNew.ini"));
  }
  EXPECT_EQ(Dlg::Open(ZUN::GetDesktop(), nullptr), nullptr) << "no challenge: nothing opens";
}

// While the score stands, keys it does not use (all but its Escape and Return) reach neither the
// cameras nor the game keys under it; a release goes on.
TEST_F(ScoreDialog, KeysItDoesNotUseGoNowhere) {
  DOKA::DOKATerminalTarget target;
  const auto send = [&](int kind, int vk) { return target.OnKey(KOB::Terminal::KeyEvent{kind, vk, 0}); };
  EXPECT_EQ(send(KOB::Terminal::KEY_DOWN, 'P'), 1);
  Dlg* d = Dlg::Open(ZUN::GetDesktop(), Challenge());
  ASSERT_NE(d, nullptr);
  for (const int vk : {int('P'), 0x74, 0x79}) {
    EXPECT_EQ(send(KOB::Terminal::KEY_DOWN, vk), 0) << vk;
    EXPECT_EQ(send(KOB::Terminal::KEY_UP, vk), 1) << vk;
  }
  EXPECT_EQ(Find(), d);
  EXPECT_FALSE(ZUN::InGameUI::IsInGameMainMenuOpen());
  // Escape presses its Close, which leaves for the main menu.
  EXPECT_EQ(send(KOB::Terminal::KEY_DOWN, 27), 0);
  for (int i = 0; i < 4; ++i) ZUN::InGameUI::ProcessMessages();
  EXPECT_EQ(Find(), nullptr);
}

}  // namespace
