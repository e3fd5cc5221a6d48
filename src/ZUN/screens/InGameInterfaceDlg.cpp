/*
 * Runs the in-game interface: it opens, places and closes the panels around the game view and
 * routes mouse, keys and button commands to them. Open panels are held in m_Panels, one slot per
 * kind, and are placed on invisible or visible layout controls that serve only as reference
 * rectangles. The message box, the help viewer and the target-choosing mode are held separately,
 * each with its own closing order. Commands and timed messages arrive in HandleMessage and end in
 * the Show and Toggle methods, which also set the button rows. The Rome approval meter keeps
 * itself going by posting its next tick from each update.
 */
#include "ZUN/screens/InGameInterfaceDlg.h"

#include <algorithm>

#include "DOKA/kqHelpDlg.h"
#include "DOKA/uiButton.h"
#include "DOKA/uiDesktop.h"
#include "DOKA/uiRect.h"
#include "DOKA/uiTextW.h"
#include "KOB/crDebug.h"
#include "KOB/loc.h"
#include "TAZSC/scArray.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scHandleTable.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/ChooseTarget.h"
#include "ZUN/screens/GameDialogKeys.h"
#include "ZUN/screens/GameNotificationsDlg.h"
#include "ZUN/screens/RomeApprovalDlg.h"
#include "ZUN/screens/InGamePanels.h"
#include "ZUN/screens/InfoPanelDlg.h"
#include "ZUN/screens/LoadGameDlg.h"
#include "ZUN/screens/MessageDlg.h"
#include "ZUN/screens/MissionDescrDlg.h"
#include "ZUN/screens/MinimapDlg.h"
#include "ZUN/screens/TradeRoutesDlg.h"
#include "ZUN/screens/PieMenu.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"

