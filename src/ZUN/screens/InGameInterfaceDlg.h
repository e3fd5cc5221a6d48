// The in-game interface: the full-screen game dialog over the running game with the row of
// interface buttons, the paused label and the placeholder controls on which it places every panel
// it owns. It keeps the minimap and the information panel from covering each other, routes the
// mouse to choose-target mode and shows the screenshot notice.
//
// The panels themselves (notifications, minimap, information panel, economy, settlement, quest
// and goals windows, in-game main menu...) are other screens; until they exist each is an empty
// stand-in window (CPanelStandIn) of a fixed size that the interface opens, places and deletes
// exactly as it will the real panel.
#pragma once
#include <memory>
#include <string>
#include <vector>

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

// A running choose-target mode as the interface drives it: every mouse event and key on the
// interface goes to it first.
class ChooseTargetMode {
 public:
  virtual ~ChooseTargetMode() = default;
  // 2: the point is a valid target.
  virtual KOB::s32 Verify(DOKA::Point point) = 0;
  virtual void Execute() = 0;
  virtual void Cancel() = 0;
  // 1: the key was not used.
  virtual KOB::s32 OnKey(const KOB::Terminal::KeyEvent& event) = 0;
};

}  // namespace ZUN

namespace DOKA {

// An empty window standing for a panel that is not built yet: it has a size, draws nothing and
// never takes the mouse.
class CPanelStandIn : public CWindow {
 public:
  static constexpr s16 kWidth = 240, kHeight = 160;
  CPanelStandIn(CWindow* parent, const char* name);
  bool HitTest(Point) override { return false; }
  const char* GetName() const { return m_Name; }

 private:
  const char* m_Name;
};

class CInGameInterfaceDlg : public CUIKOBDialog {
  DOKA_CLASS(CInGameInterfaceDlg, CUIKOBDialog)
 public:
  static constexpr const char* kLayout = "data/doka/InGameInterface.ini";

  // Controls of the layout.
  enum : s32 {
    kIdMainMenu = 4097,
    kIdScreenshot = 4098,
    kIdHelp = 4099,
    kIdQuest = 4100,
    kIdGlobalMap = 4101,
    kIdSpeed = 4102,
    kIdEconomy = 4103,
    kIdSettlement = 4104,
    kIdRomeApproval = 4105,
    kIdPausedFrame = 4110,
    kIdPausedLabel = 4111,
    kIdPlaceNotifications = 4113,
    kIdPlaceMinimap = 4114,
    kIdPlaceInfoLarge = 4115,
    kIdPlaceMessageBox = 4119,
    kIdPlaceQuest = 4120,
    kIdPlaceOptions = 4121,
    kIdPlaceHelp = 4122,
    kIdPlaceMessage = 4123,
    kIdPlaceMainMenu = 4124,
    kIdPlaceTradeRoutes = 4125,
    kIdPlaceEconomy = 4126,
    kIdPlaceMissionSwitch = 4127,
    kIdPlaceGameOver = 4128,
    kIdPlaceGoals = 4129,
    kIdPlaceInfoSmall = 4130,
    kIdPlaceSettlement = 4131,
    kIdPlaceRomeApproval = 4132,
    kIdPlaceEconomyMin = 4133,
  };
  // Messages the interface posts to itself.
  static constexpr u32 kMsgScreenshotNoticeClose = 0xef2c5890;
  static constexpr u32 kMsgScreenshotNoticeOpen = 0xef2c5891;
  static constexpr u32 kMsgApprovalTick = 0x197d96b4;
  static constexpr u32 kScreenshotNoticeDelay = 50, kScreenshotNoticeTime = 2000;

  // The panels it owns.
  enum Panel {
    kNotifications,
    kNotificationMessage,
    kTradeRoutes,
    kMinimap,
    kInfoPanel,
    kQuest,
    kOptions,
    kResolutionConfirm,
    kScreenshotNotice,
    kMainMenu,
    kEconomy,
    kEconomyMin,
    kSettlement,
    kMissionSwitch,
    kGameOver,
    kGoals,
    kRomeApproval,
    kPanelCount
  };

  // Loads the layout and shows it; with both done the minimap panel is made and the interface is
  // ready. The button help texts are translated right after.
  explicit CInGameInterfaceDlg(CWindow* parent);
  ~CInGameInterfaceDlg() override;

