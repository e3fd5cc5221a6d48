#include "ZUN/screens/MainMenuDlg.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiConsole.h"
#include "DOKA/uiFrame.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiLayoutDamage.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/crVersion.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "TAZSC/scNative.h"
#include "ZUN/modes/ChallengeMode.h"
#include "ZUN/screens/ChallengeMapDlg.h"
#include "ZUN/screens/ChangePlayerDlg.h"
#include "ZUN/screens/CreditsDlg.h"
#include "ZUN/screens/FreeBuildDlg.h"
#include "ZUN/screens/GalleryDlg.h"
#include "ZUN/screens/LoadGameDlg.h"
#include "ZUN/screens/MessageDlg.h"
#include "ZUN/screens/OptionsDlg.h"
#include "ZUN/screens/SaveList.h"
#include "ZUN/shell/FileFailures.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/SaveGame.h"
#include "ZUN/shell/UpdateCheck.h"
#include "ZUN/shell/UserProfiles.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatMainMenu("MainMenu", true, 0);
CMainMenuDlg* g_Menu = nullptr;
// Why the last menu made did not load or show; null when it did.
Result g_Failure = nullptr;
CCreditsDlg* g_Credits = nullptr;
bool g_CreditsRequested = false;

// The default size when the layout has no background control.
constexpr s32 kDefaultWidth = 1024;
constexpr s32 kDefaultHeight = 768;

}  // namespace

const s32 CMainMenuDlg::kPageA[] = {4226, 4227, 4228, 4240, 4241, 4242, 4243, 0};
const s32 CMainMenuDlg::kPageB[] = {4111, 4160, 4112, 4113, 4377, 4119, 4110,
                                    4120, 4225, 4227, 4179, 4180, 4181, 4224, 0};

CMainMenuDlg::CMainMenuDlg(CWindow* parent)
    : CUIKOBDialog(parent), m_Backgrounds(kBackgroundFolder) {
  SetBackdrop(true);
  g_Menu = this;
  g_Failure = Load(kLayout);
  // A file that lost some of its buttons is no menu to offer, whatever else failed.
  if (GetMissingObjectCount()) g_Failure = LAYOUTOBJECTMISSING;
  if (!g_Failure) g_Failure = Show();
  if (!g_Failure) {
    UpdateOwnButtons();
    m_Ready = true;
    if (g_CreditsRequested) {
      g_CreditsRequested = false;
      OpenCredits();
    }
  }
}

CMainMenuDlg::~CMainMenuDlg() {
  if (g_Menu == this) g_Menu = nullptr;
  delete std::exchange(m_ResolutionConfirm, nullptr);
  delete std::exchange(m_Options, nullptr);
  delete std::exchange(g_Credits, nullptr);
  ReleaseBackground();
}

void CMainMenuDlg::Open() {
  CWindow* desktop = ZUN::GetDesktop();
  if (g_Menu || !desktop) return;
  CMainMenuDlg* menu = OpenSingle(g_Menu, [desktop] { return new CMainMenuDlg(desktop); });
  // Without its menu the player could do nothing but quit.
  if (!menu && IsDamagedLayout(g_Failure)) ZUN::FatalLayout("main menu", kLayout, g_Failure);
  if (!menu && g_Failure) KOB_ERROR(g_CatMainMenu, "%s not loaded: %s", kLayout, g_Failure);
  if (menu) {
    desktop->MoveChildToBottom(menu, true);
    // The console's log goes beneath it.
    FitConsoleLog();
  }
}

bool CMainMenuDlg::IsOpen() { return g_Menu != nullptr; }
CMainMenuDlg* CMainMenuDlg::Get() { return g_Menu; }

void CMainMenuDlg::CloseMenu() {
  if (g_Menu) g_Menu->Close(0);
}

void CMainMenuDlg::SetVisible(bool visible) {
  if (!g_Menu) return;
  if (visible)
    g_Menu->ModifyStyle(kStyleVisible, 0, true);
  else
    g_Menu->ModifyStyle(0, kStyleVisible, true);
  FitConsoleLog();
}

