// The dialogs that stop or leave a running game, opened over the in-game interface: the in-game
// main menu (the game paused and the key bindings off while it is open), the quit confirmation
// and the game-over window.
#pragma once
#include "DOKA/uiSDialog.h"

namespace DOKA {

class CInGameInterfaceDlg;

class CInGameMainMenuDlg : public CUIKOBDialog {
  DOKA_CLASS(CInGameMainMenuDlg, CUIKOBDialog)
 public:
  enum {
    kIdSave = 4096,
    kIdLoad = 4097,
    kIdOptions = 4098,
    kIdResume = 4100,
    kIdGallery = 4101,
    kIdQuit = 4102,
    kIdRestart = 4103,
  };
  static constexpr const char* kLayout = "data/doka/ingamemainmenu.ini";
  static constexpr const char* kFreeBuildLayout = "data/doka/ingamemainmenu_freebuild.ini";

  // Loads the layout of the game's mode and shows the menu whatever the load gave.
  explicit CInGameMainMenuDlg(CWindow* parent);
  // Turns the key bindings back on and resumes the game when the menu paused it; otherwise
  // shows the paused label again.
  ~CInGameMainMenuDlg() override;
  MessageResult HandleMessage(CMessage* message) override;
  // Pauses the game (or hides the paused label of a game paused already), turns the key
  // bindings off, enables loading only when a save exists, and disables the buttons whose
  // screens are missing.
  Result Show() override;

  bool IsPausedByMenu() const { return m_PausedByMenu; }
  Result GetLoadResult() const { return m_LoadResult; }

 private:
  // Loads the world again and closes the menu; when that would replace an autosave holding won
  // missions, asks first, over the in-game interface (yes restarts, no leaves the menu and the
  // game as they were).
  void Restart();

  bool m_PausedByMenu = false;
  Result m_LoadResult = nullptr;
};

// Asks before the game is left for the main-menu world; takes every click and key while open.
class CQuitConfirmDlg : public CUIKOBDialog {
  DOKA_CLASS(CQuitConfirmDlg, CUIKOBDialog)
 public:
  enum { kIdQuit = 4096, kIdCancel = 4097 };
  static constexpr const char* kLayout = "data/doka/QuitConfirm.ini";

  explicit CQuitConfirmDlg(CWindow* parent);
  bool HitTest(Point p) override;
  MessageResult HandleMessage(CMessage* message) override;
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;
  bool IsReady() const { return m_Ready; }

 private:
  // Resumes the session, asks for the main-menu world, closes the menu and this dialog.
  void Quit();
  bool m_Ready = false;
};

// The end of a lost game: any button replays a campaign mission or returns to the main menu.
class GameOverDlg : public CUIKOBDialog {
  DOKA_CLASS(GameOverDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "Data/doka/GameOver.ini";
  // Pauses the session.
  explicit GameOverDlg(CWindow* parent);
  // Loads the layout and shows the window whatever the load gave.
  static GameOverDlg* Create(CWindow* parent);
  MessageResult HandleMessage(CMessage* message) override;
};

CWindow* CreateInGameMainMenuPanel(CInGameInterfaceDlg* owner);
CWindow* CreateGameOverPanel(CInGameInterfaceDlg* owner);

}  // namespace DOKA
