/*
 * Fills and runs the quest window and the confirmation that restarts the current mission. The
 * quest window reads realm, mission and bonuses afresh at each refresh and keeps no copy of them.
 * Its restart button can open the confirmation, whose yes button asks the game state to change to
 * the mission already being played. Both windows are closed through the in-game UI functions,
 * which delete them, so their handlers must not use members after those calls.
 */
#include "ZUN/screens/MissionDescrDlg.h"

#include <string>
#include <vector>

#include "DOKA/uiButton.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiRichText.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatMissionDescr("MissionDescr", true, 0);

// Texts with an id ("[[n][default][]]") in the current language; others (a mission's inline
// texts) as they are.
std::string Translated(const std::string& text) {
  // Searching backwards from position 0 tests the start of the text only; a "[[" further in does
  // not make it a text to look up.
  if (text.rfind("[[", 0) != 0) return text;
  std::string out;
  KOB::TranslateString(out, text);
  return out;
}

s32 CommandId(const CMessage* message) { return s32(u32(message->param1)); }

}  // namespace

// ---- Quest window

CMissionDescrDlg* CMissionDescrDlg::Create(CWindow* parent) { return new CMissionDescrDlg(parent); }

CMissionDescrDlg::CMissionDescrDlg(CWindow* parent) : MissionDescrDlg(parent) {
  // A constructor cannot return the error, so it is kept for CreateQuestPanel to test before it
  // calls Show.
  m_LoadResult = Load(kLayout);
  if (m_LoadResult) KOB_ERROR(g_CatMissionDescr, "%s not loaded: %s", kLayout, m_LoadResult);
}

Result CMissionDescrDlg::Show() {
  // The texts are filled in only once the base dialog has been shown; on an error the controls
  // stay as they are.
  if (Result r = CUIKOBDialog::Show()) return r;
  Refresh();
  return nullptr;
}

// Each control is looked up and skipped when the layout lacks it. Without a realm the title is
// empty; without a mission the body holds just the bonuses, if there are any.
void CMissionDescrDlg::Refresh() {
  const ZUN::Mission* mission = ZUN::Campaign::GetCurrentMission();
  if (CUITextEx* title = GetControl<CUITextEx>(kIdTitle)) {
    const ZUN::RealmEntry* realm = ZUN::GameState::GetCurrentRealm();
    title->SetText(("<center>" + (realm ? Translated(realm->description) : std::string())).c_str(), true);
  }
  if (CUITextEx* text = GetControl<CUITextEx>(kIdText)) {
    std::string body = mission ? Translated(mission->longDescr) : std::string();
    std::vector<ZUN::Bonus> active;
    ZUN::Bonuses::GetActive(active);
    if (!active.empty()) {
      // The heading is set in its own colour and the colour is then put back to white, or the
      // bonus names below would take the heading's colour too.
      body += "\n\n<color 200 200 0>" + Translated(kBonusesText) + "<color 255 255 255>\n";
      for (const ZUN::Bonus& bonus : active) body += Translated(bonus.name) + "\n";
    }
    text->SetText(body.c_str(), true);
  }
  CUIButton* restart = GetControl<CUIButton>(kIdRestart);
  CUITextEx* label = GetControl<CUITextEx>(kIdRestartLabel);
  // The button and its label change together, so both must exist. An inactive mission disables the
  // button and blanks the label; otherwise gms chooses between the resign and restart texts and
  // the button is enabled again, which undoes an earlier disabling. Without a mission both keep
  // their last state.
  if (mission && restart && label) {
    if (mission->availability == ZUN::Mission::mInactive) {
      restart->ModifyStyle(kStyleDisabled, 0, true);
      label->SetText("", true);
    } else {
      label->SetText(Translated(mission->gms ? kResignText : kRestartText).c_str(), true);
      restart->ModifyStyle(0, kStyleDisabled, true);
    }
  }
  Invalidate(nullptr, true);
}

