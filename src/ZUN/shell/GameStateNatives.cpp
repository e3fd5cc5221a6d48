// The game state's script natives: saving and loading from the game, toggles of the in-game
// interface, campaign and challenge queries and the free-build texts.
#include <cstdio>
#include <string>
#include <vector>

#include "KOB/crException.h"
#include "KOB/fs.h"
#include "TAZ/geConst.h"
#include "TAZ/scEnv.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scInt.h"
#include "XJ/xjEngine.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/GameNotifications.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/rules/ZUNRealm.h"
#include "ZUN/screens/CampaignDlg.h"
#include "ZUN/screens/ChallengeMapScoreDlg.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/PieMenu.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameRequests.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/SaveGame.h"

namespace ZUN::GameState {

namespace {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;
using KOB::s32;

// The length is passed along with the characters, taken from the string itself.
void PushText(CInterpreter& in, const std::string& text) {
  TAZSC::Args::PushText(in, text.c_str(), text.size());
}

// Does nothing while there is no engine, so callers need no check of their own.
void SetCursor(const char* image) {
  if (XJ::Engine* engine = XJ::GetEngine()) engine->SetCursorImage(image);
}

// The handlers share one shape: they pop their arguments from the interpreter, push a result if
// the prototype declares one, and return kNativeDone even when there was nothing to do. A script
// therefore learns of a missing object only through an empty text or false, if at all.
s32 UserSaveGame(CInterpreter&) {
  QuickSave();
  return kNativeDone;
}
s32 UserLoadGame(CInterpreter&) {
  InGameUI::OpenLoadGame();
  return kNativeDone;
}
s32 UserToggleMenu(CInterpreter&) {
  // Asks for the opposite of what is showing now, so one key can both open and close the menu.
  InGameUI::ShowInGameMainMenu(!InGameUI::IsInGameMainMenuOpen());
  return kNativeDone;
}
s32 UserWriteScreenshot(CInterpreter&) {
  TakeScreenshotBusy();
  return kNativeDone;
}
s32 UserShowFirstNotification(CInterpreter&) {
  ShowFirstUnseenNotification();
  return kNativeDone;
}
s32 UserToggleQuestWindow(CInterpreter&) {
  InGameUI::ToggleQuestWindow();
  return kNativeDone;
}
s32 UserToggleSpeed(CInterpreter&) {
  ToggleSpeed();
  return kNativeDone;
}

s32 CampaignStart(CInterpreter& in) {
  const KOB::Atom id(TAZSC::Args::PopText(in).c_str());
  // An id the campaign does not know is dropped without a message. A known one is only handed on
  // as a request; this handler does not call SwitchMission itself.
  if (Campaign::FindMission(id)) GameRun::RequestChangeMission(id);
  return kNativeDone;
}
s32 CampaignMissionID(CInterpreter& in) {
  const CampaignMission* m = Campaign::GetCurrentMission();
  // Empty text tells the script that no campaign mission is current.
  PushText(in, m ? m->id.GetText() : "");
  return kNativeDone;
}
// The campaign's key/value store, not the session's.
s32 CEnvDump(CInterpreter&) {
  if (TAZ::ISCEnvironment* env = Campaign::GetEnvironment()) env->Dump();
  return kNativeDone;
}
s32 ListRealms(CInterpreter& in) {
  std::vector<std::string> ids;
  // The ids keep the order of the loaded world's realm list, and an empty list gives an empty
  // text.
  for (const RealmEntry& e : Data().realms.GetRealms()) ids.push_back(e.id.GetText());
  PushText(in, JoinIds(ids));
  return kNativeDone;
}
s32 ListWorlds(CInterpreter& in) {
  PushText(in, JoinIds(SaveGame::ListWorlds()));
  return kNativeDone;
}
s32 RealmID(CInterpreter& in) {
  const RealmEntry* realm = GetCurrentRealm();
  PushText(in, realm ? realm->id.GetText() : "");
  return kNativeDone;
}
s32 CampaignGetMaps(CInterpreter& in) {
  std::vector<std::string> ids;
  for (const UICampaign::Map& m : UICampaign::GetMaps()) ids.push_back(m.id.GetText());
  PushText(in, JoinIds(ids));
  return kNativeDone;
}
s32 CampaignGetActiveMap(CInterpreter& in) {
  const UICampaign::Map* map = UICampaign::GetActiveMap();
  // As with the mission and realm queries, no active map reads as empty text.
  PushText(in, map ? map->id.GetText() : "");
  return kNativeDone;
}
s32 CampaignSetActiveMap(CInterpreter& in) {
  UICampaign::SetActiveMap(KOB::Atom(TAZSC::Args::PopText(in).c_str()));
  return kNativeDone;
}
// The campaign screen over the running game: the player picks the next mission on the map.
s32 CampaignShowMap(CInterpreter&) {
  ShowCampaignMap();
  return kNativeDone;
}
s32 IsChallengeGame(CInterpreter& in) {
  // Goes by the challenge object alone, so this stays true after the game is marked as ended,
  // until the challenge is released.
  in.PushBool(GetCurrentChallenge() != nullptr);
  return kNativeDone;
}
s32 ChallengePropertyDescription(CInterpreter& in) {
  const KOB::Atom id(TAZSC::Args::PopText(in).c_str());
  const ChallengeMode::ChallengeProperty* d = ChallengeMode::GetPropertyDescription(id);
  // An unknown id gives an empty text, which a script cannot tell from a property whose
  // description is empty.
  PushText(in, d ? d->descr : "");
  return kNativeDone;
}
s32 CompleteChallenge(CInterpreter&) {
  if (GetCurrentChallenge()) ComputeChallengeScore();
  return kNativeDone;
}
s32 IsChallengeComplete(CInterpreter& in) {
  in.PushBool(false);
  return kNativeDone;
}
// Written by the challenge autosave once it exists; until then a save of a challenge goes by the
// numbered slots.
s32 SaveChallenge(CInterpreter&) { return kNativeDone; }
s32 DeleteChallenge(CInterpreter&) {
  // A failed delete is not reported to the script, and the menu buttons are updated either way.
  try {
    KOB::FS::Delete(SaveSet::kChallengeAutosave);
  } catch (const KOB::Exception&) {
  }
  DOKA::CMainMenuDlg::UpdateButtons();
  return kNativeDone;
}
s32 GameOver(CInterpreter&) {
  // The game is lost: from here it ends, never to be saved as one that plays on.
  SetGameEnded(true);
  InGameUI::ShowGameOver(true);
  return kNativeDone;
}
s32 ClosePieMenu(CInterpreter&) {
  PieMenu::Close();
  return kNativeDone;
}
s32 IsPieMenuActive(CInterpreter& in) {
  in.PushBool(PieMenu::IsOpen());
  return kNativeDone;
}
s32 SetFreeBuildMissionDescription(CInterpreter& in) {
  // Arguments come off the stack last first: strMessage, then strTitle. Swapping these two lines
  // would swap the texts. They are stored as given and translated only when GetChallengeText reads
  // them.
  const std::string message = TAZSC::Args::PopText(in);
  const std::string title = TAZSC::Args::PopText(in);
  Data().freeBuildTitle = title;
  Data().freeBuildMessage = message;
  return kNativeDone;
}
// The local high-score natives give scripts nothing: the screens read the files themselves.
s32 RegHSLocal(CInterpreter&) { return kNativeDone; }
s32 HSLocalGetSize(CInterpreter& in) {
  in.PushInt(0);
  return kNativeDone;
}
s32 HSLocalGetItem(CInterpreter& in) {
  // The index is not used but must still be popped, as the prototype declares it and it would
  // otherwise stay on the interpreter's stack.
  in.PopInt();
  PushText(in, "");
  return kNativeDone;
}
s32 OpenChallengeScoreWindow(CInterpreter&) {
  // The challenge is decided: from here it is scored, not played on.
  if (GetCurrentChallenge()) SetGameEnded(true);
  DOKA::CChallengeMapScoreDlgNew::Open(GetDesktop(), GetCurrentChallenge());
  return kNativeDone;
}

}  // namespace

std::string JoinIds(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) {
    // Compares addresses, not texts, so only the first element goes without a comma and repeated
    // ids stay separated: "a", "a" gives "a,a". An empty list never enters the loop, so front() is
    // not called on it.
    if (&id != &ids.front()) out += ',';
    out += id;
  }
  return out;
}

