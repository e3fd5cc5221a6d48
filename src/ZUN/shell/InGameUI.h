// The interface host: the game's one interface stack on the renderer (resource loader, message
// queue, terminal, OS window, desktop), the transparent main layer window that parents every game
// dialog, the three overlay dialogs (in-game, editor and screen interface), keys of the main
// window for the game dialogs, the tooltip hooks, and the flat set of functions through which the
// rest of the game opens, closes and asks about the windows of the in-game interface. Main thread
// only. Every function does nothing (and gives false, 0 or null) while its part is missing.
#pragma once
#include "DOKA/uiWindow.h"
#include "KOB/crTerminal.h"
#include "KOB/crTypes.h"

namespace DOKA {
class CInGameInterfaceDlg;
class CEditorInterfaceDlg;
class CUIControl;
class XJTerminal;

// The parent of every game dialog, covering the desktop. Only its children take the mouse: input
// on its empty parts reaches the desktop below, which passes it on to the game.
class CMainLayerWnd : public CWindow {
 public:
  using CWindow::CWindow;
  bool HitTest(Point p) override;
  // The window's new size (sent by the desktop before it repaints): FitScreensToWindow.
  MessageResult HandleMessage(CMessage* message) override;
};

// The host's input listener of the main window: key events go to the game dialogs on the main
// layer, topmost first; a size change resizes the layer and the overlays.
class DOKATerminalTarget : public KOB::Terminal::Target {
 public:
  // The first answer of a game dialog other than 1; 1 (the event goes on) when none used it.
  int OnKey(const KOB::Terminal::KeyEvent& event) override;
  // Code 0 (the size or display mode changed): the desktop marked dirty and the screens fitted to
  // the window (FitScreensToWindow). Always 1.
  int OnNotify(int code) override;
};

}  // namespace DOKA

namespace XJ {
class RenderDevice;
}

