/*
 * Shows the result of a finished challenge and leads back to the main menu. Opening it first
 * records the score locally, then Show fills in the realm, goal, properties and best scores and
 * submits the score online. From there the dialog runs on messages it posts to itself: NextStep
 * sets up a score line, Tick counts it up and posts the next NextStep, and a separate poll message
 * follows the submission. The step index, the exact sum and the running sum are shared by NextStep
 * and Tick, so just one of the two may be pending at a time.
 */
#include "ZUN/screens/ChallengeMapScoreDlg.h"

#include <cstdlib>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiConsole.h"
#include "DOKA/uiFrame.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "KOB/sndSystem.h"
#include "TAZ/geConst.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/UserProfiles.h"

namespace DOKA {

namespace {

using ZUN::ChallengeMode;

KOB::Debug::Category g_CatScore("ChallengeScore", true, 0);

// The recorded challenges are marked on the record itself, so neither a second dialog nor a
// second Show records one again.
bool& RecordedFlag(ZUN::ChallengeMode::ChallengeZV& c) { return c.scoreRecorded; }

// The lookup's result is ignored; v starts at 0 so that the label gets a defined number even if
// nothing is written to it.
s32 Const(const char* name) {
  KOB::s32 v = 0;
  TAZ::LookupConstInt(KOB::Atom(name), v);
  return v;
}

// One line of the count-up. The members count and number go together, both set or both null,
// because NextStep tests number alone before it passes count to Const.
struct ScoreLine {
  const char* label;
  const char* count;  // the script constant of the count's points, or null
  KOB::s32 ChallengeMode::ChallengeZV::Score::*number;  // the count shown in the label, or null
  KOB::s32 ChallengeMode::ChallengeZV::Score::*value;
};

using S = ChallengeMode::ChallengeZV::Score;
// The index in this table is the value of m_Step and also picks the row of controls, 16 ids apart.
// NextStep refers to the coliseum line by its index 3, so moving entries means changing that test
// too. The points come ready from the score; count and constant serve the label alone.
const ScoreLine kLines[CChallengeMapScoreDlgNew::kScoreLines] = {
    {"[[28][Goal][]]", nullptr, nullptr, &S::goalPoints},
    {"[[29][Penalties][]]", nullptr, nullptr, &S::restrictionPoints},
    {"[[30][Bonuses][]]", nullptr, nullptr, &S::bonusPoints},
    {"[[31][Coliseum][]]", nullptr, nullptr, &S::coliseumPoints},
    {"[[33][%d1 Monuments x %d2 pts][]]", "ChallengeScoreMonument", &S::monuments,
     &S::monumentPoints},
    {"[[34][%d1 Domus Houses x %d2 pts][]]", "ChallengeScoreDomus", &S::domusHouses,
     &S::domusPoints},
    {"[[35][%d1 Villa Houses x %d2 pts][]]", "ChallengeScoreVilla", &S::villaHouses,
     &S::villaPoints},
    {"[[36][%d1 Content Citizens x %d2 pts][]]", "ChallengeScoreContent", &S::contentCitizens,
     &S::contentPoints},
    {"[[37][%d1 Happy Citizens x %d2 pts][]]", "ChallengeScoreHappy", &S::happyCitizens,
     &S::happyPoints},
    {"[[38][%d1 Destroyed Barbarians x %d2 pts][]]", "ChallengeDestroyedBarbarians",
     &S::destroyedBarbarians, &S::barbarianPoints},
};

}  // namespace

// The challenge is held for the dialog's whole life, since the steps, the poll and the submission
// read it long after Open has returned.
CChallengeMapScoreDlgNew::CChallengeMapScoreDlgNew(CWindow* parent, const ChallengePtr& challenge)
    : CUIKOBDialog(parent), m_Backgrounds(kBackgroundFolder), m_Challenge(challenge) {
  SetBackdrop(true);
  ShowConsole(false);
  ShowConsoleLog(false);
}

// Releases the pictures while the dialog can still be passed along; the member's own destructor
// would have to do it with null.
CChallengeMapScoreDlgNew::~CChallengeMapScoreDlgNew() { m_Pictures.ReleaseAll(this); }

// Returns true only for the call that really records. The flag sits on the challenge itself and is
// set before the score is added, so every holder of the same challenge sees it. The current
// player, if there is one, also gets a new seed for this realm.
bool CChallengeMapScoreDlgNew::Record(const ChallengePtr& challenge) {
  if (!challenge || RecordedFlag(*challenge)) return false;
  RecordedFlag(*challenge) = true;
  ChallengeMode::AddLocalHighScore(challenge);
  if (ZUN::UserProfile* player = ZUN::UserProfiles::Instance().GetCurrent())
    player->RenewSeed(KOB::u32(challenge->realmId));
  return true;
}

// Records before building the dialog, so the score is kept even when the dialog cannot be shown,
// and the local list that Show loads is read after the new score was added. A null parent or
// challenge returns null without going to the main menu.
CChallengeMapScoreDlgNew* CChallengeMapScoreDlgNew::Open(CWindow* parent,
                                                         const ChallengePtr& challenge) {
  if (!parent || !challenge) return nullptr;
  Record(challenge);
  CChallengeMapScoreDlgNew* dialog = OpenDetached<CChallengeMapScoreDlgNew>([&] {
    auto* d = new CChallengeMapScoreDlgNew(parent, challenge);
    Result r = d->Load(kLayout);
    if (!r) r = d->Show();
    if (r) KOB_LOG(g_CatScore, "%s not shown: %s", kLayout, r);
    d->m_Ready = r == nullptr;
    return d;
  });
  // A finished game has nothing to go on with: without the dialog the player goes back to the
  // main menu at once.
  if (!dialog)
    ZUN::ReturnToMainMenu();
  else
    KOB_LOG(g_CatScore, "Challenge score shown: realm %d, total %d", challenge->realmId,
            challenge->score.total);
  return dialog;
}

// A control that the layout lacks is skipped silently, so callers need not check for it.
void CChallengeMapScoreDlgNew::SetText(s32 id, const std::string& text) {
  if (CUITextW* t = GetControl<CUITextW>(id)) t->SetText(text.c_str(), true);
}

void CChallengeMapScoreDlgNew::SetNumber(s32 id, KOB::s64 value) {
  std::string text;
  KOB::FormatTranslated(text, "[[6][%d1][]]", value);
  SetText(id, text);
}

void CChallengeMapScoreDlgNew::PlaySound(const char* file) {
  int channel = -1;
  KOB::Sound::PlayFile(file, KOB::Atom("UI"), 0, channel);
}

// Needs the kBackground frame to exist, which Show checks first. The picture is chosen by the
// frame's current size, so the dialog must already have been fitted to its parent.
Result CChallengeMapScoreDlgNew::PlaceBackground() {
  CUIDarkFrame* frame = GetControl<CUIDarkFrame>(kBackground);
  const std::string name = m_Backgrounds.FindName(frame->Bounds().Width(), frame->Bounds().Height());
  if (name.empty()) return NOTFOUND;
  // A layout that preloads the same picture keeps it; the rest of Show runs either way.
  if (m_Pictures.Holds(this, kBackground)) return nullptr;
  if (!SetPicture(kBackground, name)) return NOTFOUND;
  // The rectangle runs to the last pixel: an 800 by 600 picture gives 0, 0, 799, 599 before it is
  // centred on the parent, or on the dialog itself without one.
  Rect r{0, 0, s16(frame->GetImageWidth() - 1), s16(frame->GetImageHeight() - 1)};
  Rect::CenterOn(r, m_Parent ? m_Parent->Bounds() : m_Rect);
  frame->SetRect(r, true, false);
  return nullptr;
}

// Fills one pair of controls, the text at textId and its button at textId + 1. A null property
// hides both; an unknown one returns NOTFOUND, which makes Show fail.
Result CChallengeMapScoreDlgNew::FillProperty(s32 textId, const KOB::Atom* property, bool chosen,
                                              bool bonus) {
  const s32 buttonId = textId + 1;
  if (!property) {
    ModifyChildStyle(textId, kStyleDisabled, kStyleVisible, true);
    ModifyChildStyle(buttonId, kStyleDisabled, kStyleVisible, true);
    return nullptr;
  }
  const ChallengeMode::ChallengeProperty* p = ChallengeMode::GetPropertyDescription(*property);
  if (!p) return NOTFOUND;
  std::string text;
  // The bonus text already contains the minus sign, so the score goes in without its own: -50
  // reads (-50 pts). Widening to 64 bits before std::abs keeps the smallest 32-bit value from
  // overflowing.
  KOB::FormatTranslated(text, bonus ? "[[5][%s1 (-%d2 pts)][]]" : "[[4][%s1 (+%d2 pts)][]]",
                        p->descr, bonus ? std::abs(KOB::s64(p->score)) : KOB::s64(p->score));
  SetText(textId, text);
  if (CUIButton* b = GetControl<CUIButton>(buttonId)) {
    // The row of the button picture tells chosen (2) from merely offered (3). The button is
    // visible but disabled, as the choice can no longer be changed here.
    b->SetRow(chosen ? 2 : 3, true);
    b->ModifyStyle(kStyleDisabled | kStyleVisible, 0, true);
  }
  return nullptr;
}

Result CChallengeMapScoreDlgNew::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  // The controls follow their layout weights: on a smaller screen the panel stays on it.
  if (m_Parent) SetRect(m_Parent->Bounds(), true, true);
  // A layout without this frame ends Show successfully at this point: no texts are filled, no
  // count-up starts and nothing is submitted.
  if (!GetControl<CUIDarkFrame>(kBackground)) return nullptr;
  if (Result r = PlaceBackground()) return r;
  PostMessage(this, kMsgNextStep, 0, 0, 0);

