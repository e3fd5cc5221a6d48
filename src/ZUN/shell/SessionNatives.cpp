/*
 * Binds script calls to the running game. A handler takes its arguments off the interpreter's
 * stack, passes the work to the session, the notification list, the interface or a game request,
 * and pushes a result where its prototype declares one. The handlers keep no state of their own:
 * Session() and Notifications() look their objects up anew on each call, and both may come back
 * null. Register ties the handlers to the declarations scripts see, so a handler's pops and its
 * prototype have to change together.
 */
#include "ZUN/shell/SessionNatives.h"

#include <cstdlib>
#include <set>

#include "KOB/crDebug.h"
#include "KOB/crString.h"
#include "KOB/fs.h"
#include "KOB/loc.h"
#include "KOB/sndSystem.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "XJ/reRenderDevice.h"
#include "ZUN/rules/GameNotifications.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/rules/ZUNRealm.h"
#include "ZUN/screens/EditorInterfaceDlg.h"
#include "ZUN/shell/ConsoleMessages.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/SaveGame.h"
#include "ZUN/shell/Splash.h"

namespace ZUN::SessionNatives {

// A text whose id is not numeric also yields 0, so a caller cannot tell it from a real id 0.
int TranslationId(const std::string& bracketed) {
  return std::atoi(KOB::GetBracketedId(bracketed).c_str());
}

std::string TinyToInfopanel(const std::string& text) {
  std::string y = KOB::ToLower(text);
  // The search runs on the lowered text, so "Tiny" is found too, and later matches stay:
  // "<Tiny>Tiny" becomes "<infopanel>tiny".
  const std::size_t p = y.find("tiny");
  if (p != std::string::npos) y.replace(p, 4, "infopanel");
  return y;
}

std::string SortNames(const std::string& list) {
  // The set does both jobs, dropping duplicates and sorting. Byte order puts capitals first: "b,
  // A, b" becomes "A, b", and "Zed" comes before "ann".
  std::set<std::string> names;
  KOB::SplitSet(list.c_str(), ", \t", names);
  std::string out;
  for (const std::string& n : names) {
    // The separator goes in front of a name once something is written, so the result has no
    // trailing comma and an empty list gives an empty text.
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

namespace {

using KOB::s32;
using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using TAZSC::Args::PopHandle;
using TAZSC::Args::PopText;

// The game state's session is preferred and the engine's current one is the fallback. Both may be
// null, so callers test the result.
TAZ::GameSession* Session() {
  if (TAZ::GameSession* s = GameState::GetSession()) return s;
  return TAZ::GetCurrentSession();
}

// Null without a session, without a realm, or when the realm is not a ZUNRealm, since a
// dynamic_cast of null is null as well. Callers need just this one test.
GameNotifications* Notifications() {
  TAZ::GameSession* s = Session();
  auto* realm = s ? dynamic_cast<ZUNRealm*>(s->GetRealm()) : nullptr;
  return realm ? &realm->GetNotifications() : nullptr;
}

// The handle of a live object; 0 otherwise.
s32 LiveHandle(s32 handle) { return TAZ::GameObject::FromHandle(handle) ? handle : 0; }

void PushText(CInterpreter& in, const std::string& text) {
  TAZSC::Args::PushText(in, text.c_str(), text.size());
}

s32 Quit(CInterpreter&) {
  GameRun::RequestQuit();
  return kNativeDone;
}
s32 GetTime(CInterpreter& in) {
  // The prototype promises an int, so a value is pushed even without a session; the script then
  // reads 0.
  in.PushInt(Session() ? Session()->GetGameTime() : 0);
  return kNativeDone;
}
s32 GetTimeFactor(CInterpreter& in) {
  in.PushInt(Session() ? Session()->GetTimeFactor() : 0);
  return kNativeDone;
}
s32 SetTimeFactor(CInterpreter& in) {
  const s32 tf = in.PopInt();
  // The factor reaches the session as the script gave it; no range is applied here.
  if (TAZ::GameSession* s = Session()) s->SetSpeed(tf);
  // The button is updated after the session has taken the factor, and also when there is no
  // session.
  InGameUI::UpdateSpeedButton();
  return kNativeDone;
}
s32 GameSpeedUp(CInterpreter&) {
  if (TAZ::GameSession* s = Session()) s->SpeedUp();
  return kNativeDone;
}
s32 GameSpeedDown(CInterpreter&) {
  if (TAZ::GameSession* s = Session()) s->SpeedDown();
  return kNativeDone;
}
s32 ToggleHighSpeed(CInterpreter&) {
  if (TAZ::GameSession* s = Session()) s->ToggleHighSpeed();
  InGameUI::UpdateSpeedButton();
  return kNativeDone;
}
s32 SetOverrideTimeStep(CInterpreter& in) {
  // The argument is popped before the session is looked up, so the stack is balanced whether or
  // not there is one.
  const s32 t = in.PopInt();
  if (TAZ::GameSession* s = Session()) s->SetOverrideTimeStep(t);
  return kNativeDone;
}
s32 GetOverrideTimeStep(CInterpreter& in) {
  in.PushInt(Session() ? Session()->GetOverrideTimeStep() : 0);
  return kNativeDone;
}
s32 QuickSave(CInterpreter&) {
  GameRun::RequestSaveGame(kQuickSavePath, false);
  return kNativeDone;
}
s32 QuickLoad(CInterpreter&) {
  GameRun::RequestLoadGame(kQuickSavePath);
  return kNativeDone;
}
s32 ChangeWorld(CInterpreter& in) {
  const std::string world = PopText(in);
  // Besides ignoring an empty name, this return guards world.back() below, which needs at least
  // one character.
  if (world.empty()) return kNativeDone;
  // The world starts under its one folder name, which its saves keep and a load takes.
  const std::string folder = SaveGame::ListedWorldFolder(world);
  // The request carries the listed folder, not the script's own spelling of the name.
  if (!folder.empty()) {
    GameRun::RequestChangeWorld(folder);
    return kNativeDone;
  }
  // The log names worlds with a trailing '/'; that form names the same folder.
  const std::size_t folderEnd = world.back() == '/' ? world.size() - 1 : world.size();
  // A name the file system refuses, or a folder without a realm list, names no world: nothing
  // happens, as for a missing folder. A world elsewhere could not be loaded from its saves.
  if (KOB::FS::IsSafePath(world.c_str()) &&
      !KOB::FS::ExistsQuietly((world.substr(0, folderEnd) + "/realms.xml").c_str()))
    return kNativeDone;
  ReportScriptError("ChangeWorld: \"" + world + "\" is not a world listed in Missions/");
  return kNativeDone;
}
// The realm is looked up before anything is requested, so an unknown name is reported at the call
// and no switch is asked for.
s32 StartRealm(CInterpreter& in) {
  const KOB::Atom id(PopText(in).c_str());
  if (GameState::FindRealm(id))
    GameRun::RequestSwitchRealm(id);
  else
    ReportScriptError("StartRealm called with invalid realm name");
  return kNativeDone;
}
s32 IsMainMenu(CInterpreter& in) {
  in.PushBool(GameRun::IsMainMenu());
  return kNativeDone;
}
s32 SetMainMenu(CInterpreter& in) {
  GameRun::SetMainMenu(in.PopBool());
  return kNativeDone;
}

s32 ToggleInGameInterface(CInterpreter&) {
  InGameUI::Show(!InGameUI::IsVisible());
  return kNativeDone;
}
s32 ShowInGameInterface(CInterpreter& in) {
  InGameUI::Show(in.PopBool());
  return kNativeDone;
}
s32 ShowEditorInterface(CInterpreter& in) {
  const bool show = in.PopBool();
  // The editor interface may not exist; the argument has been consumed by then and the call does
  // nothing.
  if (DOKA::CEditorInterfaceDlg* dlg = InGameUI::GetEditorInterface()) dlg->Show(show);
  return kNativeDone;
}
s32 ShowInfoPanel(CInterpreter& in) {
  // A null or dead object is passed over silently here, whereas ChooseTarget and the trade route
  // handlers report it.
  if (const s32 h = LiveHandle(PopHandle(in))) InGameUI::ShowObjectInfo(h, true);
  return kNativeDone;
}
s32 HideInfoPanel(CInterpreter&) {
  InGameUI::HideInfoPanel();
  return kNativeDone;
}
s32 ShowOptions(CInterpreter& in) {
  InGameUI::ShowOptions(in.PopBool());
  return kNativeDone;
}
s32 ShowEconomy(CInterpreter& in) {
  InGameUI::ShowEconomy(in.PopBool());
  return kNativeDone;
}
s32 ShowGoalsWindow(CInterpreter& in) {
  InGameUI::ShowGoalsWindow(in.PopBool());
  return kNativeDone;
}
s32 ChooseTarget(CInterpreter& in) {
  // Arguments come off the stack last first: the prototype declares the object, then the class, so
  // the class is popped before the object.
  const std::string cls = PopText(in);
  const s32 h = LiveHandle(PopHandle(in));
  // Both arguments are off the stack by now, so the error path leaves it as balanced as the normal
  // one.
  if (!h)
    ReportScriptError("Invalid object in function ChooseTarget");
  else
    InGameUI::StartChooseTarget(h, cls.c_str());
  return kNativeDone;
}
s32 SetBlinking(CInterpreter& in) {
  // The prototype lists button_id, blinking, duration, and the pops run backwards through it.
  // Reordering them would hand the interface the wrong values without any error.
  const s32 duration = in.PopInt();
  const bool blinking = in.PopBool();
  const s32 id = in.PopInt();
  InGameUI::SetBlinking(id, blinking, duration);
  return kNativeDone;
}
s32 ShowInGameMainMenu(CInterpreter& in) {
  const bool show = in.PopBool();
  // The click is played for closing the menu as well as for opening it.
  KOB::Sound::Play(KOB::Atom("UI_Button_Click"));
  InGameUI::ShowInGameMainMenu(show);
  return kNativeDone;
}
s32 ShowTradeRoutes(CInterpreter& in) {
  // LiveHandle turns both a null object and one that no longer exists into 0, so one test covers
  // the two cases.
  if (const s32 h = LiveHandle(PopHandle(in)))
    InGameUI::ShowTradeRoutes(h);
  else
    ReportScriptError("Invalid object in function ShowTradeRoutes");
  return kNativeDone;
}
s32 ViewTradeRoutes(CInterpreter& in) {
  if (const s32 h = LiveHandle(PopHandle(in)))
    InGameUI::ViewTradeRoutes(h);
  else
    ReportScriptError("Invalid object in function ViewTradeRoutes");
  return kNativeDone;
}

s32 AddNotification(CInterpreter& in) {
  const std::string cls = PopText(in);
  TAZ::GameSession* s = Session();
  GameNotifications* list = Notifications();
  // A non-null list proves that s and its realm exist, because Notifications() went through the
  // same session lookup; that is why s is used without a test. Without a list the script gets
  // object 0.
  TAZSC::Args::PushObject(in, list ? list->Add(s->GetRealm(), cls.c_str()) : 0);
  return kNativeDone;
}
s32 FindNotification(CInterpreter& in) {
  const std::string cls = PopText(in);
  GameNotifications* list = Notifications();
  // Without a notification list the script receives object 0.
  TAZSC::Args::PushObject(in, list ? list->FindFirstOfClass(cls.c_str()) : 0);
  return kNativeDone;
}
s32 OpenNotification(CInterpreter& in) {
  if (const s32 h = LiveHandle(PopHandle(in))) InGameUI::OpenNotificationMessage(h);
  return kNativeDone;
}
s32 IsNotificationOpened(CInterpreter& in) {
  const s32 h = LiveHandle(PopHandle(in));
  // For a dead handle the answer is false and the interface is not asked.
  in.PushBool(h && InGameUI::IsNotificationMessageOf(h));
  return kNativeDone;
}
s32 CloseCurrentNotification(CInterpreter&) {
  InGameUI::CloseNotificationMessage();
  return kNativeDone;
}
s32 DeleteNotification(CInterpreter& in) {
  const s32 h = LiveHandle(PopHandle(in));
  GameNotifications* list = Notifications();
  // Both conditions are needed: the object may be gone, and the current realm may have no
  // notification list.
  if (h && list) list->Delete(h);
  return kNativeDone;
}
s32 NotificationsShow(CInterpreter& in) {
  InGameUI::ShowNotifications(in.PopBool());
  return kNativeDone;
}

s32 GetKeyName(CInterpreter& in) {
  const std::string id = PopText(in);
  PushText(in, KeyName(id.c_str()));
  return kNativeDone;
}
// This handler and the next two only move values between the stack and the plain functions above,
// which can therefore be called without an interpreter.
s32 GetTranslationId(CInterpreter& in) {
  const std::string text = PopText(in);
  in.PushInt(TranslationId(text));
  return kNativeDone;
}
s32 STinyInfopanel(CInterpreter& in) {
  const std::string text = PopText(in);
  PushText(in, TinyToInfopanel(text));
  return kNativeDone;
}
s32 SortList(CInterpreter& in) {
  const std::string text = PopText(in);
  PushText(in, SortNames(text));
  return kNativeDone;
}
s32 EnableIME(CInterpreter& in) {
  const bool enable = in.PopBool();
  // Without a render device the argument is still consumed and nothing else happens.
  if (XJ::RenderDevice* device = XJ::GetRenderDevice()) device->SetDialogBoxMode(enable);
  return kNativeDone;
}
s32 UseAltLanguage(CInterpreter& in) {
  // The value is not used, but the pop is needed: the declared argument has to leave the
  // interpreter's stack.
  in.PopBool();
  return kNativeDone;
}
s32 IsAltLanguage(CInterpreter& in) {
  in.PushBool(false);
  return kNativeDone;
}
s32 PlayMovie(CInterpreter& in) {
  const std::string ini = PopText(in);
  // Each way out of this handler after the mute has to pass an UnmuteAll, so an early return added
  // below would need its own.
  KOB::Sound::MuteAll();
  try {
    // The qualification matters: a plain PlayMovie would find this handler, not the function in
    // the outer namespace.
    ZUN::PlayMovie(ini.c_str());
  } catch (...) {
    // The sound comes back whatever stopped the movie.
    KOB::Sound::UnmuteAll();
    // The same exception goes on to the caller once the sound is restored.
    throw;
  }
  KOB::Sound::UnmuteAll();
  return kNativeDone;
}

}  // namespace

void Register() {
  // Pairs a handler with the declaration it is registered under.
  struct Native {
    TAZSC::NativeHandler handler;
    const char* prototype;
  };
  // Scripts use the name in the prototype, not the C++ one: Quit is called as quit and
  // STinyInfopanel as sTinyInfopanel. The parameter types and their order must match the handler's
  // pops, read backwards, and a non-void return type needs a push on each normal path.
  static constexpr Native kNatives[] = {
      {Quit, "void quit()"},
      {GetTime, "int GetTime()"},
      {GetTimeFactor, "int GetTimeFactor()"},
      {SetTimeFactor, "void SetTimeFactor(int tf)"},
      {GameSpeedUp, "void GameSpeedUp()"},
      {GameSpeedDown, "void GameSpeedDown()"},
      {ToggleHighSpeed, "void ToggleHighSpeed()"},
      {SetOverrideTimeStep, "void SetOverrideTimeStep(int t)"},
      {GetOverrideTimeStep, "int GetOverrideTimeStep()"},
      {QuickSave, "void QuickSave()"},
      {QuickLoad, "void QuickLoad()"},
      {ChangeWorld, "void ChangeWorld(string newWorld)"},
      {StartRealm, "void StartRealm(string realm)"},
      {IsMainMenu, "bool IsMainMenu()"},
      {SetMainMenu, "void SetMainMenu(bool bMainMenu)"},
      {ToggleInGameInterface, "void ToggleInGameInterface()"},
      {ShowInGameInterface, "void ShowInGameInterface(bool show)"},
      {ShowEditorInterface, "void ShowEditorInterface(bool show)"},
      {ShowInfoPanel, "void ShowInfoPanel(object obj)"},
      {HideInfoPanel, "void HideInfoPanel()"},
      {ShowOptions, "void ShowOptions(bool show)"},
      {ShowEconomy, "void ShowEconomy(bool show)"},
      {ShowGoalsWindow, "void ShowGoalsWindow(bool show)"},
      {ChooseTarget, "void ChooseTarget(object this, string class)"},
      {SetBlinking, "void SetBlinking(int button_id, bool blinking, int duration)"},
      {ShowInGameMainMenu, "void ShowInGameMainMenu(bool show)"},
      {ShowTradeRoutes, "void ShowTradeRoutes(object tradepost)"},
      {ViewTradeRoutes, "void ViewTradeRoutes(object townhall)"},
      {AddNotification, "object AddNotification(string notifciation_class)"},
      {FindNotification, "object FindNotification(string notifciation_class)"},
      {OpenNotification, "void OpenNotification(object id)"},
      {IsNotificationOpened, "bool IsNotificationOpened(object id)"},
      {CloseCurrentNotification, "void CloseCurrentNotification()"},
      {DeleteNotification, "void DeleteNotification(object id)"},
      {NotificationsShow, "void NotificationsShow(bool show)"},
      {GetKeyName, "string GetKeyName(string keyFuncId)"},
      {GetTranslationId, "int GetTranslationId(string bracketed)"},
      {STinyInfopanel, "string sTinyInfopanel(string x)"},
      {SortList, "string SortList(string l)"},
      {EnableIME, "void EnableIME(bool enable)"},
      {UseAltLanguage, "void UseAltLanguage(bool alt)"},
      {IsAltLanguage, "bool IsAltLanguage()"},
      {PlayMovie, "void PlayMovie(string ini)"},
  };
  // RegisterNative returns null on success and a message otherwise. A failure is logged and the
  // loop goes on, so one bad prototype does not cost scripts the remaining natives.
  for (const Native& n : kNatives)
    if (const char* err = TAZSC::RegisterNative(n.handler, n.prototype, true))
      KOB_ERROR(KOB::Debug::g_CatDebug, "Cannot register %s: %s", n.prototype, err);
}

}  // namespace ZUN::SessionNatives