  // Puts every open panel back on its placeholder and forgets the dragged offsets.
  void SetRect(const Rect& rect, bool redraw, bool moveChildren) override;
  // Never hit while inactive; everywhere while choose-target mode runs; otherwise only where a
  // child lies under the point, so clicks on its bare parts reach the game world.
  bool HitTest(Point p) override;
  MessageResult HandleMessage(CMessage* message) override;
  // Mouse events go to choose-target mode while it runs; otherwise they are ignored.
  void OnMouse(u32 code, Point p) override;
  // The layout dialog's Show, then the [InGameInterface] settings, the speed button, and the
  // paused label hidden.
  Result Show() override;
  // Choose-target mode first, then the game dialogs among its children, topmost first.
  s32 OnTerminalKey(const KOB::Terminal::KeyEvent& event) override;

  // Shows (style visible, the minimap by its rule) or hides the interface (closing the
  // information panel and hiding the minimap).
  void Show(bool show);
  bool IsVisible() const { return HasStyle(kStyleVisible); }
  bool IsReady() const { return m_Ready; }
  Result GetLoadResult() const { return m_LoadResult; }

  // Sets the eight button help texts and the paused label in the language of the moment.
  void RefreshTexts();

  void Update();
  void UpdateModeButtons();
  void UpdateSpeedButton();
  void ToggleQuestWindow();
  void ShowNotifications(bool show);
  bool AreNotificationsShown() const { return m_Panels[kNotifications] != nullptr; }
  void StopNotificationSound();
  // Whether the player wants the minimap; it shows when nothing covers its place as well.
  void ShowMinimap(bool show);
  bool IsMinimapShown() const;
  void EnableInfoPanel(bool enable);
  bool AreInfoPanelsEnabled() const { return m_InfoPanelsEnabled; }
  void OpenNotificationMessage(KOB::s32 notification);
  void CloseNotificationMessage();
  bool IsNotificationMessageOf(KOB::s32 notification) const;
  void ShowTradeRoutes(KOB::s32 tradePost);
  void ViewTradeRoutes(KOB::s32 townHall);
  void CloseTradeRoutes();
  // Replaces an open message box by one for the request. A box whose layout does not load or
  // show is closed again at once, which answers "closed" to the waiting script.
  void ShowMessageBox(const ZUN::MessageBoxRequest& request);
  void CloseMessageBox();
  // The open box's request; null without a box.
  const ZUN::MessageBoxRequest* GetMessageBox() const;
  // The open script message box's window; null without one.
  CWindow* GetMessageBoxWindow() const { return m_MessageBox; }
  void ShowQuestWindow(bool show);
  void ShowGoalsWindow(bool show);
  // Opens the information panel in the large (true) or small layout.
  void ShowObjectInfo(KOB::s32 object, bool largeLayout);
  void ShowInfoText(const char* title, const char* text, const char* icon, bool largeLayout);
  void HideInfoPanel();
  bool IsInfoPanelOpen() const { return m_Panels[kInfoPanel] != nullptr; }
  bool IsInfoPanelLarge() const { return m_InfoPanelLarge; }
  void ShowOptions(bool show);
  void ShowEconomy(bool show);
  void SetEconomyMinimized(bool minimized);
  bool IsEconomyMinimized() const { return m_EconomyMinimized; }
  // Cancels a running mode, then runs a new one for the object and class.
  void StartChooseTarget(KOB::s32 object, const char* className);
  // The same with a mode of the caller's (owned from here on).
  void StartChooseTarget(std::unique_ptr<ZUN::ChooseTargetMode> mode);
  void CancelChooseTarget();
  bool IsChoosingTarget() const { return m_ChooseTarget != nullptr; }
  const ZUN::ChooseTargetMode* GetChooseTarget() const { return m_ChooseTarget.get(); }
  void ShowSettlement(bool show);
  // A panel window deleted by other hands than the interface's is no longer held.
  void ForgetPanel(const CWindow* window);
  void ShowResolutionConfirm();
  void CloseResolutionConfirm();
  // Opens the help viewer on the page (empty: the current one) unless it is open already.
  void ShowHelp(const char* page);
  // Closes the help viewer and releases the help button.
  void HideHelp();
  void ShowInGameMainMenu(bool show);
  bool IsInGameMainMenuOpen() const { return m_Panels[kMainMenu] != nullptr; }
  void ShowMissionSwitchConfirm(bool show);
  void OpenLoadGame();
  // The "[[79][Paused][]]" label and its frame on or off.
  void ShowPaused(bool show);
  // Whether the paused label is visible; false without one.
  bool IsPausedShown();
  // The screenshot notice 50 ms from now, gone 2000 ms from now.
  void NotifyScreenshot();
  void ShowRomeApproval(bool show);
  bool IsRomeApprovalOpen() const { return m_Panels[kRomeApproval] != nullptr; }
  // One step of the approval meter on button 4105: the script first when runScript, then one
  // level toward the approval, and the next tick queued.
  void UpdateApprovalMeter(bool runScript);
  // The parts the approval script writes (four, unless the script writes more); null until the
  // interface is ready. They are plain values: the script gets a script array of them made for
  // the call alone, as a load replaces the handle table a longer-lived one would be registered in.
  std::vector<s32>* GetApprovalParts() { return m_Ready ? &m_ApprovalParts : nullptr; }
  static constexpr const char* kApprovalScript = "Data/Scripts/Functions/RomeApproval.vqs";
  static constexpr u32 kApprovalRestTime = 4734, kApprovalStepTime = 100;
  // True on an open window only centres it again.
  void ShowGameOver(bool show);
  bool IsGameOverOpen() const { return m_Panels[kGameOver] != nullptr; }
  // The window that ends or decides the game, while one stands: the game-over window, or a
  // script message box of a mission's or the campaign's end (kinds 2 to 6). Keys go to it
  // alone, and the game menu does not open over it. Null otherwise.
  CWindow* GetDecidingWindow() const;
  // Button 4100 exists, is visible and enabled.
  bool IsQuestButtonAvailable();
  // Windows of the toggle kind that the game state and tests ask about.
  bool IsTradeRoutesOpen() const { return m_Panels[kTradeRoutes] != nullptr; }
  bool IsNotificationMessageOpen() const { return m_Panels[kNotificationMessage] != nullptr; }
  bool IsQuestWindowOpen() const { return m_Panels[kQuest] != nullptr; }
  bool IsGoalsWindowOpen() const { return m_Panels[kGoals] != nullptr; }
  bool IsOptionsOpen() const { return m_Panels[kOptions] != nullptr; }
  bool IsEconomyOpen() const { return m_Panels[kEconomy] || m_Panels[kEconomyMin]; }
  bool IsSettlementOpen() const { return m_Panels[kSettlement] != nullptr; }
  bool IsMissionSwitchConfirmOpen() const { return m_Panels[kMissionSwitch] != nullptr; }

