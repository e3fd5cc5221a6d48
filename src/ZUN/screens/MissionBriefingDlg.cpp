#include "ZUN/screens/MissionBriefingDlg.h"

#include <string>

#include "DOKA/uiMessage.h"
#include "DOKA/uiRichText.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/screens/InfoBtn.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/MissionIntro.h"

namespace DOKA {

namespace {
KOB::Debug::Category g_CatBriefing("MissionBriefing", true, 0);
}  // namespace

CMissionBriefingDlg* CMissionBriefingDlg::Open(CWindow* parent, s32 mode) {
  auto* dialog = new CMissionBriefingDlg(parent);
  if (Result r = dialog->Load(kLayout, nullptr, nullptr, GameControlTypes())) {
    KOB_ERROR(g_CatBriefing, "%s not loaded: %s", kLayout, r);
    return nullptr;
  }
  dialog->SetMode(mode);
  return dialog;
}

CMissionBriefingDlg::~CMissionBriefingDlg() {
  Unschedule<HideThread>();
  Unschedule<ShowLoadingThread>();
  Unschedule<StartSoundThread>();
}

Result CMissionBriefingDlg::SetMode(s32 mode) {
  SetHint(kHint);
  m_Mode = mode;
  return CUISDialog::Show();
}

void CMissionBriefingDlg::SetHint(const char* text) {
  if (CUITextEx* hint = GetControl<CUITextEx>(kIdHint)) {
    std::string translated;
    KOB::Translate(translated, text);
    hint->SetText(translated.c_str(), true);
  }
}

CUIControl* CMissionBriefingDlg::FillText() {
  CUITextEx* text = GetControl<CUITextEx>(kIdText);
  if (!text) return nullptr;
  std::string translated;
  // Inline texts of the missions file are shown as they are; bracketed ones are looked up.
  if (m_HasMission) {
    if (KOB::IsBracketedText(m_MissionText))
      KOB::TranslateString(translated, m_MissionText);
    else
      translated = m_MissionText;
  }
  text->SetText(translated.c_str(), true);
  return text;
}

void CMissionBriefingDlg::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  Rect moved = rect;
  moved.top = s16(moved.top + m_ScrollOffset);
  moved.bottom = s16(moved.bottom + m_ScrollOffset);
  CUIDialog::SetRect(moved, redraw, moveChildren);
  Invalidate(nullptr, true);
  auto* text = static_cast<CUITextEx*>(FillText());
  if (!text) return;
  const Rect t = text->Bounds();
  const s32 h = text->GetTextHeight();
  const s32 c = t.bottom - t.top + 1;
  // The dialog grows or shrinks at its top so that the text control fits its text. A layout
  // whose text control does not follow the dialog's height would never fit: the refit runs once
  // per placement, not again from inside itself.
  if (h != c && !m_Fitting) {
    m_Fitting = true;
    Rect fitted = Bounds();
    fitted.top = s16(fitted.top + (c - h));
    SetRect(fitted, true, true);
    m_Fitting = false;
  }
  if (CWindow* more = FindChild(kIdMore)) {
    if (h > kTallText)
      more->ModifyStyle(kStyleVisible, 0, true);
    else
      more->ModifyStyle(0, kStyleVisible, true);
  }
}

void CMissionBriefingDlg::SetMission(const ZUN::Mission* mission) {
  m_HasMission = mission != nullptr;
  m_MissionId = mission ? mission->id : KOB::Atom();
  m_MissionText = mission ? mission->briefingDescr : std::string();
  m_MissionVoice = mission ? mission->voice : KOB::Atom();
  if (auto* text = static_cast<CUITextEx*>(FillText())) {
    const Rect t = text->Bounds();
    const s32 h = text->GetTextHeight();
    const s32 c = t.bottom - t.top + 1;
    if (h > c) {
      Rect grown = Bounds();
      grown.top = s16(grown.top - (h - c));
      SetRect(grown, true, true);
    }
  }
  m_VoicePending = true;
  Schedule<StartSoundThread>(kVoiceDelay);
}

void CMissionBriefingDlg::StartHide() { Schedule<HideThread>(kHideSlice); }

void CMissionBriefingDlg::OnMouse(u32 code, Point p) {
  if (code == kMsgLeftDown) Continue();
  CUIKOBDialog::OnMouse(code, p);
}

void CMissionBriefingDlg::OnKey(u32 code, u32 virtualKey, u32 character) {
  if (code == kMsgKeyDown) Continue();
  CUISDialog::OnKey(code, virtualKey, character);
}

void CMissionBriefingDlg::Continue() {
  m_VoicePending = false;
  // Once "Loading..." shows or the slide runs, the briefing is ending: a further click would
  // start its end again (a second switch request, a restarted slide).
  if (m_Continued || IsDue<HideThread>() || IsDue<ShowLoadingThread>()) return;
  if (m_Mode == kModeSlide) {
    m_Continued = true;
    StartHide();
  } else if (m_HasMission) {
    m_Continued = true;
    ShowLoading();
  }
}

void CMissionBriefingDlg::ShowLoading() {
  SetHint(kLoadingHint);
  Schedule<ShowLoadingThread>(kLoadingDelay);
}

void CMissionBriefingDlg::RunStep(StartSoundThread) {
  if (m_VoicePending && m_HasMission && *m_MissionVoice.GetText())
    ZUN::MissionIntro::PlayMissionVoice(m_MissionVoice.GetText());
  m_VoicePending = false;
  Unschedule<StartSoundThread>();
}

void CMissionBriefingDlg::RunStep(ShowLoadingThread) {
  if (CWindow* hint = FindChild(kIdHint)) hint->ModifyStyle(0, kStyleVisible, true);
  Unschedule<ShowLoadingThread>();
  if (m_Mode == kModeSwitch) {
    if (m_HasMission) ZUN::GameRun::RequestSwitchMission(m_MissionId);
    return;
  }
  // The callback may delete this dialog.
  if (m_Closed) m_Closed();
}

void CMissionBriefingDlg::RunStep(HideThread) {
  const CScreenInterfaceDlg* screen = CScreenInterfaceDlg::Get();
  if (!screen || Bounds().top > screen->Bounds().bottom) {
    Unschedule<HideThread>();
    // The callback may delete this dialog.
    if (m_Closed) m_Closed();
    return;
  }
  m_ScrollOffset += kHideStep;
  SetRect(Bounds(), true, true);
  Schedule<HideThread>(kHideSlice);
}

}  // namespace DOKA