namespace DOKA {

namespace {

KOB::Debug::Category g_CatInGameInterface("InGameInterface", true, 0);

using Panel = CInGameInterfaceDlg::Panel;

}  // namespace

// The array is sized by kPanelCount, so a panel kind added without a name here compiles and leaves
// a null entry at the end.
const char* const kInGamePanelNames[CInGameInterfaceDlg::kPanelCount] = {
    "notifications panel", "notification message", "trade routes", "minimap", "information panel",
    "quest window", "options", "resolution confirmation", "screenshot notice",
    "in-game main menu", "economy window", "small economy window", "settlement window",
    "mission-switch confirmation", "game-over window", "goals window", "Rome approval window"};

namespace {

// The button help texts, set again on every change of language.
struct HelpText {
  s32 id;
  const char* text;
};
constexpr HelpText kHelpTexts[] = {
    {CInGameInterfaceDlg::kIdMainMenu, "[[80][Main menu][]]"},
    {CInGameInterfaceDlg::kIdScreenshot, "[[81][Take a picture][]]"},
    {CInGameInterfaceDlg::kIdQuest, "[[82][Quest][]]"},
    {CInGameInterfaceDlg::kIdGlobalMap, "[[83][Global map][]]"},
    {CInGameInterfaceDlg::kIdSpeed, "[[84][Toggle speed][]]"},
    {CInGameInterfaceDlg::kIdEconomy, "[[85][Economy Overview][]]"},
    {CInGameInterfaceDlg::kIdSettlement, "[[86][Settlement Overview][]]"},
    {CInGameInterfaceDlg::kIdRomeApproval, "[[87][Rome Approval][]]"},
};
constexpr const char* kPausedText = "[[79][Paused][]]";

// Where the notification message window and the trade-routes panel were dragged, relative to
// their reference places; kept across interface windows until the next change of screen size.
struct Offset {
  s16 dx = 0, dy = 0;
};
Offset g_MessageOffset;
Offset g_TradeRoutesOffset;
// Where the Rome approval window was when it was last closed; -1,-1: not remembered. Forgotten at
// the next change of screen size.
struct Position {
  s16 x = -1, y = -1;
};
Position g_RomeApprovalPosition;

// Moves without resizing: a window from left 10 to right 109 moved to left 50 ends at right 149.
// The sums are cut to s16.
void Move(CWindow* window, s32 left, s32 top) {
  const Rect r = window->Bounds();
  window->SetRect(Rect{s16(left), s16(top), s16(left + r.right - r.left),
                       s16(top + r.bottom - r.top)},
                  true, true);
}

}  // namespace

CPanelStandIn::CPanelStandIn(CWindow* parent, const char* name)
    : CWindow(parent, nullptr, kStyleVisible | kStyleTransparent), m_Name(name) {
  // Right and bottom belong to the rectangle, as in HitTest, hence the minus one.
  SetRect(Rect{0, 0, kWidth - 1, kHeight - 1}, false, false);
  KOB_LOG(g_CatInGameInterface, "The %s is not built yet", name);
}

CInGameInterfaceDlg::CInGameInterfaceDlg(CWindow* parent) : CUIKOBDialog(parent) {
  m_LoadResult = Load(kLayout);
  if (m_LoadResult) {
    KOB_ERROR(g_CatInGameInterface, "%s not loaded: %s", kLayout, m_LoadResult);
    return;
  }
  if (Result r = Show()) {
    m_LoadResult = r;
    return;
  }
  // Show() has already put the HideMinimap setting into m_MinimapWanted, but there was no minimap
  // to apply it to, so the rule is applied once the panel exists.
  Open(kMinimap);
  ApplyMinimapRule();
  m_Ready = true;
  // The number of parts set here is also the size of the array that UpdateApprovalMeter hands to
  // the approval script.
  m_ApprovalParts.assign(4, 0);
  RefreshTexts();
}

// The closers called here still use m_Panels and the button controls, so they have to run in this
// body, before the members and the base class are gone.
CInGameInterfaceDlg::~CInGameInterfaceDlg() {
  // The box answers a waiting script and resumes the game it paused.
  CloseMessageBox();
  ShowInGameMainMenu(false);
  ClosePanel(kMinimap);
  ClosePanel(kScreenshotNotice);
  // The mode goes without being cancelled.
  m_ChooseTarget.reset();
  if (m_Help && GetHelpDialog() == m_Help) CloseHelp();
  m_Help = nullptr;
  // These windows call back into the interface as they go.
  ClosePanel(kNotificationMessage);
  ClosePanel(kNotifications);
  ClosePanel(kRomeApproval);
}

// ---- Panels

bool CInGameInterfaceDlg::Open(Panel panel) {
  if (m_Panels[panel]) return false;
  // A panel whose layout does not load or show is not kept.
  CWindow* window = CreateInGamePanel(this, panel);
  if (!window) return false;
  m_Panels[panel] = window;
  return true;
}

void CInGameInterfaceDlg::ClosePanel(Panel panel) {
  // The slot is emptied before the delete, so code that the window's destructor calls back finds
  // the panel closed and cannot delete it a second time. Closing a closed panel does nothing.
  CWindow* window = m_Panels[panel];
  m_Panels[panel] = nullptr;
  delete window;
}

// Leaves out untouched when the layout has no such control, so the result must be checked before
// the rectangle is used.
bool CInGameInterfaceDlg::Placeholder(s32 id, Rect& out) {
  CUIControl* control = GetControl<CUIControl>(id);
  if (!control) return false;
  out = control->Bounds();
  return true;
}

// Accepts a null window, which lets callers pass a panel slot without checking that it is open.
void CInGameInterfaceDlg::CentreOn(CWindow* window, s32 placeholder) {
  Rect p;
  if (!window || !Placeholder(placeholder, p)) return;
  Rect r = window->Bounds();
  Rect::CenterOn(r, p);
  window->SetRect(r, true, true);
}

void CInGameInterfaceDlg::TopLeftOn(CWindow* window, s32 placeholder) {
  Rect p;
  if (window && Placeholder(placeholder, p)) Move(window, p.left, p.top);
}

// Row 0 is the released picture and row 1 the pressed one. The Rome approval button has a pair of
// rows for each level and must not be set through here.
void CInGameInterfaceDlg::SetButtonPressed(s32 id, bool pressed) {
  if (CUIButton* button = GetControl<CUIButton>(id)) button->SetRow(pressed ? 1 : 0, true);
}

s32 CInGameInterfaceDlg::GetButtonRow(s32 id) {
  CUIButton* button = GetControl<CUIButton>(id);
  return button ? button->GetRow() : -1;
}

// An already open panel keeps its place. The button follows the slot and not the request, so a
// window that could not be made leaves its button released; a button id of 0 means there is none.
void CInGameInterfaceDlg::Toggle(Panel panel, bool open, s32 placeholder, s32 button) {
  if (open) {
    if (Open(panel)) CentreOn(m_Panels[panel], placeholder);
  } else {
    ClosePanel(panel);
  }
  if (button) SetButtonPressed(button, m_Panels[panel] != nullptr);
}

// ---- Window

void CInGameInterfaceDlg::SetRect(const Rect& rect, bool redraw, bool moveChildren) {
  // The base class goes first because everything below is placed from the layout controls, whose
  // bounds must be those of the new size. The remembered drag positions belong to the old size and
  // are dropped.
  CUIKOBDialog::SetRect(rect, redraw, moveChildren);
  g_MessageOffset = {};
  g_TradeRoutesOffset = {};
  g_RomeApprovalPosition = {};
  Rect p;
  if (m_Panels[kNotifications] && Placeholder(kIdPlaceNotifications, p))
    m_Panels[kNotifications]->SetRect(p, true, true);
  if (CWindow* message = m_Panels[kNotificationMessage]; message && Placeholder(kIdPlaceMessage, p)) {
    // Only the left edge comes from the centring; the top lies on the placeholder's top, the same
    // reference place that OpenNotificationMessage and CloseNotificationMessage use.
    Rect r = message->Bounds();
    Rect::CenterOn(r, p);
    Move(message, r.left, p.top);
  }
  TopLeftOn(m_Panels[kTradeRoutes], kIdPlaceTradeRoutes);
  TopLeftOn(m_Panels[kInfoPanel], m_InfoPanelLarge ? kIdPlaceInfoLarge : kIdPlaceInfoSmall);
  if (m_Panels[kMinimap] && Placeholder(kIdPlaceMinimap, p)) m_Panels[kMinimap]->SetRect(p, true, true);
  if (auto* box = dynamic_cast<CMessageDlg*>(m_MessageBox); box && Placeholder(kIdPlaceMessageBox, p)) {
    // The box keeps its present extent here and is handed a new corner, while ShowMessageBox hands
    // it the whole placeholder.
    const Rect& r = box->Bounds();
    box->FitTo(Point{p.left, p.top}, Point{s16(p.left + r.right - r.left), s16(p.top + r.bottom - r.top)});
  }
  TopLeftOn(m_Panels[kQuest], kIdPlaceQuest);
  CentreOn(m_Panels[kOptions], kIdPlaceOptions);
  if (m_Help && GetHelpDialog() == m_Help && Placeholder(kIdPlaceHelp, p)) {
    Rect r;
    if (GetHelpRect(r)) {
      Rect::CenterOn(r, p);
      SetHelpRect(r, true, true);
    }
  }
  CentreOn(m_Panels[kMainMenu], kIdPlaceMainMenu);
  CentreOn(m_Panels[kEconomy], kIdPlaceEconomy);
  CentreOn(m_Panels[kEconomyMin], kIdPlaceEconomyMin);
  CentreOn(m_Panels[kSettlement], kIdPlaceSettlement);
  CentreOn(m_Panels[kMissionSwitch], kIdPlaceMissionSwitch);
  CentreOn(m_Panels[kGameOver], kIdPlaceGameOver);
  TopLeftOn(m_Panels[kGoals], kIdPlaceGoals);
  TopLeftOn(m_Panels[kRomeApproval], kIdPlaceRomeApproval);
  Invalidate(nullptr, true);
}

bool CInGameInterfaceDlg::HitTest(Point p) {
  if (HasStyle(kStyleInactive)) return false;
  // While a target is being chosen the whole interface takes the mouse, so that clicks beside the
  // controls reach OnMouse. Otherwise only the child windows count and the points between them are
  // left to what lies beneath.
  if (m_ChooseTarget) {
    const Rect& r = Bounds();
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
  }
  return ChildFromPoint(p) != nullptr;
}

void CInGameInterfaceDlg::OnMouse(u32 code, Point p) {
  if (!m_ChooseTarget) return;
  switch (code) {
    case kMsgMouseMove:
      m_ChooseTarget->Verify(p);
      break;
    case kMsgLeftDown:
      // The point is verified again at the click, and only the answer 2 lets the mode execute.
      if (m_ChooseTarget->Verify(p) == 2) {
        // The mode leaves m_ChooseTarget before it runs, so code started by Execute can begin
        // another mode without destroying the one still running; this one is deleted at the end of
        // the block.
        std::unique_ptr<ZUN::ChooseTargetMode> mode = std::move(m_ChooseTarget);
        mode->Execute();
      }
      break;
    case kMsgRightDown:
      // As Escape: the mode's cancel script ends it; a mode without one stays.
      m_ChooseTarget->Cancel();  // may end the mode
      break;
    default:
      break;
  }
}

s32 CInGameInterfaceDlg::OnTerminalKey(const KOB::Terminal::KeyEvent& event) {
  // A window that ends the game answers its own keys (its Esc and Enter buttons), after the
  // dialogs standing over it (the box of a save it refused); no window beneath it and no mode of
  // the game under it sees one.
  if (CWindow* deciding = GetDecidingWindow()) {
    if (deciding->GetParent() == this)
      return OfferKeyToGameDialogs(this, event, deciding->GetNextSibling());
    auto* dialog = DOKA::QueryClass<CUIKOBDialog>(deciding);
    return dialog ? dialog->OnTerminalKey(event) : 1;
  }
  if (m_ChooseTarget) {
    // The answer 1 means that the mode did not use the key, which then goes on to the dialogs.
    const s32 answer = m_ChooseTarget->OnKey(event);
    if (answer != 1) return answer;
  }
  return OfferKeyToGameDialogs(this, event);
}

Result CInGameInterfaceDlg::Show() {
  if (Result r = CUIKOBDialog::Show()) return r;
  // The stored settings say what to hide and are turned round here: a HideMinimap of 1 becomes
  // ShowMinimap(false). Without a configuration none of the three is applied, and the
  // notifications panel is not opened.
  if (KOB::IIni* config = ZUN::Config.Get()) {
    ShowNotifications(config->GetInt("InGameInterface", "HideNotifications") == 0);
    ShowMinimap(config->GetInt("InGameInterface", "HideMinimap") == 0);
    m_InfoPanelsEnabled = config->GetInt("InGameInterface", "HideInfoPanels") == 0;
  }
  UpdateSpeedButton();
  for (s32 id : {kIdPausedLabel, kIdPausedFrame})
    if (CWindow* w = GetControl<CUIControl>(id)) w->ModifyStyle(0, kStyleVisible, true);
  return nullptr;
}

void CInGameInterfaceDlg::Show(bool show) {
  if (show) {
    ModifyStyle(kStyleVisible, 0, true);
    ApplyMinimapRule();
    return;
  }
  // The order matters: HideInfoPanel marks the minimap uncovered and may thereby show it, so the
  // minimap is hidden after it. m_MinimapWanted stays as it was, which lets a later Show(true)
  // bring the minimap back; the information panel is not reopened.
  HideInfoPanel();
  if (CMinimapDlg* minimap = dynamic_cast<CMinimapDlg*>(m_Panels[kMinimap])) minimap->SetShown(false);
  ModifyStyle(0, kStyleVisible, true);
}

MessageResult CInGameInterfaceDlg::HandleMessage(CMessage* message) {
  if (message->code == kMsgCommand) {
    switch (s32(message->param1)) {
      case kIdMainMenu:
        // The game menu never opens over the end of a game (nor closes that window).
        if (GetDecidingWindow()) break;
        ZUN::InGameUI::CloseAllWindows();
        ShowInGameMainMenu(!m_Panels[kMainMenu]);
        break;
      case kIdScreenshot:
        ZUN::GameState::TakeScreenshotBusy();
        break;
      case kIdHelp:
        ZUN::PieMenu::Close();
        // A viewer closed by someone else is no longer the interface's.
        if (m_Help && GetHelpDialog() == m_Help)
          HideHelp();
        else
          ShowHelp("");
        break;
      case kIdQuest:
        ToggleQuestWindow();
        break;
      case kIdSpeed:
        ZUN::GameState::ToggleSpeed();
        break;
      case kIdEconomy:
        ZUN::PieMenu::Close();
        ShowEconomy(!IsEconomyOpen());
        break;
      case kIdSettlement:
        ZUN::PieMenu::Close();
        ShowSettlement(!m_Panels[kSettlement]);
        break;
      case kIdRomeApproval:
        ShowRomeApproval(!m_Panels[kRomeApproval]);
        break;
      default:
        break;
    }
  } else if (message->code == kMsgScreenshotNoticeOpen) {
    if (Open(kScreenshotNotice)) {
      Rect r = m_Panels[kScreenshotNotice]->Bounds();
      Rect::CenterOn(r, Bounds());
      m_Panels[kScreenshotNotice]->SetRect(r, true, true);
    }
  } else if (message->code == kMsgScreenshotNoticeClose) {
    ClosePanel(kScreenshotNotice);
  } else if (message->code == kMsgApprovalTick) {
    // A first parameter of 0 is a regular tick that runs the approval script; 1 is a step of the
    // moving meter, which reuses the parts of the last run.
    UpdateApprovalMeter(message->param1 == 0);
  }
  // Handled messages go to the base class as well.
  return CUIKOBDialog::HandleMessage(message);
}

// ---- Texts

void CInGameInterfaceDlg::RefreshTexts() {
  std::string text;
  for (const HelpText& h : kHelpTexts)
    if (CUIControl* control = GetControl<CUIControl>(h.id)) {
      KOB::Translate(text, h.text);
      control->SetHelpText(text.c_str());
    }
  if (CUITextW* label = GetControl<CUITextW>(kIdPausedLabel)) {
    KOB::Translate(text, kPausedText);
    label->SetText(text.c_str(), true);
  }
}

// ---- Operations

void CInGameInterfaceDlg::Update() {
  if (auto* notifications = dynamic_cast<CNotificationsDlg*>(m_Panels[kNotifications])) notifications->Refresh();
  // Verifies again without a mouse movement, since what lies under a resting pointer may have
  // changed.
  if (m_ChooseTarget) m_ChooseTarget->Verify(GetDesktop() ? GetDesktop()->GetMousePoint() : Point{});
}

// Sets the buttons for the kind of game: first the global map shown and Rome approval hidden, then
// the quest button by the mission's state. With neither a mission nor a challenge, the last block
// swaps the two, hiding the quest button and showing Rome approval.
void CInGameInterfaceDlg::UpdateModeButtons() {
  if (auto* quest = dynamic_cast<MissionDescrDlg*>(m_Panels[kQuest])) quest->Refresh();
  if (CUIControl* map = GetControl<CUIControl>(kIdGlobalMap)) map->ModifyStyle(kStyleVisible, 0, true);
  if (CUIControl* rome = GetControl<CUIControl>(kIdRomeApproval)) rome->ModifyStyle(0, kStyleVisible, true);
  CUIControl* quest = GetControl<CUIControl>(kIdQuest);
  const ZUN::CampaignMission* mission = ZUN::Campaign::GetCurrentMission();
  const bool challenge = ZUN::GameState::GetCurrentChallenge() != nullptr;
  if (quest) {
    // A finished mission with a quest window has nothing more to show.
    if (mission && mission->gms &&
        (mission->state == ZUN::Mission::mComplete || mission->state == ZUN::Mission::mFailed)) {
      quest->ModifyStyle(0, kStyleVisible, true);
    } else {
      quest->ModifyStyle(kStyleVisible, 0, true);
      SetButtonPressed(kIdQuest, m_Panels[kQuest] != nullptr);
    }
  }
  if (!mission && !challenge) {
    if (quest) quest->ModifyStyle(0, kStyleVisible, true);
    if (CUIControl* rome = GetControl<CUIControl>(kIdRomeApproval))
      rome->ModifyStyle(kStyleVisible, 0, true);
    // Starts the meter at once with a script run. UpdateApprovalMeter cancels waiting ticks, so
    // repeated calls do not leave several chains running.
    PostMessage(this, kMsgApprovalTick, 0, 0, 0);
  }
}

void CInGameInterfaceDlg::UpdateSpeedButton() {
  if (ZUN::ZUNGameSession* session = ZUN::GameState::GetSession())
    SetButtonPressed(kIdSpeed, session->GetTimeFactor() > 1000);
}

// One button serves three windows. A mission takes precedence over a challenge, and without either
// the Rome approval window is toggled.
void CInGameInterfaceDlg::ToggleQuestWindow() {
  ZUN::PieMenu::Close();
  if (ZUN::Campaign::GetCurrentMission())
    ShowQuestWindow(!m_Panels[kQuest]);
  else if (ZUN::GameState::GetCurrentChallenge())
    ShowGoalsWindow(!m_Panels[kGoals]);
  else
    ShowRomeApproval(!m_Panels[kRomeApproval]);
}

void CInGameInterfaceDlg::ShowNotifications(bool show) {
  if (!show) {
    // The message window goes first, while CloseNotificationMessage can still reach the panel.
    CloseNotificationMessage();
    ClosePanel(kNotifications);
    return;
  }
  Rect p;
  if (Open(kNotifications) && Placeholder(kIdPlaceNotifications, p))
    m_Panels[kNotifications]->SetRect(p, true, true);
}

void CInGameInterfaceDlg::StopNotificationSound() {
  if (auto* notifications = dynamic_cast<CNotificationsDlg*>(m_Panels[kNotifications]))
    notifications->StopVoice(true);
}

bool CInGameInterfaceDlg::IsMinimapShown() const {
  return m_Panels[kMinimap] && m_Panels[kMinimap]->HasStyle(kStyleVisible);
}

// The minimap shows only while it is both wanted and uncovered. The two flags are kept apart so
// that closing a large information panel does not bring back a minimap the player has switched
// off.
void CInGameInterfaceDlg::ApplyMinimapRule() {
  CWindow* minimap = m_Panels[kMinimap];
  if (!minimap) return;
  Rect p;
  if (Placeholder(kIdPlaceMinimap, p) && !(minimap->Bounds() == p)) minimap->SetRect(p, true, true);
  if (CMinimapDlg* panel = dynamic_cast<CMinimapDlg*>(minimap))
    panel->SetShown(m_MinimapWanted && m_MinimapUncovered);
}

void CInGameInterfaceDlg::SetMinimapUncovered(bool uncovered) {
  m_MinimapUncovered = uncovered;
  ApplyMinimapRule();
}

void CInGameInterfaceDlg::ShowMinimap(bool show) {
  m_MinimapWanted = show;
  ApplyMinimapRule();
}

// Affects only later openings; a panel that is open now stays.
void CInGameInterfaceDlg::EnableInfoPanel(bool enable) { m_InfoPanelsEnabled = enable; }

void CInGameInterfaceDlg::OpenNotificationMessage(s32 notification) {
  Rect p;
  if (Open(kNotificationMessage) && Placeholder(kIdPlaceMessage, p)) {
    CWindow* message = m_Panels[kNotificationMessage];
    Rect r = message->Bounds();
    Rect::CenterOn(r, p);
    // Only a window made just now is placed, with the remembered drag added to its reference
    // place. An open one stays where the player left it and just changes its content.
    Move(message, r.left + g_MessageOffset.dx, p.top + g_MessageOffset.dy);
  }
  if (auto* message = dynamic_cast<CNotificationMessageDlg*>(m_Panels[kNotificationMessage]))
    message->ShowNotification(notification);
  if (auto* notifications = dynamic_cast<CNotificationsDlg*>(m_Panels[kNotifications]))
    notifications->RefreshPressed();
}

void CInGameInterfaceDlg::CloseNotificationMessage() {
  CWindow* message = m_Panels[kNotificationMessage];
  if (!message) return;
  Rect p;
  if (Placeholder(kIdPlaceMessage, p)) {
    // Rebuilds the place the window would have without dragging. With a reference left of 400 and
    // a window at 430, dx becomes 30, which the next opening adds again. This has to be measured
    // before the window is deleted.
    Rect reference = message->Bounds();
    Rect::CenterOn(reference, p);
    g_MessageOffset = {s16(message->Bounds().left - reference.left), s16(message->Bounds().top - p.top)};
  }
  ClosePanel(kNotificationMessage);
  if (auto* notifications = dynamic_cast<CNotificationsDlg*>(m_Panels[kNotifications]))
    notifications->StopVoice(false);
}

bool CInGameInterfaceDlg::IsNotificationMessageOf(s32 notification) const {
  auto* message = dynamic_cast<CNotificationMessageDlg*>(m_Panels[kNotificationMessage]);
  // The handle 0 stands for no notification, so it never matches a message window that shows
  // nothing.
  return message && notification && message->GetShown() == notification;
}

void CInGameInterfaceDlg::ShowTradeRoutes(s32 tradePost) { OpenTradeRoutes(tradePost, false); }

void CInGameInterfaceDlg::ViewTradeRoutes(s32 townHall) { OpenTradeRoutes(townHall, true); }

void CInGameInterfaceDlg::OpenTradeRoutes(s32 object, bool townHallView) {
  // The request has to be set before Open, because the creation of a panel takes only the
  // interface and the panel kind and has no parameter for the object or the view.
  SetTradeRoutesRequest(object, townHallView);
  Rect p;
  if (Open(kTradeRoutes) && Placeholder(kIdPlaceTradeRoutes, p))
    Move(m_Panels[kTradeRoutes], p.left + g_TradeRoutesOffset.dx, p.top + g_TradeRoutesOffset.dy);
  // An open panel keeps its view and takes the new object.
  if (CTradeRoutesDlg* panel = dynamic_cast<CTradeRoutesDlg*>(m_Panels[kTradeRoutes]))
    panel->SetTradePost(object);
}

void CInGameInterfaceDlg::CloseTradeRoutes() {
  CWindow* panel = m_Panels[kTradeRoutes];
  if (!panel) return;
  Rect p;
  if (Placeholder(kIdPlaceTradeRoutes, p))
    g_TradeRoutesOffset = {s16(panel->Bounds().left - p.left), s16(panel->Bounds().top - p.top)};
  ClosePanel(kTradeRoutes);
}

void CInGameInterfaceDlg::ShowMessageBox(const ZUN::MessageBoxRequest& request) {
  CloseMessageBox();
  CMessageDlg* box = CMessageDlg::Create(this, request);
  // The box is stored before it is checked, so that CloseMessageBox can delete it when the layout
  // fails.
  m_MessageBox = box;
  // A box without its layout would have no button to answer with: it answers "closed" as it goes.
  if (!box->IsLoaded() || box->Show()) {
    CloseMessageBox();
    return;
  }
  Rect p;
  if (Placeholder(kIdPlaceMessageBox, p)) box->FitTo(Point{p.left, p.top}, Point{p.right, p.bottom});
}

void CInGameInterfaceDlg::CloseMessageBox() {
  // The member is cleared before the delete because the box may answer a script as it goes. A box
  // opened by that answer is then kept; clearing afterwards would lose it.
  CWindow* box = m_MessageBox;
  m_MessageBox = nullptr;
  delete box;
}

CWindow* CInGameInterfaceDlg::GetDecidingWindow() const {
  if (m_Panels[kGameOver]) return m_Panels[kGameOver];
  // The game-over window comes before a box, and only box kinds 2 to 6 count. The result blocks
  // the main menu and takes the keys before everything else.
  if (const ZUN::MessageBoxRequest* box = GetMessageBox(); box && box->kind >= 2 && box->kind <= 6)
    return m_MessageBox;
  return nullptr;
}

const ZUN::MessageBoxRequest* CInGameInterfaceDlg::GetMessageBox() const {
  auto* box = dynamic_cast<const MessageDlg*>(m_MessageBox);
  return box ? &box->GetRequest() : nullptr;
}

void CInGameInterfaceDlg::ShowQuestWindow(bool show) {
  if (!show) {
    ClosePanel(kQuest);
  } else {
    Rect p;
    // The quest window takes the placeholder's whole rectangle, unlike the windows of Toggle,
    // which keep their size.
    if (Open(kQuest) && Placeholder(kIdPlaceQuest, p)) m_Panels[kQuest]->SetRect(p, true, true);
  }
  SetButtonPressed(kIdQuest, m_Panels[kQuest] != nullptr);
}

void CInGameInterfaceDlg::ShowGoalsWindow(bool show) {
  Toggle(kGoals, show, kIdPlaceGoals, kIdQuest);
}

bool CInGameInterfaceDlg::OpenInfoPanel(bool large) {
  // An existing panel cannot change its layout, so one of the other size is closed and made anew
  // below.
  if (m_Panels[kInfoPanel] && m_InfoPanelLarge != large) HideInfoPanel();
  // While information panels are disabled nothing new opens, but a panel still open from before
  // counts as usable and gives true.
  if (!m_InfoPanelsEnabled) {
    SetMinimapUncovered(true);
    return m_Panels[kInfoPanel] != nullptr;
  }
  if (!m_Panels[kInfoPanel]) {
    // The panel is made in the requested layout.
    m_InfoPanelLarge = large;
  }
  if (Open(kInfoPanel)) {
    Rect p;
    if (Placeholder(large ? kIdPlaceInfoLarge : kIdPlaceInfoSmall, p)) {
      CWindow* panel = m_Panels[kInfoPanel];
      // Width comes from the placeholder and height from the panel's own layout: a placeholder top
      // of 500 and a height of 180 give a bottom of 680.
      const s16 height = s16(panel->Bounds().bottom - panel->Bounds().top);
      panel->SetRect(Rect{p.left, p.top, p.right, s16(p.top + height)}, true, true);
    }
  }
  // A panel whose layout does not load leaves the minimap's place free.
  const bool open = m_Panels[kInfoPanel] != nullptr;
  // Only an open large panel covers the minimap.
  SetMinimapUncovered(!open || !large);
  return open;
}

void CInGameInterfaceDlg::ShowObjectInfo(s32 object, bool largeLayout) {
  if (!OpenInfoPanel(largeLayout)) return;
  if (auto* panel = dynamic_cast<CInfoPanelDlg*>(m_Panels[kInfoPanel])) {
    panel->SetObject(object);
    // The object's scripts may have closed the panel meanwhile.
    panel = dynamic_cast<CInfoPanelDlg*>(m_Panels[kInfoPanel]);
    // An object that yields no body text gets no panel.
    if (panel && panel->GetBodyText().empty()) HideInfoPanel();
  }
}

void CInGameInterfaceDlg::ShowInfoText(const char* title, const char* text, const char* icon,
                                       bool largeLayout) {
  if (!OpenInfoPanel(largeLayout)) return;
  if (auto* panel = dynamic_cast<CInfoPanelDlg*>(m_Panels[kInfoPanel])) panel->SetText(title, text, icon);
}

void CInGameInterfaceDlg::HideInfoPanel() {
  ClosePanel(kInfoPanel);
  SetMinimapUncovered(true);
}

void CInGameInterfaceDlg::ShowOptions(bool show) { Toggle(kOptions, show, kIdPlaceOptions, 0); }

void CInGameInterfaceDlg::ShowEconomy(bool show) {
  if (!show) {
    // Both forms are closed, since either may be the open one. m_EconomyMinimized is kept, so the
    // next opening uses the form last chosen.
    ClosePanel(kEconomy);
    ClosePanel(kEconomyMin);
    SetButtonPressed(kIdEconomy, false);
    return;
  }
  if (IsEconomyOpen()) return;
  const Panel panel = m_EconomyMinimized ? kEconomyMin : kEconomy;
  const s32 placeholder = m_EconomyMinimized ? kIdPlaceEconomyMin : kIdPlaceEconomy;
  Open(panel);
  Rect p;
  if (!Placeholder(placeholder, p)) return;
  CentreOn(m_Panels[panel], placeholder);
  SetButtonPressed(kIdEconomy, true);
}

// Swaps the open form for the other. The flag has to change between the two calls because
// ShowEconomy(true) picks the window by it. With the economy closed the call changes nothing, not
// even the flag.
void CInGameInterfaceDlg::SetEconomyMinimized(bool minimized) {
  if (m_Panels[kEconomy] && minimized && !m_EconomyMinimized) {
    ShowEconomy(false);
    m_EconomyMinimized = true;
    ShowEconomy(true);
  } else if (m_Panels[kEconomyMin] && !minimized && m_EconomyMinimized) {
    ShowEconomy(false);
    m_EconomyMinimized = false;
    ShowEconomy(true);
  }
}

void CInGameInterfaceDlg::StartChooseTarget(s32 object, const char* className) {
  // The running mode's cancel script runs before the new mode sets its cursor.
  CancelChooseTarget();
  StartChooseTarget(std::make_unique<ZUN::ChooseTarget>(object, className, this));
}

void CInGameInterfaceDlg::StartChooseTarget(std::unique_ptr<ZUN::ChooseTargetMode> mode) {
  CancelChooseTarget();
  m_ChooseTarget = std::move(mode);
}

void CInGameInterfaceDlg::CancelChooseTarget() {
  // Taken out first, so the cancel script finds no running mode and may call in here again without
  // a second cancel. The mode is deleted on return whether it had a script or not, whereas the
  // right click in OnMouse cancels it in place and may leave it running.
  std::unique_ptr<ZUN::ChooseTargetMode> mode = std::move(m_ChooseTarget);
  if (mode) mode->Cancel();
}

void CInGameInterfaceDlg::ShowSettlement(bool show) {
  Toggle(kSettlement, show, kIdPlaceSettlement, kIdSettlement);
}

// For a window that is deleted other than by ClosePanel: it empties the slot and deletes nothing,
// so the slot cannot lead to a second delete.
void CInGameInterfaceDlg::ForgetPanel(const CWindow* window) {
  for (CWindow*& panel : m_Panels)
    if (panel == window) panel = nullptr;
}

void CInGameInterfaceDlg::ShowResolutionConfirm() {
  // Closed first because Open would keep an existing window; each call thus starts with a new one.
  ClosePanel(kResolutionConfirm);
  Open(kResolutionConfirm);
}

void CInGameInterfaceDlg::CloseResolutionConfirm() { ClosePanel(kResolutionConfirm); }

void CInGameInterfaceDlg::ShowHelp(const char* page) {
  // m_Help may be left over from a viewer that someone else closed, so it is only compared with
  // the present viewer and never dereferenced.
  if (m_Help && GetHelpDialog() == m_Help) return;
  if (Result r = DOKA::ShowHelp(this, page && *page ? page : nullptr, nullptr)) {
    KOB_ERROR(g_CatInGameInterface, "The help cannot be shown: %s", r);
    return;
  }
  m_Help = GetHelpDialog();
  Rect r, p;
  if (Placeholder(kIdPlaceHelp, p) && GetHelpRect(r)) {
    Rect::CenterOn(r, p);
    SetHelpRect(r, true, true);
  }
  SetButtonPressed(kIdHelp, true);
}

void CInGameInterfaceDlg::HideHelp() {
  CloseHelp();
  m_Help = nullptr;
  SetButtonPressed(kIdHelp, false);
}

void CInGameInterfaceDlg::ShowInGameMainMenu(bool show) {
  // Only opening is refused; closing the menu works at any time.
  if (show && GetDecidingWindow()) return;
  Toggle(kMainMenu, show, kIdPlaceMainMenu, kIdMainMenu);
}

void CInGameInterfaceDlg::ShowMissionSwitchConfirm(bool show) {
  Toggle(kMissionSwitch, show, kIdPlaceMissionSwitch, 0);
  Invalidate(nullptr, true);
}

void CInGameInterfaceDlg::OpenLoadGame() {
  TAZ::GameSession* session = TAZ::GetCurrentSession();
  if (!session) return;
  CLoadGameDlg::Open(this, nullptr, KOB::Atom::Empty());
  // The game is paused, and set to resume on close, only when it was running. A game paused before
  // stays paused after the dialog closes.
  if (!session->IsPaused()) {
    session->SetPaused(true);
    CLoadGameDlg::SetResumeOnClose();
  }
}

void CInGameInterfaceDlg::ShowPaused(bool show) {
  CUITextW* label = GetControl<CUITextW>(kIdPausedLabel);
  CUIControl* frame = GetControl<CUIControl>(kIdPausedFrame);
  if (show) {
    if (label) {
      std::string text;
      KOB::Translate(text, kPausedText);
      label->SetText(text.c_str(), true);
      label->ModifyStyle(kStyleVisible, 0, true);
    }
    if (frame) frame->ModifyStyle(kStyleVisible, 0, true);
  } else {
    if (label) label->ModifyStyle(0, kStyleVisible, true);
    if (frame) frame->ModifyStyle(0, kStyleVisible, true);
  }
}

bool CInGameInterfaceDlg::IsPausedShown() {
  CUITextW* label = GetControl<CUITextW>(kIdPausedLabel);
  // The label alone decides, so a layout without it gives false even while the frame is visible.
  return label && label->HasStyle(kStyleVisible);
}

void CInGameInterfaceDlg::NotifyScreenshot() {
  // Both delays count from now, so the notice stays for kScreenshotNoticeTime less
  // kScreenshotNoticeDelay.
  PostMessage(this, kMsgScreenshotNoticeOpen, 0, 0, kScreenshotNoticeDelay);
  PostMessage(this, kMsgScreenshotNoticeClose, 0, 0, kScreenshotNoticeTime);
}

void CInGameInterfaceDlg::ShowRomeApproval(bool show) {
  CUIButton* button = GetControl<CUIButton>(kIdRomeApproval);
  if (!button) return;
  // The rows form pairs, one per approval level, with the even row released and the odd one
  // pressed. Row 5 gives 5 / 2 * 2 = 4 as its released row, and 4 + 1 presses it again at the same
  // level.
  const s32 released = button->GetRow() / 2 * 2;
  if (!show) {
    if (CWindow* window = m_Panels[kRomeApproval])
      g_RomeApprovalPosition = {window->Bounds().left, window->Bounds().top};
    ClosePanel(kRomeApproval);
    button->SetRow(released, true);
    return;
  }
  button->SetRow(released + 1, true);
  if (!Open(kRomeApproval)) return;
  CWindow* window = m_Panels[kRomeApproval];
  Rect p;
  if (!Placeholder(kIdPlaceRomeApproval, p)) return;
  Rect r = window->Bounds();
  // Both coordinates at -1 mean that no place is remembered and the window is centred. Otherwise
  // it returns to the absolute place stored when it was closed, in its present size.
  if (g_RomeApprovalPosition.x == -1 && g_RomeApprovalPosition.y == -1) {
    Rect::CenterOn(r, p);
  } else {
    r = Rect{g_RomeApprovalPosition.x, g_RomeApprovalPosition.y,
             s16(g_RomeApprovalPosition.x + r.right - r.left), s16(g_RomeApprovalPosition.y + r.bottom - r.top)};
  }
  window->SetRect(r, true, true);
}

void CInGameInterfaceDlg::UpdateApprovalMeter(bool runScript) {
  if (!CRomeApprovalDlg::HasSession()) return;
  CUIButton* button = GetControl<CUIButton>(kIdRomeApproval);
  // Two rows make one level: 10 rows give 5 levels, and row 7 is level 3.
  const s32 levels = button ? button->GetRowCount() / 2 : 0;
  const s32 current = button ? button->GetRow() / 2 : 0;
  if (runScript && m_Ready)
    if (const u8* code = TAZSC::ScriptCache::Get(KOB::Atom(kApprovalScript), false)) {
      // The array and the handles exist for the call only, in the handle table of the running
      // game: one kept across calls would name a slot of the table a load replaced.
      TAZSC::CKQSCArrayInt parts;
      parts.Resize(s32(m_ApprovalParts.size()));
      // The elements begin at index 1 of the storage, so cell 0 is skipped both here and when the
      // result is copied back.
      std::copy(m_ApprovalParts.begin(), m_ApprovalParts.end(), parts.Storage().begin() + 1);
      // The script writes the parts through a pointer to the array's cell.
      TAZSC::CellRef cell = parts.GetRef();
      TAZSC::HandleValue handle = TAZSC::NewAsyncHandle(&cell, sizeof cell);
      TAZSC::ArgPacker args;
      args.Pointer(TAZSC::Descriptor{handle, 0});
      TAZSC::ScriptCall call;
      call.Run(code, args);
      // The handle refers to the local cell and has to be released before that goes out of scope.
      TAZSC::ReleaseHandle(handle);
      m_ApprovalParts.assign(parts.Storage().begin() + 1, parts.Storage().end());
    }
  if (auto* window = dynamic_cast<CRomeApprovalDlg*>(m_Panels[kRomeApproval])) window->Update();
  const s32 approval = CRomeApprovalDlg::Approval(GetApprovalParts());
  // The inner max keeps the upper bound at 0 when there is no button and levels is 0; std::clamp
  // needs a bound that is not below the lower one.
  const s32 target = std::clamp(CRomeApprovalDlg::Level(approval, levels), 0, std::max(levels - 1, 0));
  if (button) {
    std::string text;
    KOB::FormatTranslated(text, "[[78][Rome approval: %d1 / 100][]]", approval);
    button->SetHelpText(text.c_str());
  }
  // Waiting ticks are dropped before a new one is posted, so one chain remains however often this
  // is called.
  if (CMessageHeap* queue = Queue()) queue->CancelMessages(this, kMsgApprovalTick, nullptr, nullptr);
  if (!button || target == current) {
    PostMessage(this, kMsgApprovalTick, 0, 0, kApprovalRestTime);
  } else {
    // Moves one level at a time, two rows per step, so the pressed state is kept: from row 3 to
    // level 3 it goes over 5 to 7. The update after the last step finds the target reached and
    // posts the resting tick, which runs the script again.
    button->SetRow(button->GetRow() + (target < current ? -2 : 2), true);
    PostMessage(this, kMsgApprovalTick, 1, 0, kApprovalStepTime);
  }
}

void CInGameInterfaceDlg::ShowGameOver(bool show) {
  if (!show) {
    ClosePanel(kGameOver);
  } else {
    Open(kGameOver);
    // Centred even when it was open already, unlike the windows of Toggle.
    CentreOn(m_Panels[kGameOver], kIdPlaceGameOver);
  }
  Invalidate(nullptr, true);
}

// Follows the visibility set by UpdateModeButtons; a missing button counts as not available.
bool CInGameInterfaceDlg::IsQuestButtonAvailable() {
  CUIControl* quest = GetControl<CUIControl>(kIdQuest);
  return quest && quest->HasStyle(kStyleVisible) && !quest->HasStyle(kStyleDisabled);
}

}  // namespace DOKA