// Speeds are in thousandths, 1000 being normal. From 1000 the result is the "HighSpeed" constant,
// or 3000 when the lookup fails; from 3000, and equally from 500, it is 1000. The speed left
// behind is not remembered, so two toggles from 500 end at the high speed.
int ToggledSpeed(int current) {
  if (current != 1000) return 1000;
  KOB::s32 high = 0;
  return TAZ::LookupConstInt(KOB::Atom("HighSpeed"), high) ? high : 3000;
}

void ToggleSpeed() {
  // The new speed is worked out from the session's present time factor, not from a stored flag, so
  // it stays right when something else changed the speed in between.
  if (ZUNGameSession* session = GetSession()) session->SetSpeed(ToggledSpeed(session->GetTimeFactor()));
  InGameUI::UpdateSpeedButton();
}

void TakeScreenshotBusy() {
  // The wait cursor goes up before the screenshot and the normal one comes back after it. Without
  // a game object only the cursor changes.
  SetCursor("UI/waitcursor.tga");
  if (TheGame) TheGame->TakeAlbumScreenshot();
  SetCursor("UI/cursor.tga");
}

void ShowFirstUnseenNotification() {
  ZUNGameSession* session = GetSession();
  // Covers three cases with one null: no session, a session without a realm, and a realm of
  // another type.
  auto* realm = session ? dynamic_cast<ZUNRealm*>(session->GetRealm()) : nullptr;
  if (!realm) return;
  const GameNotifications& list = realm->GetNotifications();
  for (TAZ::Handle h : list.GetList()) {
    NotificationInfo info;
    // A handle whose information cannot be read is passed over like one already seen. The search
    // stops at the first match in list order, so one call opens at most one message.
    if (list.GetInfo(h.value, info) && !info.seen) {
      InGameUI::OpenNotificationMessage(h.value);
      return;
    }
  }
}