void CMissionDescrDlg::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  Rect r = rect;
  if (CUITextEx* text = GetControl<CUITextEx>(kIdText)) {
    const Rect& layout = text->GetStoredRect();
    // The spare height is what the text leaves unused in its control. A control of 200 pixels with
    // a text of 151 leaves 49: the top moves down 24 and the bottom up 25, so the odd pixel is not
    // lost. A text taller than its control gives 0 and the rectangle is used unchanged. Refresh
    // does not call this, so a new text affects the height only at the next placement.
    s32 spare = (layout.bottom - layout.top + 1) - text->GetTextHeight();
    if (spare < 0) spare = 0;
    r.top = s16(r.top + spare / 2);
    r.bottom = s16(r.bottom - (spare - spare / 2));
  }
  CUIDialog::SetRect(r, redraw, moveChildren);
}

MessageResult CMissionDescrDlg::HandleMessage(CMessage* message) {
  if (message->code != kMsgCommand) return CUIKOBDialog::HandleMessage(message);
  switch (CommandId(message)) {
    case kIdClose:
      // Deletes this window: nothing of it is touched afterwards.
      ZUN::InGameUI::ShowQuestWindow(false);
      return 0;
    case kIdRestart: {
      const ZUN::Mission* mission = ZUN::Campaign::GetCurrentMission();
      if (!mission || !mission->gms) ZUN::InGameUI::ShowMissionSwitchConfirm(true);
      // Comes last because it deletes this window; the confirmation is requested while the window
      // still exists.
      ZUN::InGameUI::ShowQuestWindow(false);
      return 0;
    }
    default:
      return CUIKOBDialog::HandleMessage(message);
  }
}

// ---- Mission switch confirmation

CMissionSwitchConfirm* CMissionSwitchConfirm::Create(CWindow* parent) {
  auto* dialog = new CMissionSwitchConfirm(parent);
  Result r = dialog->Load(kLayout);
  // Show runs only after a successful load, and a failure of either ends in the same cleanup, so
  // the caller gets a shown dialog or null.
  if (!r) r = dialog->Show();
  if (r) {
    KOB_ERROR(g_CatMissionDescr, "%s not shown: %s", kLayout, r);
    delete dialog;
    return nullptr;
  }
  return dialog;
}

MessageResult CMissionSwitchConfirm::HandleMessage(CMessage* message) {
  if (message->code != kMsgCommand) return CUIKOBDialog::HandleMessage(message);
  switch (CommandId(message)) {
    case kIdYes: {
      // Deletes this window: nothing of it is touched afterwards.
      ZUN::InGameUI::ShowMissionSwitchConfirm(false);
      // The mission is fetched from the campaign, not from this deleted window. With no current
      // mission, yes merely closes the confirmation.
      if (const ZUN::Mission* mission = ZUN::Campaign::GetCurrentMission())
        ZUN::GameState::ChangeMission(mission->id);
      return 0;
    }
    case kIdNo:
      ZUN::InGameUI::ShowMissionSwitchConfirm(false);
      return 0;
    default:
      return CUIKOBDialog::HandleMessage(message);
  }
}

}  // namespace DOKA

// ---- Panels of the in-game interface

namespace DOKA {

CWindow* CreateQuestPanel(CInGameInterfaceDlg* owner) {
  CMissionDescrDlg* quest = CMissionDescrDlg::Create(owner);
  // A failed load skips Show. Either failure deletes the window here, as CMissionDescrDlg::Create
  // returns it even when its layout did not load.
  if (quest->GetLoadResult() || quest->Show()) {
    delete quest;
    return nullptr;
  }
  return quest;
}

// Needs no check of its own: Create has already deleted a dialog that failed and returns null for
// it.
CWindow* CreateMissionSwitchPanel(CInGameInterfaceDlg* owner) { return CMissionSwitchConfirm::Create(owner); }

}  // namespace DOKA
