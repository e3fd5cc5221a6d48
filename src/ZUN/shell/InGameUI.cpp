/*
 * Holds the game's single interface stack in file-level pointers, builds and tears it down, and
 * forwards the rest of the game's requests to the in-game interface. CreateDesktop fills the
 * pointers from the message queue up to the overlays, each step standing on the one before, and
 * DestroyDesktop empties them again. Keys come in through DOKATerminalTarget, which offers them to
 * the open dialogs and swallows presses while a deciding window stands. Size changes, whether told
 * by the listener or by the desktop's message, end in FitScreensToWindow. CloseAllWindows clears
 * the screen before a game-over window, some message boxes and a mode change.
 */
#include "ZUN/shell/InGameUI.h"

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "DOKA/kqHelpDlg.h"
#include "DOKA/uiConsole.h"
#include "DOKA/uiDragDrop.h"
#include "DOKA/uiGameDialog.h"
#include "DOKA/uiLayoutDamage.h"
#include "DOKA/uiPageFont.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiTestDlg.h"
#include "DOKA/uiXJDesktop.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crAtom.h"
#include "KOB/crDebug.h"
#include "KOB/crGeometry.h"
#include "KOB/crString.h"
#include "TAZSC/scCache.h"
#include "TAZSC/scFuncOps.h"
#include "TAZSC/scInit.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/CampaignDlg.h"
#include "ZUN/screens/ChallengeMapScoreDlg.h"
#include "ZUN/screens/EditorInterfaceDlg.h"
#include "ZUN/screens/GameDialogKeys.h"
#include "ZUN/screens/GameSavedDlg.h"
#include "ZUN/screens/InGameInterfaceDlg.h"
#include "ZUN/screens/InfoBtn.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/MinimapDlg.h"
#include "ZUN/screens/PieMenu.h"
#include "ZUN/screens/RequiredControls.h"
#include "ZUN/screens/RolloverTextDlg.h"
#include "ZUN/screens/ScreenInterfaceDlg.h"
#include "ZUN/shell/FileFailures.h"
#include "ZUN/shell/GameState.h"

namespace ZUN {

namespace {

KOB::Debug::Category g_CatInGameUI("InGameUI", true, 0);

constexpr KOB::u32 kQueueCapacity = 1024;
constexpr KOB::u32 kQueueFilters = 10;
// Info buttons anchor their tooltip right of and below the image cell.
constexpr KOB::u8 kInfoButtonPlacement = DOKA::CRolloverTextDlg::kRight | DOKA::CRolloverTextDlg::kBelow;

// These objects belong to the host: DestroyDesktop deletes them and sets the pointers to null. A
// build can stop midway, so a terminal does not prove that the main layer or an overlay exists;
// test the very pointer that is used.
DOKA::CDefRL* g_ResourceLoader = nullptr;
DOKA::CDesktopMsgHeap* g_Queue = nullptr;
DOKA::XJTerminal* g_Terminal = nullptr;
DOKA::XJDesktop* g_Desktop = nullptr;
DOKA::CMainLayerWnd* g_MainLayer = nullptr;
DOKA::CInGameInterfaceDlg* g_InGame = nullptr;
DOKA::CEditorInterfaceDlg* g_Editor = nullptr;
// Made by RegisterTerminalTarget rather than CreateDesktop, but deleted with the rest in
// DestroyDesktop.
DOKA::DOKATerminalTarget* g_TerminalTarget = nullptr;

// The screen's rectangle from the main window's size.
DOKA::Rect ScreenRect() {
  // The right and bottom edges are inclusive, hence the 1 taken off: a window of 1024 by 768 gives
  // 0, 0, 1023, 767. A width of 0 gives a right edge of -1, which FitScreensToWindow catches as an
  // empty rectangle.
  return DOKA::Rect{0, 0, DOKA::s16(KOB::Terminal::GetWidth() - 1),
                    DOKA::s16(KOB::Terminal::GetHeight() - 1)};
}

// Run gives null on success and an error text otherwise. A script that is missing, one that fails
// and one that returns 0 look the same to the caller, and nothing is logged here.
KOB::s32 RunFunctionScript(const KOB::Atom& path, const TAZSC::ArgPacker& args) {
  const KOB::u8* code = TAZSC::ScriptCache::Get(path, false);
  if (!code) return 0;
  TAZSC::ScriptCall call;
  return call.Run(code, args) == nullptr ? call.GetIntResult() : 0;
}

// Reports itself done even when there is no main layer to open the dialog on, so the calling
// script carries on either way.
KOB::s32 NativeShowTestDialog(TAZSC::CInterpreter&) {
  if (DOKA::CWindow* parent = GetDesktop()) DOKA::ShowTestDOKADlg(parent);
  return TAZSC::kNativeDone;
}

}  // namespace

}  // namespace ZUN