  const ChallengeMode::ChallengeZV& c = *m_Challenge;
  const ChallengeMode::ChallengeRealm* realm = ChallengeMode::GetRealm(c.realmId);
  if (!realm) return NOTFOUND;
  std::string text;
  KOB::TranslateString(text, realm->realmText);
  SetText(kRealmName, text);
  KOB::TranslateString(text, realm->description);
  SetText(kDescription, text);

  const ChallengeMode::ChallengeProperty* goal = ChallengeMode::GetPropertyDescription(c.goal);
  if (!goal) return NOTFOUND;
  KOB::FormatTranslated(text, "[[4][%s1 (+%d2 pts)][]]", goal->descr, goal->score);
  SetText(kGoal, text);

  const auto chosen = [](const std::vector<KOB::Atom>& list, const KOB::Atom& id) {
    for (const KOB::Atom& a : list)
      if (a == id) return true;
    return false;
  };
  // The first two pairs are restrictions, the last two bonuses. For i = 3 this gives bonuses[1] in
  // the controls kFirstProperty + 6 and + 7; a slot beyond the offered list is passed as null and
  // hidden.
  for (int i = 0; i < 4; ++i) {
    const bool bonus = i >= 2;
    const std::vector<KOB::Atom>& offered = bonus ? c.bonuses : c.restrictions;
    const std::vector<KOB::Atom>& taken = bonus ? c.chosenBonuses : c.chosenRestrictions;
    const size_t k = size_t(i % 2);
    const KOB::Atom* property = k < offered.size() ? &offered[k] : nullptr;
    if (Result r = FillProperty(kFirstProperty + 2 * i, property,
                                property && chosen(taken, *property), bonus))
      return r;
  }