void CMainMenuDlg::UpdateButtons() {
  if (g_Menu) g_Menu->UpdateOwnButtons();
}

void CMainMenuDlg::UpdatePlayerName() {
  if (g_Menu) g_Menu->UpdateOwnPlayerName();
}

void CMainMenuDlg::ShowMessage(const char* title, const char* text, const char* layout) {
  if (!g_Menu) return;
  OpenDetached<COKMsgBoxDlg>([&] { return new COKMsgBoxDlg(g_Menu, title, text, kMessageAnchor, layout); });
  g_Menu->UpdateCover();
}

bool CMainMenuDlg::TakeCreditsRequest() { return std::exchange(g_CreditsRequested, false); }

void CMainMenuDlg::CloseSubDialog() {
  delete std::exchange(g_Credits, nullptr);
  SetVisible(true);
}

void CMainMenuDlg::OpenCredits() {
  CWindow* desktop = ZUN::GetDesktop();
  if (g_Credits || !desktop) return;
  if (OpenSingle(g_Credits, [desktop] { return new CCreditsDlg(desktop); })) SetVisible(false);
}

void CMainMenuDlg::RequestCredits() { g_CreditsRequested = true; }
CCreditsDlg* CMainMenuDlg::GetCredits() { return g_Credits; }

bool CMainMenuDlg::SetBackgroundOf(CWindow* frame) {
  if (!g_Menu) return false;
  CBitmap* picture = g_Menu->m_BackgroundPicture;
  CUIDarkFrame* dark = DOKA::QueryClass<CUIDarkFrame>(frame);
  if (!dark) return true;
  dark->SetImage(picture);
  if (picture) {
    Rect r{0, 0, s16(dark->GetImageWidth() - 1), s16(dark->GetImageHeight() - 1)};
    if (CWindow* parent = dark->GetParent()) Rect::CenterOn(r, parent->Bounds());
    dark->SetRect(r, true, false);
  }
  return true;
}

void CMainMenuDlg::OpenOptions() {
  if (m_Options) return;
  COptionsDlg* options = KeepIfReady(new COptionsDlg(this));
  if (!options) return;
  m_Options = options;
  Rect r = options->Bounds();
  Rect::CenterOn(r, m_Rect);
  options->SetRect(r, true, true);
  UpdateCover();
}

void CMainMenuDlg::CloseOptions() {
  if (!g_Menu) return;
  delete std::exchange(g_Menu->m_Options, nullptr);
  g_Menu->UpdateCover();
}

void CMainMenuDlg::ApplyOptions() {
  if (g_Menu && g_Menu->m_Options) g_Menu->m_Options->Apply(false);
}

void CMainMenuDlg::OpenResolutionConfirm() {
  if (!g_Menu) return;
  delete std::exchange(g_Menu->m_ResolutionConfirm, nullptr);
  g_Menu->m_ResolutionConfirm = KeepIfReady(new CResolutionConfirmDlg(g_Menu));
  g_Menu->UpdateCover();
}

void CMainMenuDlg::CloseResolutionConfirm() {
  if (!g_Menu) return;
  delete std::exchange(g_Menu->m_ResolutionConfirm, nullptr);
  g_Menu->UpdateCover();
}

void CMainMenuDlg::PostCoverCheck() {
  CMessageHeap* queue = Queue();
  if (!queue || !queue->FindMessage(this, kMsgCoverCheck, nullptr, nullptr))
    PostMessage(this, kMsgCoverCheck, 0, 0, 0);
}

void CMainMenuDlg::UpdateCover() {
  bool covered = false;
  for (CWindow* c = m_FirstChild; c && !covered; c = c->GetNextSibling())
    if (CUIKOBDialog* d = DOKA::QueryClass<CUIKOBDialog>(c))
      covered = d->GetCatchAll() && d->HasStyle(kStyleVisible);
  if (covered == m_Covered) return;
  m_Covered = covered;
  if (covered) {
    m_CoveredButtons.clear();
    for (CWindow* c = m_FirstChild; c; c = c->GetNextSibling()) {
      const s32 id = c->GetId();
      // The logo is a picture, not a button to press; a button without id is a decoration.
      if (id == 0 || id == kLogoText || id == kLogoImage || !DOKA::QueryClass<CUIButton>(c) ||
          !c->HasStyle(kStyleVisible))
        continue;
      m_CoveredButtons.push_back(id);
    }
    for (s32 id : m_CoveredButtons) ModifyChildStyle(id, 0, kStyleVisible, true);
    return;
  }
  for (s32 id : m_CoveredButtons) ModifyChildStyle(id, kStyleVisible, 0, true);
  m_CoveredButtons.clear();
}

