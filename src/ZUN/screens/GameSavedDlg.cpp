/*
 * Builds the notice from a save file on disk and takes any command as the wish to close it. The
 * constructor reads the description and thumbnail, loads the layout, fills in the texts, centres
 * the window on its parent and puts the thumbnail on a button. A layout that fails to load or show
 * ends the constructor early, before m_Ready is set.
 */
#include "ZUN/screens/GameSavedDlg.h"

#include "DOKA/uiBitmap.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiMessage.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDateTime.h"
#include "KOB/crDebug.h"
#include "KOB/crTerminal.h"
#include "KOB/fsUtil.h"
#include "KOB/loc.h"
#include "ZUN/screens/LoadGameDlg.h"
#include "ZUN/shell/SaveGame.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatGameSaved("GameSaved", true, 0);

void SetText(CUIKOBDialog* dialog, s32 id, const std::string& text) {
  if (CUITextW* t = dialog->GetControl<CUITextW>(id)) t->SetText(text.c_str(), true);
}

}  // namespace

CGameSavedDlg* CGameSavedDlg::Open(CWindow* parent, const char* path) {
  if (!parent || !path) return nullptr;
  return OpenDetached<CGameSavedDlg>([&] { return new CGameSavedDlg(parent, path); });
}

CGameSavedDlg::CGameSavedDlg(CWindow* parent, const char* path) : CUIKOBDialog(parent) {
  SetCatchAll(true);
  CBitmap* thumbnail = nullptr;
  // An unreadable description is only logged: the notice still opens with whatever m_Description
  // holds.
  if (!ZUN::GameState::ReadSaveThumbnail(path, m_Description, thumbnail))
    KOB_ERROR(g_CatGameSaved, "The description of %s cannot be read", path);
  m_Thumbnail.reset(thumbnail);
  if (Result r = Load(kLayout)) {
    KOB_ERROR(g_CatGameSaved, "%s not loaded: %s", kLayout, r);
    return;
  }
  if (Show()) return;
  SetText(this, kIdKind, SaveKindText(m_Description.type, true));
  std::string realm;
  KOB::TranslateString(realm, m_Description.realmText);
  SetText(this, kIdRealm, realm);
  KOB::DateTime time;
  time.Clear();
  // A failed lookup leaves the cleared time to be formatted; it must not stop the notice.
  try {
    KOB::FS::GetModificationTime(path, time);
  } catch (const KOB::Exception&) {
  }
  SetText(this, kIdTime, time.FormatDateTime());
  if (m_Parent) {
    Rect r = m_Rect;
    Rect::CenterOn(r, m_Parent->Bounds());
    SetRect(r, true, true);
  }
  ShowThumbnailButton(this, m_ThumbnailButton, m_Thumbnail.get(), kIdThumbnail);
  m_Ready = true;
}

CGameSavedDlg::~CGameSavedDlg() {
  // m_Thumbnail frees the bitmap after this body, so the button lets go of it and is deleted
  // first.
  if (m_ThumbnailButton) {
    m_ThumbnailButton->SetImage(nullptr, -1, -1, "AAAAA", 1);
    delete m_ThumbnailButton;
  }
}

bool CGameSavedDlg::HitTest(Point) { return true; }

MessageResult CGameSavedDlg::HandleMessage(CMessage* message) {
  if (message->code != kMsgCommand) return CUIKOBDialog::HandleMessage(message);
  Close(0);
  return 0;
}

s32 CGameSavedDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  // Virtual keys 13 and 27 are Enter and Escape.
  if (event.kind == KOB::Terminal::KEY_DOWN && (event.vk == 13 || event.vk == 27)) Close(0);
  return 0;
}

}  // namespace DOKA