  // The online rank icon stays hidden unless ShowOnlineBest finds a rank and puts its picture
  // there.
  ModifyChildStyle(kOnlineValue + 3, 0, kStyleVisible, true);
  std::vector<ZUN::HighScore::OnlineEntry> online;
  // The online list is indexed by realm id, so the id is checked against both ends. The score is
  // remembered for OnSubmitPoll, which compares the new total with it.
  if (ZUN::HighScore::GetOnlineList(online) && online.size() > size_t(c.realmId) && c.realmId >= 0) {
    m_BestOnline = online[size_t(c.realmId)].score;
    ShowOnlineBest(online[size_t(c.realmId)]);
  }
  FillLocalScores();
  Submit();
  return nullptr;
}

// Loads the realm's list into ChallengeMode, copies it into the rows and clears it again at the
// end. Each row takes four ids from its base: value, name, rank title and rank icon, so row 2
// starts at kLocalValue + 32. A row without an entry only has its icon hidden.
void CChallengeMapScoreDlgNew::FillLocalScores() {
  ChallengeMode::LoadLocalHighScores(m_Challenge->realmId);
  for (s32 k = 0; k < kLocalRows; ++k) {
    const s32 base = kLocalValue + 16 * k;
    KOB::RCPtr<ChallengeMode::ChallengeZV> entry = ChallengeMode::GetLocalHighScore(k);
    if (!entry) {
      ModifyChildStyle(base + 3, 0, kStyleVisible, true);
      continue;
    }
    std::string text;
    KOB::FormatTranslated(text, "[[][%d1][]]", entry->score.total);
    SetText(base, text);
    SetText(base + 1, entry->playerName);
    const ChallengeMode::ChallengeRank* rank = ChallengeMode::GetRank(entry->score.total);
    // The string still holds the formatted total; without clearing, a score that has no rank would
    // show that number as its rank title.
    text.clear();
    if (rank) KOB::TranslateString(text, rank->name);
    SetText(base + 2, text);
    if (!rank || !SetPicture(base + 3, rank->smallIcon))
      ModifyChildStyle(base + 3, 0, kStyleVisible, true);
  }
  ChallengeMode::ClearLocalHighScores();
}