Result CMainMenuDlg::Show() {
  if (Result r = CUISDialog::Show()) return r;
  KOB::IVersion* version = ZUN::GameVersion.Get();
  if (version) {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%02d.%03d", version->GetMajor(), version->GetMinor(),
                  version->GetBuild());
    for (s32 id : {kVersion, kVersion2})
      if (CUITextW* t = GetControl<CUITextW>(id)) t->SetText(text, true);
  }
  // The controls follow by their layout weights: the panel stays in the middle.
  if (m_Parent) SetRect(m_Parent->Bounds(), true, true);
  Enable(kChallenges, ZUN::ChallengeMode::AreChallengesLoaded());
  Enable(kContinueChallenge, ZUN::GameState::HasChallengeAutosave());
  ShowList(kPageA, false);
  ShowList(kPageB, true);
  // One poll chain however often the menu is shown: each poll posts the next.
  CMessageHeap* queue = Queue();
  if (!queue || !queue->FindMessage(this, kMsgUpdatePoll, nullptr, nullptr))
    PostMessage(this, kMsgUpdatePoll, 0, 0, 0);
  UpdateOwnPlayerName();
  return nullptr;
}

void CMainMenuDlg::UpdateOwnPlayerName() {
  ZUN::UserProfile* player = ZUN::UserProfiles::Instance().GetCurrent();
  if (!player) return;
  if (CUITextW* t = GetControl<CUITextW>(kPlayerName)) t->SetText(player->GetName().c_str(), true);
}

void CMainMenuDlg::UpdateOwnButtons() {
  FindNewestSaves(m_TutorialSave, m_CampaignSave, m_ChallengeSave, m_FreeBuildSave);
  Enable(kContinueTutorial, !m_TutorialSave.empty());
  Enable(kContinueCampaign, !m_CampaignSave.empty());
  Enable(kLoadCampaign, !m_CampaignSave.empty());
  // The campaign map shows where a campaign goes on: it opens once one has been played.
  Enable(kCampaignScreen, !m_CampaignSave.empty());
  Enable(kContinueChallenge, !m_ChallengeSave.empty());
  Enable(kLoadChallenge, !m_ChallengeSave.empty());
  Enable(kContinueFreeBuild, !m_FreeBuildSave.empty());
  Enable(kLoadFreeBuild, !m_FreeBuildSave.empty());
  const bool albums = ZUN::Albums::HasAlbums();
  Enable(kGallery, albums);
  Enable(kGallery2, albums);
  PlaceLogo(true);
}

void CMainMenuDlg::Enable(s32 id, bool on) {
  if (on)
    ModifyChildStyle(id, 0, kStyleDisabled, true);
  else
    ModifyChildStyle(id, kStyleDisabled, 0, true);
}

void CMainMenuDlg::ShowList(const s32* ids, bool show) {
  for (; *ids; ++ids)
    if (show)
      ModifyChildStyle(*ids, kStyleVisible, 0, true);
    else
      ModifyChildStyle(*ids, 0, kStyleVisible, true);
}

void CMainMenuDlg::PlaceLogo(bool choose) {
  CUIButton* image = GetControl<CUIButton>(kLogoImage);
  CUIButton* text = GetControl<CUIButton>(kLogoText);
  const bool hasImage = image && image->GetImage();
  if (hasImage && text) {
    Rect r{0, 0, s16(image->GetCellWidth() - 1), s16(image->GetCellHeight() - 1)};
    Rect::CenterOn(r, text->Bounds());
    image->SetRect(r, true, false);
  }
  if (!choose) return;
  if (image) image->ModifyStyle(hasImage ? kStyleVisible : 0, hasImage ? 0 : kStyleVisible, true);
  if (text) text->ModifyStyle(hasImage ? 0 : kStyleVisible, hasImage ? kStyleVisible : 0, true);
}