namespace ZUN {

struct MessageBoxRequest;

// The terminal on the renderer; null without an interface.
DOKA::XJTerminal* GetTerminal();
// The main layer window, parent of every game dialog; null without an interface.
DOKA::CWindow* GetDesktop();
// Places every window of the interface on a window of the current size as a start at that size
// would: the main layer and the full-screen screens take the whole window (each places what it
// holds), the dialogs opened over the layer and over the main menu follow them, and the console
// its bottom edge. Nothing while the window is minimised.
void FitScreensToWindow();

// Runs "Data/Scripts/Functions/SelectionRefresh.vqs" to completion without arguments, when a game
// has started. Its result; 0 when the script is missing or fails.
KOB::s32 RunSelectionRefreshScript();
// Runs "Data/Scripts/Functions/SelectionChange.vqs" to completion with the two arguments 0 and 0,
// whenever a placement or a tool is dropped. Its result; 0 when the script is missing or fails.
KOB::s32 RunSelectionChangeScript();
// The script native "void ShowTestDOKADlg()": the framework's options test dialog on the main
// layer.
void RegisterTestDialogNative();

namespace InGameUI {

// Builds the interface stack on the render device (nothing without one, or when it exists): the
// resource loader, the queue (1024 messages, 10 filters), the terminal, its OS window with a
// 32-bit back buffer, the drag-and-drop manager, the desktop painted once, the main layer, the
// hidden in-game, editor and screen interfaces, and the glyph cache. The caller registers the OS
// window (GetTerminal()->GetXJOSWindow()) as an input listener of the main window.
void CreateDesktop(XJ::RenderDevice* device);
// Takes it all down again, the terminal target included.
void DestroyDesktop();
// Appends the host's listener to the main window's listeners (once).
void RegisterTerminalTarget();
// One main-loop pass: the OS window polls and at most 100 due messages are delivered.
void ProcessMessages();
// Draws the interface texture over the frame's target at its own size from the top-left corner.
void Draw();
// Whether the interface takes the keyboard: a window other than the desktop has the focus, or a
// game dialog on the main layer claims the keyboard.
bool IsInputActive();

// The framework's tooltip hooks: show, hide and owner.
void InstallRolloverCallbacks();
// Clears the show and hide hooks (the owner hook stays) and closes the help viewer.
void ClearRolloverCallbacks();
// The show hook: while the cursor is hidden or the window inactive only closes the tooltip;
// below an info button's image cell, else beside the mouse avoiding the control.
void OnRolloverText(const char* text, DOKA::Point point, const DOKA::Rect& rect,
                    DOKA::CUIControl* control);
void HideRolloverText();
DOKA::CUIControl* GetRolloverOwner();

// The overlays; null without an interface.
DOKA::CInGameInterfaceDlg* GetInGameInterface();
DOKA::CEditorInterfaceDlg* GetEditorInterface();

// Forwarders to the in-game interface.
void UpdateModeButtons();
void UpdateSpeedButton();
void ToggleQuestWindow();
bool IsVisible();
void ShowNotifications(bool show);
bool AreNotificationsShown();
// Starts or stops the blinking of one of its buttons (duration 0 or negative: until stopped).
void SetBlinking(KOB::s32 buttonId, bool run, KOB::s32 duration);
void OpenNotificationMessage(KOB::s32 notification);
void CloseNotificationMessage();
bool IsNotificationMessageOf(KOB::s32 notification);
void ShowTradeRoutes(KOB::s32 tradePost);
void ViewTradeRoutes(KOB::s32 townHall);
void CloseTradeRoutes();
// Kinds 2 to 6 close all in-game windows first; then the script message box shows the request.
void ShowMessageBox(const MessageBoxRequest& request);
void CloseMessageBox();
bool IsMessageBoxOpen();
// The request of the open script message box; null when none is open.
const MessageBoxRequest* GetMessageBoxResult();
void ShowQuestWindow(bool show);
void ShowGoalsWindow(bool show);
void ShowObjectInfo(KOB::s32 object, bool largeLayout);
void ShowInfoText(const char* title, const char* text, const char* icon, bool largeLayout);
void HideInfoPanel();
void ShowOptions(bool show);
void ShowEconomy(bool show);
void SetEconomyMinimized(bool minimized);
void StartChooseTarget(KOB::s32 object, const char* className);
void ShowSettlement(bool show);
void ShowResolutionConfirm();
void CloseResolutionConfirm();
void ShowHelp(const char* page);
void HideHelp();
void ShowInGameMainMenu(bool show);
bool IsInGameMainMenuOpen();
void ShowMissionSwitchConfirm(bool show);
void OpenLoadGame();
// Shows or hides the "[[79][Paused][]]" label.
void ShowPaused(bool show);
bool IsPausedShown();
void NotifyScreenshot();
void ShowRomeApproval(bool show);
bool IsRomeApprovalOpen();
// Showing closes all in-game windows first; hiding closes only the game-over window.
void ShowGameOver(bool show);
// True while a window that ends or decides the game stands: the game-over window, a script
// message box of a mission's or the campaign's end, the challenge score or a mission briefing.
// No key reaches the game under it: what the dialogs leave of a key press goes nowhere.
bool IsDecidingWindowOpen();
// The game-saved notice with the save's name.
void ShowGameSaved(const char* saveName);
// The interface's per-update work, then its mode buttons.
void Refresh();
// Refresh, then shows or hides the interface.
void Show(bool show);
// Closes the pie menu, runs the selection-change script, closes the in-game windows (the
// information panel, the notifications panel and the in-game main menu stay) and cancels a
// placement of the construction tool.
void CloseAllWindows();
// Stops the notifications' alert sound, then CloseAllWindows.
void CloseForModeChange();
// Sets the in-game interface's texts again in the language of the moment.
void RefreshTexts();
// Cancels a running choose-target mode.
void CancelChooseTarget();
// The script native "void TogglePause()": pauses or resumes the session and shows or hides the
// paused label.
void RegisterNatives();

}  // namespace InGameUI

}  // namespace ZUN
