// The notice shown after the player saved a game: the save's kind, realm, time and thumbnail. It
// is detached: nothing keeps it, and it deletes itself when it closes.
#pragma once
#include <memory>

#include "DOKA/uiSDialog.h"
#include "ZUN/shell/GameState.h"

namespace DOKA {

class CBitmap;
class CUIButton;

class CGameSavedDlg : public CUIKOBDialog {
  DOKA_CLASS(CGameSavedDlg, CUIKOBDialog)
 public:
  enum : s32 { kIdKind = 4098, kIdRealm = 4099, kIdTime = 4100, kIdThumbnail = 4112 };
  static constexpr const char* kLayout = "data/doka/GameSaved.ini";

  // Opens the notice of the slot file at path on parent; null (nothing open) when its layout
  // does not load.
  static CGameSavedDlg* Open(CWindow* parent, const char* path);

  ~CGameSavedDlg() override;
  bool HitTest(Point p) override;
  MessageResult HandleMessage(CMessage* message) override;
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  bool IsReady() const { return m_Ready; }
  const ZUN::GameState::SaveInfo& GetDescription() const { return m_Description; }
  CUIButton* GetThumbnailButton() const { return m_ThumbnailButton; }

 private:
  CGameSavedDlg(CWindow* parent, const char* path);

  ZUN::GameState::SaveInfo m_Description;
  std::unique_ptr<CBitmap> m_Thumbnail;
  CUIButton* m_ThumbnailButton = nullptr;
  bool m_Ready = false;
};

}  // namespace DOKA