void CMainMenuDlg::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  // The options, the question over a new display mode and the other dialogs opened over the menu
  // follow it.
  const DialogPlaces places(this);
  CUIDialog::SetRect(rect, redraw, moveChildren);
  places.PlaceAgain();
  PickBackground();
  PlaceLogo(false);
}

void CMainMenuDlg::ReleaseBackground() {
  if (!m_BackgroundPicture) return;
  if (CUIDarkFrame* frame = GetControl<CUIDarkFrame>(kBackground))
    if (frame->GetImage() == m_BackgroundPicture) frame->SetImage(nullptr);
  void* object = m_BackgroundPicture;
  m_BackgroundPicture = nullptr;
  if (CRL* loader = GetResourceLoader()) loader->Release(RES_IMAGE, &object);
}

void CMainMenuDlg::PickBackground() {
  CUIDarkFrame* frame = GetControl<CUIDarkFrame>(kBackground);
  const s32 w = frame ? frame->Bounds().Width() : kDefaultWidth;
  const s32 h = frame ? frame->Bounds().Height() : kDefaultHeight;
  m_BackgroundName = m_Backgrounds.FindName(w, h);
  if (!frame || m_BackgroundName.empty()) return;
  if (frame->GetImage() && frame->GetImageWidth() == w && frame->GetImageHeight() == h) return;
  CRL* loader = GetResourceLoader();
  void* object = nullptr;
  if (!loader || loader->Load(RES_IMAGE, m_BackgroundName.c_str(), &object, -1) || !object) return;
  ReleaseBackground();
  m_BackgroundPicture = static_cast<CBitmap*>(object);
  frame->SetImage(m_BackgroundPicture);
  Rect r{0, 0, s16(frame->GetImageWidth() - 1), s16(frame->GetImageHeight() - 1)};
  Rect::CenterOn(r, m_Rect);
  frame->SetRect(r, true, false);
}

bool CMainMenuDlg::Continue(const std::string& path) {
  if (path.empty() || !KOB::FS::Exists(path.c_str())) return false;
  ZUN::GameRun::RequestLoadGame(path);
  return true;
}

void CMainMenuDlg::WordReplaceWins(CConfirmDlg* question, const std::string& world) {
  std::string folder = world;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (!question || !ZUN::GameState::IsTutorialWorld(folder)) return;
  std::string text;
  KOB::Translate(text, kReplaceWinsTutorialText);
  question->SetText(text.c_str());
}

void CMainMenuDlg::StartWorld(const char* world) {
  if (m_ReplaceQuestion) return;
  if (!ZUN::GameState::StartReplacesWonMissions(world)) {
    ZUN::GameRun::RequestChangeWorld(world);
    Close(0);
    return;
  }
  // Won missions are not given up without a word: a question that cannot be shown starts
  // nothing.
  auto* question = new CConfirmDlg(this, kReplaceWinsLayout, this);
  if (question->Show()) {
    KOB_ERROR(g_CatMainMenu, "%s cannot ask before %s replaces won missions", kReplaceWinsLayout, world);
    delete question;
    return;
  }
  WordReplaceWins(question, world);
  // Until it is answered the menu under it takes no clicks.
  question->SetCatchAll(true);
  m_ReplaceQuestion = question;
  m_AskedWorld = world;
  UpdateCover();
}