// A score of 0 counts as no entry and leaves the row as it is.
void CChallengeMapScoreDlgNew::ShowOnlineBest(const ZUN::HighScore::OnlineEntry& entry) {
  if (entry.score == 0) return;
  SetNumber(kOnlineValue, entry.score);
  SetText(kOnlineValue + 1, entry.name);
  const ChallengeMode::ChallengeRank* rank = ChallengeMode::GetRank(entry.score);
  std::string text;
  if (rank) KOB::TranslateString(text, rank->name);
  SetText(kOnlineValue + 2, text);
  if (rank) SetPicture(kOnlineValue + 3, rank->smallIcon);
}

// Sends the score and starts polling for the outcome. Without a current player it shows an error
// and posts no poll message.
void CChallengeMapScoreDlgNew::Submit() {
  // With online scores off nothing is sent, and there is nothing to say about it.
  if (!ZUN::HighScore::IsSubmissionOn()) return;
  ZUN::UserProfile* player = ZUN::UserProfiles::Instance().GetCurrent();
  std::string text;
  if (!player) {
    KOB::Translate(text, "[[24][Error: score not submitted][]]");
    SetText(kSubmitMessage, text);
    return;
  }
  ZUN::HighScore::ScoreForm form;
  form.instId = ZUN::HighScore::GetInstallId();
  form.playerId = player->GetUid();
  form.sessionId = m_Challenge->id;
  form.name = player->GetName();
  form.country = player->GetCountry();
  ZUN::HighScore::FillFromChallenge(form, *m_Challenge);
  ZUN::HighScore::SubmitScore(form);
  KOB::Translate(text, "[[25][Submitting score ...][]]");
  SetText(kSubmitMessage, text);
  PostMessage(this, kMsgSubmitPoll, 0, 0, kSubmitPollMs);
}

// Success and failure end the polling; any other state posts the next poll.
void CChallengeMapScoreDlgNew::OnSubmitPoll() {
  std::string text;
  switch (ZUN::HighScore::GetSubmitState()) {
    case ZUN::HighScore::kSubmitted: {
      KOB::Translate(text, "[[26][Score submitted successfully.][]]");
      SetText(kSubmitMessage, text);
      ZUN::HighScore::UpdateOnlineList(true);
      // The row is updated from the challenge directly instead of from the refreshed list. With a
      // previous best of 5000, a total of 6200 replaces it, while an equal total leaves the old
      // name standing.
      if (m_BestOnline < m_Challenge->score.total) {
        ZUN::HighScore::OnlineEntry own;
        own.score = m_Challenge->score.total;
        if (ZUN::UserProfile* player = ZUN::UserProfiles::Instance().GetCurrent())
          own.name = player->GetName();
        ShowOnlineBest(own);
      }
      break;
    }
    case ZUN::HighScore::kFailed:
      KOB::Translate(text, "[[27][Error: Score could not be submitted.][]]");
      SetText(kSubmitMessage, text);
      break;
    default:
      PostMessage(this, kMsgSubmitPoll, 0, 0, kSubmitPollMs);
      break;
  }
}