namespace DOKA {

bool CMainLayerWnd::HitTest(Point p) { return ChildFromPoint(p) != nullptr; }

MessageResult CMainLayerWnd::HandleMessage(CMessage* message) {
  // The desktop took the window's new size and paints it next: the screens first.
  if (message->code == kMsgOSWindowResized) ZUN::FitScreensToWindow();
  return 0;
}

// An answer of 1 means that nobody used the event. The main layer's dialogs are therefore asked
// only about what the desktop's left over, and the deciding-window test sees only what both left
// over; those windows can still be worked by key.
int DOKATerminalTarget::OnKey(const KOB::Terminal::KeyEvent& event) {
  // The game dialogs on the desktop over the main layer (the gallery, the challenge score) come
  // first; the main layer's dialogs lie beneath them.
  if (ZUN::g_MainLayer && ZUN::g_Desktop)
    if (const int r = OfferKeyToGameDialogs(ZUN::g_Desktop, event, ZUN::g_MainLayer); r != 1) return r;
  const int r = OfferKeyToGameDialogs(ZUN::g_MainLayer, event);
  // Under the end of a game neither the cameras nor the game keys (the game menu, saving,
  // pausing) take a press; a release goes on, so that nothing stays held.
  if (r == 1 && event.kind != KOB::Terminal::KEY_UP && ZUN::InGameUI::IsDecidingWindowOpen())
    return 0;
  return r;
}

int DOKATerminalTarget::OnNotify(int code) {
  using namespace ZUN;
  if (code != KOB::Terminal::NOTIFY_SIZE) return 1;
  // The desktop is marked dirty even when FitScreensToWindow then returns early because the window
  // has no area.
  if (g_Desktop) g_Desktop->AddDirtyRect(g_Desktop->Bounds(), g_Desktop, false);
  FitScreensToWindow();
  return 1;
}

}  // namespace DOKA