MessageResult CMainMenuDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCoverCheck) {
    UpdateCover();
    return 0;
  }
  // A button may open a dialog over the menu (or close the menu), and a dialog that closes asks
  // its parent before it goes.
  if (message->code == kMsgCommand || message->code == kMsgCloseRequest) PostCoverCheck();
  if (message->code == kMsgUpdatePoll) {
    PostMessage(this, kMsgUpdatePoll, 0, 0, kUpdatePollMs);
    Enable(kUpdateNotice, ZUN::UpdateCheck::HasUpdateFile());
    if (CUIButton* b = GetControl<CUIButton>(kUpdateNotice))
      b->SetRow(ZUN::UpdateCheck::IsNewUpdate() ? 1 : 0, true);
    return 0;
  }
  if (m_ReplaceQuestion && message->SourceWindow() == m_ReplaceQuestion &&
      (message->code == CConfirmDlg::kAnswerYes || message->code == CConfirmDlg::kAnswerNo)) {
    delete std::exchange(m_ReplaceQuestion, nullptr);
    UpdateCover();
    if (message->code == CConfirmDlg::kAnswerYes) {
      ZUN::GameRun::RequestChangeWorldReplacingWins(m_AskedWorld);
      Close(0);
    }
    return 0;
  }
  if (message->code != kMsgCommand) return CUIKOBDialog::HandleMessage(message);
  const s32 id = s32(u32(message->param1));
  switch (id) {
    case kContinueCampaign:
      if (Continue(m_CampaignSave)) Close(0);
      return 0;
    case kContinueTutorial:
      if (Continue(m_TutorialSave)) Close(0);
      return 0;
    case kContinueChallenge:
      if (Continue(m_ChallengeSave)) Close(0);
      return 0;
    case kContinueFreeBuild:
      if (Continue(m_FreeBuildSave)) Close(0);
      return 0;
    case kStartCampaign:
      StartWorld(kCampaignWorld);
      return 0;
    case kTutorial:
      StartWorld(kTutorialWorld);
      return 0;
    case kCollection:
      StartWorld(kCollectionWorld);
      return 0;
    case kCampaignScreen:
      StartWorld(kCampaignScreenWorld);
      return 0;
    case kUpdateNotice:
      if (CUIButton* b = GetControl<CUIButton>(kUpdateNotice)) b->SetRow(0, true);
      ZUN::UpdateCheck::ShowNotice(ZUN::GetDesktop());
      return 0;
    case kQuit:
      ZUN::GameRun::RequestQuit();
      Close(0);
      return 0;
    case kOptions:
      OpenOptions();
      return 0;
    case kCredits:
      OpenCredits();
      break;
    case kPlayerChoice:
      CChangePlayerDlg::Open(this);
      break;
    case 4180:
      ModifyChildStyle(4181, kStyleDisabled, 0, true);
      return 0;
    case kLoadFreeBuild:
    case kLoadCampaign:
    case kLoadChallenge:
      CLoadGameDlg::Open(this, this,
                         KOB::Atom(id == kLoadFreeBuild ? ZUN::GameState::kTypeNormal
                                   : id == kLoadCampaign ? ZUN::GameState::kTypeCampaign
                                                         : ZUN::GameState::kTypeChallenge));
      return 0;
    case kChallengeMap:
      CChallengeMapDlgNew::Open(this);
      break;
    case kGallery:
    case kGallery2:
      ZUN::Albums::OpenGallery(ZUN::GetDesktop());
      break;
    case kFreeBuild:
      CFreeBuildDlg::Open(this);
      break;
    case kBack:
      ShowList(kPageA, false);
      ShowList(kPageB, true);
      break;
    default:
      break;
  }
  return CUIKOBDialog::HandleMessage(message);
}

s32 CMainMenuDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  for (CWindow* child = m_FirstChild; child;) {
    CWindow* next = child->GetNextSibling();
    if (CUIKOBDialog* dialog = DOKA::QueryClass<CUIKOBDialog>(child)) {
      const s32 answer = dialog->OnTerminalKey(event);
      if (answer != 1) return answer;
    }
    child = next;
  }
  return 0;
}

}  // namespace DOKA

namespace ZUN {

namespace {

KOB::s32 NativeMainMenuOpen(TAZSC::CInterpreter&) {
  DOKA::CMainMenuDlg::Open();
  return TAZSC::kNativeDone;
}

}  // namespace

void RegisterMainMenuNatives() {
  if (const char* err = TAZSC::RegisterNative(NativeMainMenuOpen, "void MainMenuOpen()"))
    KOB_ERROR(DOKA::g_CatMainMenu, "Cannot register void MainMenuOpen(): %s", err);
}

}  // namespace ZUN