// Prepares the current step. For a score line it leaves m_Step alone, because Tick still needs it
// to find the row and advances it when the line is done; the closing steps advance it here.
void CChallengeMapScoreDlgNew::NextStep() {
  const S& score = m_Challenge->score;
  std::string text;
  if (m_Step < kScoreLines) {
    const ScoreLine& line = kLines[m_Step];
    const char* label = line.label;
    if (m_Step == 3 && score.coliseumPoints == 0) label = "[[32][Coliseum (not built)][]]";
    if (line.number)
      KOB::FormatTranslated(text, label, score.*line.number, Const(line.count));
    else
      KOB::Translate(text, label);
    SetText(kLineValue + 16 * m_Step + 1, text);
    const KOB::s64 v = score.*line.value;
    m_Sum += v;
    m_Target = v;
    // The extra 1 keeps the increment from being 0 and limits a line to 20 intermediate figures.
    // For 100 the increment is 6, for -45 it is -3.
    m_Increment = v >= 0 ? v / 20 + 1 : v / 20 - 1;
    m_Current = 0;
    PostMessage(this, kMsgTick, 0, 0, 0);
    if (v != 0) PlaySound(kSoundCycle);
    return;
  }
  if (m_Step == 10) {
    KOB::Translate(text, "[[39][Time played:][]]");
    SetText(kTimeValue + 1, text);
    KOB::FormatTranslated(text, "[[40][%d1:%d2][]]", score.minutesPlayed / 60,
                          score.minutesPlayed % 60);
    SetText(kTimeValue, text);
  } else if (m_Step == 11) {
    KOB::Translate(text, "[[41][Time bonus:][]]");
    SetText(kTimeBonusValue + 1, text);
    KOB::FormatTranslated(text, "[[13][+%d1%%][]]", score.timeBonusPercent);
    SetText(kTimeBonusValue, text);
  } else if (m_Step == kLastStep) {
    // Replaces the sum of the lines with the final total from the score. Advancing m_Step once
    // more sends any later call to the branch that does nothing.
    SetNumber(kTotal, score.total);
    PlaySound(kSoundMax);
    ++m_Step;
    return;
  } else {
    return;  // the count-up is over
  }
  ++m_Step;
  PostMessage(this, kMsgNextStep, 0, 0, kLastLinesMs);
  PlaySound(kSoundMax);
}

// Shows one intermediate figure, or finishes the line. For 100 it shows 0, 6, 12 up to 96; the
// next value, 102, has passed the target, so the exact 100 is shown instead. A line worth 0
// finishes on its first tick.
void CChallengeMapScoreDlgNew::Tick() {
  if (m_Step >= kScoreLines) return;
  const s32 valueId = kLineValue + 16 * m_Step;
  // Comparing magnitudes lets negative lines, such as penalties, count down with the same code.
  if (std::llabs(m_Current) < std::llabs(m_Target)) {
    SetNumber(valueId, m_Current);
    SetNumber(kTotal, m_RunningSum);
    m_Current += m_Increment;
    m_RunningSum += m_Increment;
    PostMessage(this, kMsgTick, 0, 0, kTickMs);
    return;
  }
  SetNumber(valueId, m_Target);
  SetNumber(kTotal, m_Sum);
  // The next line starts its running figure from the exact sum.
  m_RunningSum = m_Sum;
  ++m_Step;
  PostMessage(this, kMsgNextStep, 0, 0, 0);
  if (m_Target != 0) PlaySound(kSoundMax);
}

// Nothing after Close touches a member; ReturnToMainMenu is a free function and does not need the
// dialog any more.
void CChallengeMapScoreDlgNew::CloseToMainMenu() {
  Close(0);
  ZUN::ReturnToMainMenu();
}

// The dialog's own messages and the close command end here; every other message, including other
// commands, goes to the base class.
MessageResult CChallengeMapScoreDlgNew::HandleMessage(CMessage* message) {
  switch (message->code) {
    case kMsgSubmitPoll:
      OnSubmitPoll();
      return 0;
    case kMsgNextStep:
      NextStep();
      return 0;
    case kMsgTick:
      Tick();
      return 0;
    case kMsgCommand:
      if (s32(u32(message->param1)) == kClose) {
        CloseToMainMenu();
        return 0;
      }
      break;
    default:
      break;
  }
  return CUIKOBDialog::HandleMessage(message);
}

}  // namespace DOKA

namespace ZUN {

// Hides the consoles and the in-game interface before the menu opens. It serves both the close
// button and Open when the score dialog fails to appear.
void ReturnToMainMenu() {
  DOKA::ShowConsole(false);
  DOKA::ShowConsoleLog(false);
  InGameUI::Show(false);
  DOKA::CMainMenuDlg::Open();
}

}  // namespace ZUN