namespace ZUN {

// Both OnNotify and the main layer's resize message lead here. The size is read afresh from the
// terminal each time, so neither has to pass one and both work from the current window.
void FitScreensToWindow() {
  const DOKA::Rect rect = ScreenRect();
  // Nothing shows in a minimised window; its windows stay as they are for its return.
  if (!g_MainLayer || rect.IsEmpty()) return;
  // Built while the layer still has its old size, so that it can take in how the open dialogs
  // stand before anything moves; PlaceAgain puts them back once the layer has its new rectangle.
  // Moving either call across SetRect would lose that relation.
  const DOKA::DialogPlaces places(g_MainLayer);
  g_MainLayer->SetRect(rect, true, true);
  places.PlaceAgain();
  if (g_InGame) g_InGame->SetRect(rect, true, true);
  if (g_Editor) g_Editor->SetRect(rect, true, true);
  // The screen interface and the main menu are not held in this file's pointers, so they are
  // looked up at each resize and skipped when not open.
  if (DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get())
    screen->SetRect(rect, true, true);
  if (DOKA::CMainMenuDlg* menu = DOKA::CMainMenuDlg::Get()) menu->SetRect(rect, true, true);
  DOKA::LayoutConsole();
}

DOKA::XJTerminal* GetTerminal() { return g_Terminal; }
// This is the main layer, not g_Desktop. A dialog parented to g_Desktop itself is a sibling of the
// layer, and OnKey asks those siblings first.
DOKA::CWindow* GetDesktop() { return g_MainLayer; }

KOB::s32 RunSelectionRefreshScript() {
  // The atom is made on the first call and kept for the later ones.
  static const KOB::Atom path("Data/Scripts/Functions/SelectionRefresh.vqs");
  return RunFunctionScript(path, TAZSC::ArgPacker());
}

KOB::s32 RunSelectionChangeScript() {
  static const KOB::Atom path("Data/Scripts/Functions/SelectionChange.vqs");
  TAZSC::ArgPacker args;
  args.Int(0).Int(0);
  return RunFunctionScript(path, args);
}

void RegisterTestDialogNative() {
  // RegisterNative gives null on success or an error text. A failure is only logged: the program
  // runs on, but scripts cannot call the function.
  if (const char* err = TAZSC::RegisterNative(NativeShowTestDialog, "void ShowTestDOKADlg()"))
    KOB_ERROR(g_CatInGameUI, "Cannot register void ShowTestDOKADlg(): %s", err);
}

namespace {

// Names a layout that lacks controls the screens expect, once per layout file in a run.
void CheckLayoutControls(DOKA::CUISDialog* dialog, const char* path) {
  // Kept for the whole run and not cleared by DestroyDesktop. Paths are stored in lower case, so
  // two spellings that differ only in case count as one layout. A complete layout is not entered,
  // which leaves it free to be reported if a later load lacks controls.
  static std::set<std::string> named;
  const std::vector<KOB::s32> missing = RequiredControls::Missing(
      path, [dialog](KOB::s32 id) { return dialog->FindChild(id) != nullptr; });
  if (missing.empty() || !named.insert(KOB::ToLower(path)).second) return;
  KOB_ERROR(g_CatInGameUI, "%s", RequiredControls::Describe(path, missing).c_str());
}

// A layout button's "Script": a script path or inline source, run to completion.
void RunLayoutButtonScript(DOKA::CUIKOBDialog*, DOKA::CUIButton*, const char* script) {
  // A script that does not compile and one that fails while running are logged with different
  // texts, so the log shows which stage went wrong. The button learns of neither.
  const KOB::u8* code = TAZSC::ScriptCache::GetByString(script, false);
  if (!code) {
    KOB_ERROR(g_CatInGameUI, "Button script %s does not compile", script);
    return;
  }
  TAZSC::ScriptCall call;
  if (const char* err = call.Run(code))
    KOB_ERROR(g_CatInGameUI, "Button script %s: %s", script, err);
}

// The help viewer's own Close (and Escape, which presses it): the in-game interface that opened
// the viewer lets its help button go.
void CloseHelpViewer() {
  // Without an in-game interface there is no help button to release, so the viewer is closed
  // directly.
  if (g_InGame)
    g_InGame->HideHelp();
  else
    DOKA::CloseHelp();
}

}  // namespace

namespace InGameUI {

// A step that fails returns at once and leaves what was built in the pointers for DestroyDesktop
// to clear. Once g_Terminal is set, even by a build that stopped later on, further calls do
// nothing until DestroyDesktop has run.
void CreateDesktop(XJ::RenderDevice* device) {
  if (!device || g_Terminal) return;
  // The hooks go in before any dialog is built. The in-game interface has its load result ready as
  // soon as it is constructed, so a layout hook set later would miss that layout.
  DOKA::SetLayoutLoadedHook(CheckLayoutControls);
  DOKA::RunButtonScript = RunLayoutButtonScript;
  DOKA::HelpClose = CloseHelpViewer;
  // The new loader is handed the one in force so far and then takes its place. This too has to
  // come before the dialogs, which load their resources as they are built.
  g_ResourceLoader = new DOKA::CDefRL(DOKA::GetResourceLoader());
  if (g_ResourceLoader) DOKA::SetResourceLoader(g_ResourceLoader);
  g_Queue = new (std::nothrow) DOKA::CDesktopMsgHeap(kQueueCapacity, kQueueFilters);
  if (!g_Queue) return;
  g_Terminal = new DOKA::XJTerminal(g_Queue, device);
  if (!g_Terminal) return;
  DOKA::COSWindow* os = g_Terminal->CreateOSWindow();
  if (!os) return;
  // A window that already has a back buffer keeps it; only one without gets its depth set here.
  if (!os->GetBackBuffer()) os->SetDepth(DOKA::A8R8G8B8);
  DOKA::CDDManager::Install(g_Queue);
  g_Desktop = new DOKA::XJDesktop(os);
  if (!g_Desktop) return;
  // The desktop's bounds size the main layer and all three overlays below. The bare desktop is
  // painted and the messages waiting so far are delivered before it has any of these children.
  const DOKA::Rect screen = g_Desktop->Bounds();
  g_Desktop->AddDirtyRect(screen, g_Desktop, false);
  g_Desktop->Redraw();
  os->Run();
  g_Terminal->ProcessMessages();

  g_MainLayer = new DOKA::CMainLayerWnd(g_Desktop, &screen, DOKA::kStyleVisible);
  if (!g_MainLayer) return;
  // The layer and the overlays each cover the whole screen, so they are transparent to let the
  // game show through where they hold nothing.
  g_MainLayer->ModifyStyle(DOKA::kStyleTransparent, 0, true);
  g_InGame = new DOKA::CInGameInterfaceDlg(g_MainLayer);
  // The game cannot be played without it, nor with the controls its file lost.
  if (g_InGame && DOKA::IsDamagedLayout(g_InGame->GetLoadResult()))
    FatalLayout("in-game interface", DOKA::CInGameInterfaceDlg::kLayout, g_InGame->GetLoadResult());
  // A layout can load without being damaged and still lack objects, so their count is tested
  // separately and reported with a result of its own.
  if (g_InGame && g_InGame->GetMissingObjectCount())
    FatalLayout("in-game interface", DOKA::CInGameInterfaceDlg::kLayout, DOKA::LAYOUTOBJECTMISSING);
  if (g_InGame) {
    g_InGame->ModifyStyle(DOKA::kStyleTransparent, 0, true);
    g_InGame->SetRect(screen, true, true);
    // Built and sized now but kept hidden, so that InGameUI::Show later only has to update it and
    // switch its visibility.
    g_InGame->Show(false);
  }
  g_Editor = new DOKA::CEditorInterfaceDlg(g_MainLayer);
  if (g_Editor) {
    g_Editor->ModifyStyle(DOKA::kStyleTransparent, 0, true);
    g_Editor->SetRect(screen, true, true);
    g_Editor->Show(false);
  }
  // This overlay is reached through its class's own Create, Get and Destroy, which is why no
  // pointer to it is kept here.
  DOKA::CScreenInterfaceDlg::Create(g_MainLayer);
  if (DOKA::CScreenInterfaceDlg* s = DOKA::CScreenInterfaceDlg::Get()) {
    // Over the mission picture and the world: it paints only its text band.
    s->ModifyStyle(DOKA::kStyleTransparent, 0, true);
    s->SetRect(screen, true, true);
    s->Show(false);
  }
  // Reached only when the main layer was made. DestroyDesktop calls DoneGlyphCache in either case,
  // so that function has to bear a call without this one.
  DOKA::InitGlyphCache();
}

// The hooks go first, so that nothing calls into a half-dismantled interface. Then children go
// before parents: overlays, main layer, desktop, and last the terminal and the queue it was built
// on. Deleting a null pointer does nothing, so this also clears up after a build that stopped
// midway, and the nulled pointers let CreateDesktop build again.
void DestroyDesktop() {
  DOKA::SetLayoutLoadedHook(nullptr);
  DOKA::RunButtonScript = nullptr;
  DOKA::HelpClose = nullptr;
  DOKA::DoneGlyphCache();
  DOKA::CScreenInterfaceDlg::Destroy();
  delete g_Editor;
  g_Editor = nullptr;
  delete g_InGame;
  g_InGame = nullptr;
  DOKA::CMainMenuDlg::CloseSubDialog();
  delete g_MainLayer;
  g_MainLayer = nullptr;
  delete g_TerminalTarget;
  g_TerminalTarget = nullptr;
  delete g_Desktop;
  g_Desktop = nullptr;
  // Done while the terminal still exists, so that a cursor hidden by the interface does not stay
  // hidden after it.
  if (g_Terminal) g_Terminal->ShowCursor();
  delete g_Terminal;
  g_Terminal = nullptr;
  // The drag-and-drop manager takes its filter out of the queue as it goes, so it goes first.
  DOKA::CDDManager::Uninstall();
  delete g_Queue;
  g_Queue = nullptr;
  // The framework is made to let go of the loader before it is deleted; in the other order it
  // would hold a dead pointer.
  if (g_ResourceLoader) DOKA::SetResourceLoader(nullptr);
  delete g_ResourceLoader;
  g_ResourceLoader = nullptr;
}

// The listener is appended, so the moment of this call decides its place behind those already
// registered. Until then no key reaches OnKey.
void RegisterTerminalTarget() {
  if (g_TerminalTarget) return;
  g_TerminalTarget = new (std::nothrow) DOKA::DOKATerminalTarget;
  if (g_TerminalTarget) KOB::Terminal::AddTarget(g_TerminalTarget);
}

void ProcessMessages() {
  if (g_Terminal) g_Terminal->ProcessMessages();
}

void Draw() {
  if (g_Terminal && g_Terminal->GetTexture()) g_Terminal->DrawTexture();
}

// Two separate grounds count. Focus resting on the desktop itself means that no window wants the
// keys, so it falls through to the second test, where a dialog can claim the keyboard without
// having the focus.
bool IsInputActive() {
  if (g_Desktop) {
    DOKA::CWindow* focus = g_Desktop->GetFocus();
    if (focus && focus != g_Desktop) return true;
  }
  if (!g_MainLayer) return false;
  // Only direct children of the layer are asked, and windows that are not a CUIKOBDialog are
  // passed over.
  for (DOKA::CWindow* child = g_MainLayer->GetFirstChild(); child; child = child->GetNextSibling())
    if (DOKA::CUIKOBDialog* dialog = DOKA::QueryClass<DOKA::CUIKOBDialog>(child))
      if (dialog->GetKeyboardClaim()) return true;
  return false;
}

void InstallRolloverCallbacks() {
  DOKA::RolloverShow = OnRolloverText;
  DOKA::RolloverHide = HideRolloverText;
  DOKA::RolloverOwner = GetRolloverOwner;
}

void ClearRolloverCallbacks() {
  DOKA::RolloverShow = nullptr;
  DOKA::RolloverHide = nullptr;
  DOKA::CloseHelp();
}

void OnRolloverText(const char* text, DOKA::Point point, const DOKA::Rect& rect,
                    DOKA::CUIControl* control) {
  if (KOB::Terminal::IsCursorHidden()) {
    DOKA::CRolloverTextDlg::Hide();
    return;
  }
  KOB::Point anchor(point.x, point.y);
  KOB::Box avoid;
  KOB::u8 placement = 0;
  if (DOKA::InfoBtn* button = DOKA::QueryClass<DOKA::InfoBtn>(control)) {
    // The frames are stacked in one image, so a cell is the image's height divided by their
    // number. With a button at left 100 and top 50, an image 24 wide and 72 high, 3 frames and a
    // text offset of 30, the cell is 24 high and the anchor is 100 + 30 - 1 = 129, 50 + 24 - 1 =
    // 73. Without an image or frames both sizes are 0, which also avoids a division by zero.
    const DOKA::CImage* image = button->GetImage();
    const KOB::s32 rows = button->GetFrameCount();
    const KOB::s32 width = image && rows > 0 ? image->GetWidth() : 0;
    const KOB::s32 cell = image && rows > 0 ? image->GetHeight() / rows : 0;
    const DOKA::Rect& r = button->Bounds();
    anchor = KOB::Point(r.left + std::max(width, button->GetTextOffset()) - 1, r.top + cell - 1);
    placement = kInfoButtonPlacement;
  } else {
    // The control's rectangle includes its last pixel while the box ends one past it, so 10 to 19
    // becomes 10 to 20. Placement stays 0 here, and the info-button branch in turn leaves the box
    // to avoid at its default.
    avoid = KOB::Box(KOB::Point(rect.left, rect.top), KOB::Point(rect.right + 1, rect.bottom + 1));
  }
  DOKA::CRolloverTextDlg::Show(text, anchor, avoid, placement, true, control);
}

void HideRolloverText() { DOKA::CRolloverTextDlg::Hide(); }

DOKA::CUIControl* GetRolloverOwner() {
  // The cast is unchecked. It holds because OnRolloverText passes a CUIControl as the owner; an
  // owner of another kind given to the tooltip would break it.
  return static_cast<DOKA::CUIControl*>(DOKA::CRolloverTextDlg::GetOwner());
}

DOKA::CInGameInterfaceDlg* GetInGameInterface() { return g_InGame; }
DOKA::CEditorInterfaceDlg* GetEditorInterface() { return g_Editor; }

void UpdateModeButtons() {
  if (g_InGame) g_InGame->UpdateModeButtons();
}
void UpdateSpeedButton() {
  if (g_InGame) g_InGame->UpdateSpeedButton();
}
void ToggleQuestWindow() {
  if (g_InGame) g_InGame->ToggleQuestWindow();
}
bool IsVisible() { return g_InGame && g_InGame->IsVisible(); }
void ShowNotifications(bool show) {
  if (g_InGame) g_InGame->ShowNotifications(show);
}
bool AreNotificationsShown() { return g_InGame && g_InGame->AreNotificationsShown(); }
void SetBlinking(KOB::s32 buttonId, bool run, KOB::s32 duration) {
  if (g_InGame) g_InGame->AnimateButton(buttonId, run, duration);
}
void OpenNotificationMessage(KOB::s32 notification) {
  if (g_InGame) g_InGame->OpenNotificationMessage(notification);
}
void CloseNotificationMessage() {
  if (g_InGame) g_InGame->CloseNotificationMessage();
}
bool IsNotificationMessageOf(KOB::s32 notification) {
  return g_InGame && g_InGame->IsNotificationMessageOf(notification);
}
void ShowTradeRoutes(KOB::s32 tradePost) {
  if (g_InGame) g_InGame->ShowTradeRoutes(tradePost);
}
void ViewTradeRoutes(KOB::s32 townHall) {
  if (g_InGame) g_InGame->ViewTradeRoutes(townHall);
}
void CloseTradeRoutes() {
  if (g_InGame) g_InGame->CloseTradeRoutes();
}
void ShowMessageBox(const MessageBoxRequest& request) {
  if (!g_InGame) return;
  // The clearing has to come before the new box is shown, because CloseAllWindows closes the
  // message box as well. A request of kind 2 or 6 clears the screen; one of kind 1 or 7 opens over
  // whatever is there.
  if (request.kind >= 2 && request.kind <= 6) CloseAllWindows();
  g_InGame->ShowMessageBox(request);
}
void CloseMessageBox() {
  if (g_InGame) g_InGame->CloseMessageBox();
}
bool IsMessageBoxOpen() { return g_InGame && g_InGame->GetMessageBox(); }
// The request is lent by the in-game interface. CloseMessageBox and CloseAllWindows end the box it
// describes, so read it at once rather than keeping the pointer.
const MessageBoxRequest* GetMessageBoxResult() { return g_InGame ? g_InGame->GetMessageBox() : nullptr; }
void ShowQuestWindow(bool show) {
  if (g_InGame) g_InGame->ShowQuestWindow(show);
}
void ShowGoalsWindow(bool show) {
  if (g_InGame) g_InGame->ShowGoalsWindow(show);
}
void ShowObjectInfo(KOB::s32 object, bool largeLayout) {
  if (g_InGame) g_InGame->ShowObjectInfo(object, largeLayout);
}
void ShowInfoText(const char* title, const char* text, const char* icon, bool largeLayout) {
  if (g_InGame) g_InGame->ShowInfoText(title, text, icon, largeLayout);
}
void HideInfoPanel() {
  if (g_InGame) g_InGame->HideInfoPanel();
}
void ShowOptions(bool show) {
  if (g_InGame) g_InGame->ShowOptions(show);
}
void ShowEconomy(bool show) {
  if (g_InGame) g_InGame->ShowEconomy(show);
}
void SetEconomyMinimized(bool minimized) {
  if (g_InGame) g_InGame->SetEconomyMinimized(minimized);
}
void StartChooseTarget(KOB::s32 object, const char* className) {
  if (g_InGame) g_InGame->StartChooseTarget(object, className);
}
void ShowSettlement(bool show) {
  if (g_InGame) g_InGame->ShowSettlement(show);
}
void ShowResolutionConfirm() {
  if (g_InGame) g_InGame->ShowResolutionConfirm();
}
void CloseResolutionConfirm() {
  if (g_InGame) g_InGame->CloseResolutionConfirm();
}
void ShowHelp(const char* page) {
  if (g_InGame) g_InGame->ShowHelp(page);
}
void HideHelp() {
  if (g_InGame) g_InGame->HideHelp();
}
namespace {

// The challenge score over the game.
bool IsScoreOpen() {
  // The score may hang from the main layer or straight from the desktop, so the direct children of
  // both are searched. A parent that does not exist simply gives an empty round.
  for (DOKA::CWindow* parent : {static_cast<DOKA::CWindow*>(g_MainLayer), static_cast<DOKA::CWindow*>(g_Desktop)})
    for (DOKA::CWindow* w = parent ? parent->GetFirstChild() : nullptr; w; w = w->GetNextSibling())
      if (DOKA::QueryClass<DOKA::CChallengeMapScoreDlgNew>(w)) return true;
  return false;
}

}  // namespace

void ShowInGameMainMenu(bool show) {
  // Not over the end of a game or its score (the interface refuses its own deciding windows). A
  // briefing takes the keys, and the intro under it the key bindings, but a script may open the
  // menu while a briefing slides away.
  if (show && IsScoreOpen()) return;
  // Only opening is refused above; a request to hide the menu gets here even while the score is
  // open.
  if (g_InGame) g_InGame->ShowInGameMainMenu(show);
}
bool IsInGameMainMenuOpen() { return g_InGame && g_InGame->IsInGameMainMenuOpen(); }
void ShowMissionSwitchConfirm(bool show) {
  if (g_InGame) g_InGame->ShowMissionSwitchConfirm(show);
}
void OpenLoadGame() {
  if (g_InGame) g_InGame->OpenLoadGame();
}
void ShowPaused(bool show) {
  if (g_InGame) g_InGame->ShowPaused(show);
}
bool IsPausedShown() { return g_InGame && g_InGame->IsPausedShown(); }
void NotifyScreenshot() {
  if (g_InGame) g_InGame->NotifyScreenshot();
}
void ShowRomeApproval(bool show) {
  if (g_InGame) g_InGame->ShowRomeApproval(show);
}
bool IsRomeApprovalOpen() { return g_InGame && g_InGame->IsRomeApprovalOpen(); }
void ShowGameOver(bool show) {
  if (!g_InGame) return;
  // CloseAllWindows hides the game-over window too, so calling it after the window is shown would
  // take it away again.
  if (show) CloseAllWindows();
  g_InGame->ShowGameOver(show);
}
// OnKey relies on this to hold back key presses. The three sources are independent, so a briefing
// or a score counts even when there is no in-game interface.
bool IsDecidingWindowOpen() {
  if (g_InGame && g_InGame->GetDecidingWindow()) return true;
  // A briefing needs both conditions: a visible screen interface without hosted text does not
  // count, nor does text left in a hidden one.
  if (DOKA::CScreenInterfaceDlg* screen = DOKA::CScreenInterfaceDlg::Get();
      screen && screen->HasStyle(DOKA::kStyleVisible) && screen->GetHostedText())
    return true;
  return IsScoreOpen();
}
void ShowGameSaved(const char* saveName) {
  if (g_InGame) DOKA::CGameSavedDlg::Open(g_InGame, saveName);
}
// The minimap panel is cast dynamically, so a panel that is absent or of another class just leaves
// the realm name as it is.
void Refresh() {
  if (!g_InGame) return;
  g_InGame->Update();
  g_InGame->UpdateModeButtons();
  // The interface was shown before the realm was chosen: the minimap's name follows it now.
  if (auto* minimap = dynamic_cast<DOKA::CMinimapDlg*>(g_InGame->GetPanel(DOKA::CInGameInterfaceDlg::kMinimap)))
    minimap->UpdateRealmName();
}
// The contents are brought up to date before the visibility changes, so the interface does not
// appear with old values. Refresh is not called, so the minimap's realm name is not renewed here.
void Show(bool show) {
  if (!g_InGame) return;
  g_InGame->Update();
  g_InGame->UpdateModeButtons();
  g_InGame->Show(show);
}

// A caller that wants a window of its own must open it after this call. The pie menu, the script
// and the construction tool are dealt with even without an in-game interface, which is why
// g_InGame is tested separately around them. The script runs each time, whether or not a window
// was open.
void CloseAllWindows() {
  PieMenu::Close();
  RunSelectionChangeScript();
  if (g_InGame) {
    g_InGame->CloseNotificationMessage();
    g_InGame->CloseTradeRoutes();
    g_InGame->ShowQuestWindow(false);
    g_InGame->CloseMessageBox();
    g_InGame->ShowOptions(false);
    g_InGame->HideHelp();
  }
  // A tool that is not armed has no placement to drop, so it is left alone.
  if (ConstructionCursor* construction = GetConstructionTool(); construction && construction->IsArmed())
    construction->Cancel();
  if (g_InGame) {
    g_InGame->ShowMissionSwitchConfirm(false);
    g_InGame->ShowGameOver(false);
    g_InGame->ShowGoalsWindow(false);
    g_InGame->ShowEconomy(false);
    g_InGame->ShowSettlement(false);
    g_InGame->ShowRomeApproval(false);
  }
}

void CloseForModeChange() {
  // CloseAllWindows closes the open notification message but makes no call that stops the sound,
  // so that is done separately.
  if (g_InGame) g_InGame->StopNotificationSound();
  CloseAllWindows();
}

void RefreshTexts() {
  if (g_InGame) g_InGame->RefreshTexts();
}

void CancelChooseTarget() {
  if (g_InGame) g_InGame->CancelChooseTarget();
}

namespace {

KOB::s32 NativeTogglePause(TAZSC::CInterpreter&) {
  // The campaign screen holds the game until it closes.
  if (DOKA::CCampaignDlg::HoldsGame()) return TAZSC::kNativeDone;
  // The new state is worked out from the session and given to both the session and the label,
  // which keeps the two in step: a paused session yields false, so it resumes and the label goes.
  // Without a session neither is touched.
  if (ZUNGameSession* session = GameState::GetSession()) {
    const bool paused = !session->IsPaused();
    session->SetPaused(paused);
    ShowPaused(paused);
  }
  return TAZSC::kNativeDone;
}

}  // namespace

void RegisterNatives() {
  if (const char* err = TAZSC::RegisterNative(NativeTogglePause, "void TogglePause()"))
    KOB_ERROR(g_CatInGameUI, "Cannot register void TogglePause(): %s", err);
}

}  // namespace InGameUI

}  // namespace ZUN