void RegisterScriptFunctions() {
  // Ties a handler to the declaration scripts see. The prototype must match what the handler pops
  // and pushes, in types and number, as the compiler cannot check the text against the code.
  struct Native {
    TAZSC::NativeHandler handler;
    const char* prototype;
  };
  // Static, so the prototype table outlives this call. A new native needs its handler above and a
  // row here; without the row scripts cannot call it.
  static constexpr Native kNatives[] = {
      {UserSaveGame, "void UserSaveGame()"},
      {UserLoadGame, "void UserLoadGame()"},
      {UserToggleMenu, "void UserToggleMenu()"},
      {UserWriteScreenshot, "void UserWriteScreenshot()"},
      {UserShowFirstNotification, "void UserShowFirstNotification()"},
      {UserToggleQuestWindow, "void UserToggleQuestWindow()"},
      {UserToggleSpeed, "void UserToggleSpeed()"},
      {CampaignStart, "void CampaignStart(string mission)"},
      {CampaignMissionID, "string CampaignMissionID()"},
      {CEnvDump, "void CEnvDump()"},
      {ListRealms, "string ListRealms()"},
      {ListWorlds, "string ListWorlds()"},
      {RealmID, "string RealmID()"},
      {CampaignGetMaps, "string CampaignGetMaps()"},
      {CampaignGetActiveMap, "string CampaignGetActiveMap()"},
      {CampaignSetActiveMap, "void CampaignSetActiveMap(string map)"},
      {CampaignShowMap, "void CampaignShowMap()"},
      {IsChallengeGame, "bool IsChallengeGame()"},
      {ChallengePropertyDescription, "string ChallengePropertyDescription(string id)"},
      {CompleteChallenge, "void CompleteChallenge()"},
      {IsChallengeComplete, "bool IsChallengeComplete()"},
      {SaveChallenge, "void SaveChallenge()"},
      {DeleteChallenge, "void DeleteChallenge()"},
      {GameOver, "void GameOver()"},
      {ClosePieMenu, "void ClosePieMenu()"},
      {IsPieMenuActive, "bool IsPieMenuActive()"},
      {SetFreeBuildMissionDescription,
       "void SetFreeBuildMissionDescription(string strTitle, string strMessage)"},
      {OpenChallengeScoreWindow, "void OpenChallengeScoreWindow()"},
      {RegHSLocal, "void RegHSLocal()"},
      {HSLocalGetSize, "int HSLocalGetSize()"},
      {HSLocalGetItem, "string HSLocalGetItem(int n)"},
  };
  for (const Native& n : kNatives) TAZSC::RegisterNative(n.handler, n.prototype, true);
}

}  // namespace ZUN::GameState