  // The panel's window; null while it is closed.
  CWindow* GetPanel(Panel panel) const { return m_Panels[panel]; }
  // The row of a layout button (1: pressed); -1 without the button.
  s32 GetButtonRow(s32 id);

 private:
  // Creates the panel when it is closed; false when it was open already.
  bool Open(Panel panel);
  void ClosePanel(Panel panel);
  // Opens (the panel placed on its placeholder by centring) or closes a window of the toggle
  // kind; then the button, when given, shows whether it is open.
  void Toggle(Panel panel, bool open, s32 placeholder, s32 button);
  void SetButtonPressed(s32 id, bool pressed);
  // The placeholder's rectangle; false without it.
  bool Placeholder(s32 id, Rect& out);
  void CentreOn(CWindow* window, s32 placeholder);
  void TopLeftOn(CWindow* window, s32 placeholder);
  void SetMinimapUncovered(bool uncovered);
  void ApplyMinimapRule();
  // Opens the information panel in the layout; false when it may not open and none of that
  // layout is open.
  bool OpenInfoPanel(bool large);
  // Opens the trade-routes panel in the view when it is closed; then it takes the object.
  void OpenTradeRoutes(KOB::s32 object, bool townHallView);

  bool m_Ready = false;
  Result m_LoadResult = nullptr;
  CWindow* m_Panels[kPanelCount] = {};
  CWindow* m_Help = nullptr;
  std::unique_ptr<ZUN::ChooseTargetMode> m_ChooseTarget;
  bool m_EconomyMinimized = false;
  bool m_InfoPanelsEnabled = true;
  bool m_MinimapWanted = true;
  bool m_MinimapUncovered = true;
  bool m_InfoPanelLarge = false;
  // The script message box (a child of the interface); null while none is open.
  CWindow* m_MessageBox = nullptr;
  std::vector<s32> m_ApprovalParts;
};

}  // namespace DOKA
