/*
 * Fills and runs the goals window of the current game. The constructor picks one of two layouts by
 * whether a challenge is being played, and Show makes the same choice for the content: Fill
 * gathers eight texts from the challenge, the realm list and a script, while free building takes a
 * title and a message from the game state. In a challenge, a delayed message that posts itself
 * again keeps the window repainting. CreateGoalsPanel ties the steps together and hands out a
 * window only if both loading and showing succeeded.
 */
#include "ZUN/screens/FreeBuildMissionDlg.h"

#include <vector>

#include "DOKA/uiRichText.h"
#include "KOB/crAtom.h"
#include "KOB/loc.h"
#include "TAZSC/scCache.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/rules/RealmsBrowser.h"
#include "ZUN/screens/InfoBtn.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

using ZUN::ChallengeMode;

// "Description (+5)" for a positive score, "Description (-5)" or "(0)" otherwise.
std::string PropertyLine(const KOB::Atom& id) {
  const ChallengeMode::ChallengeProperty* p = ChallengeMode::GetPropertyDescription(id);
  // An id without a description gives an empty line and not an error, so its control simply stays
  // blank.
  if (!p) return {};
  std::string line;
  // Only the first format writes a plus sign; a negative number brings its own minus, and 0 stands
  // without a sign.
  KOB::FormatTranslated(line,
                        p->score >= 1 ? "[[62][%s1 <color 222 164 28> (+%d2)][]]"
                                      : "[[63][%s1 <color 222 164 28> (%d2)][]]",
                        p->descr, p->score);
  return line;
}

// The lines of 0, 1 or 2 chosen properties; with none the first holds the text for none, with
// more than two both stay empty.
void PropertyLines(const std::vector<KOB::Atom>& chosen, const char* none, std::string& first,
                   std::string& second) {
  first.clear();
  second.clear();
  if (chosen.empty()) {
    KOB::FormatTranslated(first, none, std::vector<std::string>{});
  } else if (chosen.size() <= 2) {
    first = PropertyLine(chosen[0]);
    if (chosen.size() == 2) second = PropertyLine(chosen[1]);
  }
}

}  // namespace

CFreeBuildMissionDlg* CFreeBuildMissionDlg::Create(CWindow* parent) {
  return new CFreeBuildMissionDlg(parent);
}

CFreeBuildMissionDlg::CFreeBuildMissionDlg(CWindow* parent) : FreeBuildMissionDlg(parent) {
  const bool challenge = ZUN::GameState::GetCurrentChallenge() != nullptr;
  m_LoadResult = Load(challenge ? kChallengeLayout : kFreeBuildLayout, nullptr, nullptr,
                      GameControlTypes());
}

void CFreeBuildMissionDlg::SetText(s32 id, const std::string& text) {
  // A control that the loaded layout does not have is skipped silently.
  if (CUITextEx* control = GetControl<CUITextEx>(id)) control->SetText(text.c_str(), true);
}

Result CFreeBuildMissionDlg::Show() {
  // The base result is kept and returned at the end; the texts are filled in even when it reports
  // a failure.
  const Result result = CUIKOBDialog::Show();
  if (ZUN::GameState::GetCurrentChallenge()) {
    Fill();
    Invalidate(nullptr, true);
    PostMessage(this, kMsgRepaint, 0, 0, kRepaintMs);
  } else {
    std::string title, message;
    ZUN::GameState::GetChallengeText(title, message);
    SetText(kDescription, message);
    SetText(kTitle, title);
  }
  return result;
}

void CFreeBuildMissionDlg::Fill() {
  const KOB::RCPtr<ChallengeMode::ChallengeZV> challenge = ZUN::GameState::GetCurrentChallenge();
  if (!challenge) return;
  // The name stays empty, and the title with it, if the realm list does not load or has no entry
  // for the challenge's realm.
  std::string realmName;
  ZUN::RealmsList realms;
  if (realms.Load(("Missions/" + std::string(challenge->world.GetText()) + "/realms.xml").c_str()))
    if (const ZUN::RealmEntry* entry = realms.FindById(challenge->realm)) realmName = entry->description;
  std::string texts[8];
  KOB::FormatTranslated(texts[0], "[[59][<center><color 222 164 28>%s1][]]", realmName);
  KOB::TranslateString(texts[1], challenge->description.c_str());
  const ChallengeMode::ChallengeProperty* goal = ChallengeMode::GetPropertyDescription(challenge->goal);
  KOB::FormatTranslated(texts[2], "[[60][<center><color 222 164 28>Mission goal (+%d1)][]]",
                        goal ? goal->score : 0);
  texts[3] = ReadGoalProgress();
  PropertyLines(challenge->chosenBonuses,
                "[[61][You have selected no bonuses. This will make the game harder to play, but "
                "will result in a higher challenge score.][]]",
                texts[4], texts[5]);
  PropertyLines(challenge->chosenRestrictions,
                "[[64][You have selected no restrictions. This will make the game easier to play, "
                "but will result in a lower challenge score.][]]",
                texts[6], texts[7]);
  // The ids run parallel to texts, index by index; a change to the order of one needs the same
  // change in the other.
  const s32 ids[8] = {kTitle, kDescription, kGoal, kProgress, kBonus1, kBonus2, kRestriction1, kRestriction2};
  for (int i = 0; i < 8; ++i) SetText(ids[i], texts[i]);
  // The window never grows: it gives back the room the description does not need.
  if (CUITextEx* description = GetControl<CUITextEx>(kDescription)) {
    const Rect d = description->Bounds();
    // The edges are inclusive, hence the plus one. A description from 100 to 299 is 200 high; if
    // its text needs 150, spare is 50 and the window's bottom edge moves up by 50. This has to
    // follow the SetText loop, since the height measured is that of the new text.
    const s16 spare = s16(d.bottom - d.top + 1 - description->GetTextHeight());
    if (spare > 0) {
      Rect r = Bounds();
      r.bottom = s16(r.bottom - spare);
      SetRect(r, true, true);
    }
  }
}

std::string CFreeBuildMissionDlg::ReadGoalProgress() {
  const KOB::u8* code = TAZSC::ScriptCache::GetByString(kProgressScript, false);
  if (!code) return {};
  TAZSC::ScriptCall call;
  // A non-zero result from Run means the script failed, and the progress line is then left empty.
  if (call.Run(code)) return {};
  return call.GetStringResult();
}

MessageResult CFreeBuildMissionDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand && s32(u32(message->param1)) == kClose) {
    // The button asks the in-game interface to hide the window and does not close it here, because
    // that interface owns it.
    ZUN::InGameUI::ShowGoalsWindow(false);
    return 0;
  }
  if (message->code == kMsgRepaint) {
    Invalidate(nullptr, true);
    // Each repaint message posts the next one 10000 ms ahead, which keeps the cycle going after
    // Show has started it.
    PostMessage(this, kMsgRepaint, 0, 0, kRepaintMs);
  }
  return CUIKOBDialog::HandleMessage(message);
}

}  // namespace DOKA

#include "ZUN/screens/InGamePanels.h"

namespace DOKA {

CWindow* CreateGoalsPanel(CInGameInterfaceDlg* owner) {
  CFreeBuildMissionDlg* goals = CFreeBuildMissionDlg::Create(owner);
  // The order matters: Show is not tried when the layout failed to load. A non-null Result from
  // either step deletes the window, and the owner gets null.
  if (goals->GetLoadResult() || goals->Show()) {
    delete goals;
    return nullptr;
  }
  return goals;
}

}  // namespace DOKA
