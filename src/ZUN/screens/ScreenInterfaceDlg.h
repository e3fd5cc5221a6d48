// The screen interface: a full-screen layer beside the in-game interface that hosts the mission
// briefing while a mission's text is on screen. One at most, hidden unless a text is shown.
#pragma once
#include "DOKA/uiSDialog.h"

namespace ZUN {
struct Mission;
}

namespace DOKA {

// What the screen interface asks of the briefing it hosts.
class MissionBriefingDlg : public CUIKOBDialog {
  DOKA_CLASS(MissionBriefingDlg, CUIKOBDialog)
 public:
  // Called once the player closed the briefing.
  using CloseCallback = void (*)();

  using CUIKOBDialog::CUIKOBDialog;
  // 0: a mission switch follows the briefing; 2: it only slides away. Show's result.
  virtual Result SetMode(s32 mode) = 0;
  virtual void SetMission(const ZUN::Mission* mission) = 0;
  virtual void SetCloseCallback(CloseCallback callback) = 0;
  // Lets the briefing slide away.
  virtual void StartHide() = 0;
};

class CScreenInterfaceDlg : public CUIKOBDialog {
  DOKA_CLASS(CScreenInterfaceDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/ScreenInterface.ini";
  // The place of the hosted briefing.
  static constexpr s32 kIdPlaceText = 4096;

  // Opens the briefing on parent in mode: the briefing or null (its layout failed).
  using BriefingOpener = MissionBriefingDlg* (*)(CWindow* parent, s32 mode);
  // Installed by the briefing screen; without one no briefing is hosted.
  static void SetBriefingOpener(BriefingOpener opener);

  // Makes the one screen interface on parent unless it exists: loads its layout and, when that
  // succeeds, shows it. Nothing without parent.
  static void Create(CWindow* parent);
  // The screen interface, or null.
  static CScreenInterfaceDlg* Get();
  // Deletes it (nothing without one).
  static void Destroy();

  // The hosted briefing follows its place.
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  // The game dialogs among its children, topmost first.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;
  using CUIKOBDialog::Show;
  // Adds or removes style visible.
  void Show(bool show);

  // Replaces the hosted briefing by one of the mission in mode, placed on its place, with the
  // callback for its closing.
  void ShowMissionText(const ZUN::Mission* mission, s32 mode,
                       MissionBriefingDlg::CloseCallback callback);
  // Lets the hosted briefing slide away; nothing without one.
  void HideText();
  // Deletes the hosted briefing; nothing without one.
  void CloseText();
  MissionBriefingDlg* GetHostedText() const { return m_Hosted; }

  Result GetLoadResult() const { return m_LoadResult; }

 private:
  explicit CScreenInterfaceDlg(CWindow* parent) : CUIKOBDialog(parent) {}
  ~CScreenInterfaceDlg() override;

  Result m_LoadResult = nullptr;
  MissionBriefingDlg* m_Hosted = nullptr;
};

}  // namespace DOKA

// The game state's way to the screen interface; each does nothing without one.
namespace ZUN::ScreenInterface {

void ShowMissionText(const Mission* mission, KOB::s32 mode, void (*closed)());
// Lets the briefing slide away.
void Refresh();
// Deletes the briefing.
void ClearText();

}  // namespace ZUN::ScreenInterface
