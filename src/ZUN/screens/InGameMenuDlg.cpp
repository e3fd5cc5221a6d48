#include "ZUN/screens/InGameMenuDlg.h"

#include "DOKA/uiButton.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiRect.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "ZUN/modes/Campaign.h"
#include "TAZ/geGameSession.h"
#include "ZUN/screens/GalleryDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/LoadGameDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/SaveGame.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatInGameMenu("InGameMenu", true, 0);

constexpr s32 kKeyDownEvent = KOB::Terminal::KEY_DOWN;
constexpr s32 kKeyReturn = 13;
constexpr s32 kKeyEscape = 27;

// The running game's session (the game's own in the program, any in tests).
TAZ::GameSession* Session() { return TAZ::GetCurrentSession(); }

void EnableKeybindings(bool on) {
  if (ZUN::CKeybindings::Get()) ZUN::CKeybindings::Enable(on);
}

bool KeybindingsEnabled() { return ZUN::CKeybindings::Get() && ZUN::CKeybindings::IsEnabled(); }

void RequestMainMenuWorld() {
  ZUN::GameRun::RequestChangeWorld(ZUN::GameRun::kMainMenuWorld);
  ZUN::GameRun::SetMainMenu(true);
}

bool IsFreePlay() {
  return !ZUN::Campaign::GetCurrentMission() && !ZUN::GameState::GetCurrentChallenge();
}

// The kind of saves the load list offers: the kind being played.
KOB::Atom LoadFilter() {
  if (ZUN::GameState::GetCurrentChallenge()) return KOB::Atom(ZUN::GameState::kTypeChallenge);
  if (ZUN::Campaign::GetCurrentMission()) return KOB::Atom(ZUN::GameState::kTypeCampaign);
  return KOB::Atom(ZUN::GameState::kTypeNormal);
}

bool IsCommand(const CMessage* message) { return message->code == kMsgCommand; }
s32 CommandId(const CMessage* message) { return s32(u32(message->param1)); }

}  // namespace

// ---- In-game main menu

CInGameMainMenuDlg::CInGameMainMenuDlg(CWindow* parent) : CUIKOBDialog(parent) {
  SetCatchAll(true);
  const char* layout = IsFreePlay() ? kFreeBuildLayout : kLayout;
  m_LoadResult = Load(layout);
  if (m_LoadResult) KOB_ERROR(g_CatInGameMenu, "%s not loaded: %s", layout, m_LoadResult);
  Show();
}

CInGameMainMenuDlg::~CInGameMainMenuDlg() {
  EnableKeybindings(true);
  TAZ::GameSession* s = Session();
  if (m_PausedByMenu) {
    if (s) s->SetPaused(false);
  } else {
    // The label comes back only over a game that still stands paused (a quit resumed it).
    ZUN::InGameUI::ShowPaused(s && s->IsPaused());
  }
}

Result CInGameMainMenuDlg::Show() {
  if (TAZ::GameSession* s = Session()) {
    if (s->IsPaused()) {
      ZUN::InGameUI::ShowPaused(false);
    } else {
      m_PausedByMenu = true;
      s->SetPaused(true);
    }
  }
  if (KeybindingsEnabled()) EnableKeybindings(false);
  if (Result r = CUISDialog::Show()) return r;
  // The menu covers the game: the console goes, with the log a line left shown (developer mode
  // keeps the log), so that no button of the menu or of the questions it opens lies under them.
  ZUN::GameConsole::HideUnderScreen();
  if (!ZUN::Albums::HasAlbums()) ModifyChildStyle(kIdGallery, kStyleDisabled, 0, true);
  const bool saves = HasSavedGames();
  ModifyChildStyle(kIdLoad, saves ? 0 : kStyleDisabled, saves ? kStyleDisabled : 0, true);
  return nullptr;
}

namespace {

// The question before the game menu's Restart replaces won missions. It lies over the in-game
// interface, as the quit confirmation does, not inside the menu, which would cut it to its size:
// Yes restarts and closes the menu, No closes the question alone; either deletes it.
class CRestartConfirmDlg : public CConfirmDlg {
 public:
  explicit CRestartConfirmDlg(CWindow* parent)
      : CConfirmDlg(parent, CMainMenuDlg::kReplaceWinsLayout, nullptr) {}
  MessageResult HandleMessage(CMessage* message) override {
    if (IsCommand(message) && CommandId(message) == kIdYes) {
      ZUN::GameRun::RequestChangeWorldReplacingWins(ZUN::GameRun::ReloadWorldPath());
      ZUN::InGameUI::ShowInGameMainMenu(false);
    }
    return CConfirmDlg::HandleMessage(message);
  }
};

}  // namespace

