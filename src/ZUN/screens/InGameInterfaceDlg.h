// The in-game interface: the full-screen game dialog over the running game that owns the panels
// and windows the game opens over the world. Its layout is blank until those screens exist; their
// operations keep only whether each window is open and log that the screen is not built yet.
#pragma once
#include <string>

#include "DOKA/uiSDialog.h"
#include "TAZSC/scValue.h"

namespace ZUN {

// A script message box as a script asks for it.
struct MessageBoxRequest {
  // 1 OK message, 2 mission won, 3 mission lost, 4 and 5 the same with the second layouts,
  // 6 campaign end.
  KOB::s32 kind = 1;
  std::string text;
  // Empty: the current realm's name.
  std::string title;
  // Where the answer is written; null: nowhere.
  TAZSC::Descriptor result;
};

}  // namespace ZUN

namespace DOKA {

class CInGameInterfaceDlg : public CUIKOBDialog {
  DOKA_CLASS(CInGameInterfaceDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/InGameInterface.ini";

  // Loads the layout; GetLoadResult tells whether it loaded.
  explicit CInGameInterfaceDlg(CWindow* parent);
  ~CInGameInterfaceDlg() override;

  // Never hit while inactive; otherwise only where a child lies under the point, so clicks on
  // its bare parts reach the game world.
  bool HitTest(Point p) override;
  // Mouse events on the interface itself are ignored.
  void OnMouse(u32 code, Point p) override;
  // The game dialogs among its children, topmost first.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;
  // The layout dialog's Show, then the paused label hidden.
  Result Show() override;

  // Shows (style visible) or hides the interface; hiding closes the information panel.
  void Show(bool show);
  bool IsVisible() const { return HasStyle(kStyleVisible); }
  Result GetLoadResult() const { return m_LoadResult; }

  void Update();
  void UpdateModeButtons();
  void UpdateSpeedButton();
  void ToggleQuestWindow();
  void ShowNotifications(bool show);
  bool AreNotificationsShown() const { return m_Open[kNotifications]; }
  void StopNotificationSound();
  void ShowMinimap(bool show);
  void EnableInfoPanel(bool enable);
  void OpenNotificationMessage(KOB::s32 notification);
  void CloseNotificationMessage();
  bool IsNotificationMessageOf(KOB::s32 notification) const;
  void ShowTradeRoutes(KOB::s32 tradePost);
  void ViewTradeRoutes(KOB::s32 townHall);
  void CloseTradeRoutes();
  // Replaces an open message box by one for the request.
  void ShowMessageBox(const ZUN::MessageBoxRequest& request);
  void CloseMessageBox();
  // The open box's request; null without a box.
  const ZUN::MessageBoxRequest* GetMessageBox() const;
  void ShowQuestWindow(bool show);
  void ShowGoalsWindow(bool show);
  void ShowObjectInfo(KOB::s32 object, bool largeLayout);
  void ShowInfoText(const char* title, const char* text, const char* icon, bool largeLayout);
  void HideInfoPanel();
  bool IsInfoPanelOpen() const { return m_Open[kInfoPanel]; }
  void ShowOptions(bool show);
  void ShowEconomy(bool show);
  void SetEconomyMinimized(bool minimized);
  void StartChooseTarget(KOB::s32 object, const char* className);
  void ShowSettlement(bool show);
  void ShowResolutionConfirm();
  void CloseResolutionConfirm();
  // Opens the help viewer on the page (empty: the current one) unless it is open already.
  void ShowHelp(const char* page);
  // Closes the help viewer.
  void HideHelp();
  void ShowInGameMainMenu(bool show);
  bool IsInGameMainMenuOpen() const { return m_Open[kMainMenu]; }
  void ShowMissionSwitchConfirm(bool show);
  void OpenLoadGame();
  void ShowPaused(bool show);
  bool IsPausedShown() const { return m_PausedShown; }
  void NotifyScreenshot();
  void ShowRomeApproval(bool show);
  bool IsRomeApprovalOpen() const { return m_Open[kRomeApproval]; }
  void ShowGameOver(bool show);
  bool IsGameOverOpen() const { return m_Open[kGameOver]; }
  // Windows of the toggle kind that the game state and tests ask about.
  bool IsTradeRoutesOpen() const { return m_Open[kTradeRoutes]; }
  bool IsNotificationMessageOpen() const { return m_Open[kNotificationMessage]; }
  bool IsQuestWindowOpen() const { return m_Open[kQuest]; }
  bool IsGoalsWindowOpen() const { return m_Open[kGoals]; }
  bool IsOptionsOpen() const { return m_Open[kOptions]; }
  bool IsEconomyOpen() const { return m_Open[kEconomy]; }
  bool IsSettlementOpen() const { return m_Open[kSettlement]; }
  bool IsMissionSwitchConfirmOpen() const { return m_Open[kMissionSwitch]; }

 private:
  enum Window {
    kNotifications,
    kNotificationMessage,
    kTradeRoutes,
    kInfoPanel,
    kQuest,
    kGoals,
    kOptions,
    kResolutionConfirm,
    kMainMenu,
    kEconomy,
    kSettlement,
    kMissionSwitch,
    kGameOver,
    kRomeApproval,
    kWindowCount
  };
  // Opens or closes a window of the toggle kind: an open one is left open, a closed one closed.
  void Toggle(Window window, bool open, const char* operation);

  Result m_LoadResult = nullptr;
  bool m_Open[kWindowCount] = {};
  bool m_PausedShown = false;
  bool m_InfoPanelsEnabled = true;
  KOB::s32 m_MessageOf = 0;
  ZUN::MessageBoxRequest m_MessageBox;
  bool m_MessageBoxOpen = false;
};

}  // namespace DOKA