void CInGameMainMenuDlg::Restart() {
  // The world a restart loads is the one being played, however its game began.
  if (ZUN::GameState::GetCurrentChallenge() ||
      !ZUN::GameState::StartReplacesWonMissions(ZUN::GameRun::ReloadWorldPath())) {
    ZUN::GameRun::RequestReloadWorld();
    ZUN::InGameUI::ShowInGameMainMenu(false);
    return;
  }
  // Won missions are not given up without a word: a question that cannot be shown restarts
  // nothing.
  CWindow* ui = ZUN::InGameUI::GetInGameInterface();
  auto* question = ui ? new CRestartConfirmDlg(ui) : nullptr;
  if (!question || question->Show()) {
    KOB_ERROR(g_CatInGameMenu, "%s cannot ask before a restart replaces won missions",
              CMainMenuDlg::kReplaceWinsLayout);
    delete question;
    return;
  }
  CMainMenuDlg::WordReplaceWins(question, ZUN::GameRun::ReloadWorldPath());
  // Until it is answered nothing under it takes a click.
  question->SetCatchAll(true);
}

MessageResult CInGameMainMenuDlg::HandleMessage(CMessage* message) {
  if (!IsCommand(message)) return CUIKOBDialog::HandleMessage(message);
  switch (CommandId(message)) {
    case kIdSave:
      ZUN::GameState::QuickSave();
      ZUN::InGameUI::ShowInGameMainMenu(false);
      return 0;
    case kIdLoad:
      CLoadGameDlg::Open(ZUN::InGameUI::GetInGameInterface(), this, LoadFilter());
      return 0;
    case kIdOptions:
      ZUN::InGameUI::ShowOptions(true);
      return 0;
    case kIdResume:
      ZUN::InGameUI::ShowInGameMainMenu(false);
      return 0;
    case kIdQuit:
      if (CWindow* ui = ZUN::InGameUI::GetInGameInterface()) new CQuitConfirmDlg(ui);
      return 0;
    case kIdRestart:
      Restart();
      return 0;
    case kIdGallery:
      // The menu goes first: closing it resumes the game it paused, and the gallery then pauses
      // the game for as long as it is open.
      ZUN::InGameUI::ShowInGameMainMenu(false);
      ZUN::Albums::OpenGallery(ZUN::GetDesktop());
      return 0;
    case 4099:
      return 0;
    default:
      return CUIKOBDialog::HandleMessage(message);
  }
}

CWindow* CreateInGameMainMenuPanel(CInGameInterfaceDlg* owner) {
  return new CInGameMainMenuDlg(owner);
}

// ---- Quit confirmation

CQuitConfirmDlg::CQuitConfirmDlg(CWindow* parent) : CUIKOBDialog(parent) {
  SetCatchAll(true);
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatInGameMenu, "%s not loaded: %s", kLayout, r);
    return;
  }
  if (CUISDialog::Show()) return;
  if (m_Parent) {
    const Rect& p = m_Parent->Bounds();
    Rect r = m_Rect;
    Rect::CenterAt(r, Point{s16((p.left + p.right) / 2), s16((p.top + p.bottom) / 2)});
    SetRect(r, true, true);
  }
  m_Ready = true;
}

bool CQuitConfirmDlg::HitTest(Point) { return true; }

MessageResult CQuitConfirmDlg::HandleMessage(CMessage* message) {
  if (!IsCommand(message)) return CUIKOBDialog::HandleMessage(message);
  const s32 id = CommandId(message);
  if (id == kIdCancel)
    Close(0);
  else if (id == kIdQuit)
    Quit();
  return 0;
}

s32 CQuitConfirmDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  if (event.kind == kKeyDownEvent) {
    if (event.vk == kKeyReturn) {
      Quit();
    } else if (event.vk == kKeyEscape) {
      Close(0);
    }
  }
  return 0;
}

void CQuitConfirmDlg::Quit() {
  if (TAZ::GameSession* s = Session()) s->SetPaused(false);
  RequestMainMenuWorld();
  ZUN::InGameUI::ShowInGameMainMenu(false);
  Close(0);
}

// ---- Game over

GameOverDlg::GameOverDlg(CWindow* parent) : CUIKOBDialog(parent) {
  // Nothing beside it takes a click: the game under it is over.
  SetCatchAll(true);
  if (TAZ::GameSession* s = Session()) s->SetPaused(true);
}

GameOverDlg* GameOverDlg::Create(CWindow* parent) {
  auto* dialog = new GameOverDlg(parent);
  if (Result r = dialog->Load(kLayout)) KOB_ERROR(g_CatInGameMenu, "%s not loaded: %s", kLayout, r);
  dialog->Show();
  return dialog;
}

MessageResult GameOverDlg::HandleMessage(CMessage* message) {
  if (!IsCommand(message)) return CUIKOBDialog::HandleMessage(message);
  // Closing deletes this window: nothing of it is touched afterwards.
  ZUN::InGameUI::ShowGameOver(false);
  if (const ZUN::Mission* mission = ZUN::Campaign::GetCurrentMission()) {
    const KOB::Atom id = mission->id;
    ZUN::Campaign::SetCurrentResult(1);  // failed
    ZUN::GameState::ChangeMission(id);
  } else {
    RequestMainMenuWorld();
  }
  return 0;
}

CWindow* CreateGameOverPanel(CInGameInterfaceDlg* owner) { return GameOverDlg::Create(owner); }

}  // namespace DOKA
