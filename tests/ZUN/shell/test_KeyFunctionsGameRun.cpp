// The player's key functions in a running game on the sample world: the sample's functions with
// their default keys from the options, a bound key pressed through the main window's listeners
// running its function's script on the realm, the help on the key its function is bound to, and
// the editor switch guarded while no editor state exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DOKA/kqHelpDlg.h"
#include "GameStartUp.h"
#include "KOB/crMain.h"
#include "KOB/crTerminal.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scNative.h"
#include "XJ/xjCamera.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/screens/SetupKeys.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/Settings.h"

namespace {

namespace Term = KOB::Terminal;

int g_Entered = 0, g_Left = 0;
KOB::s32 CountEnter(TAZSC::CInterpreter&) {
  ++g_Entered;
  return TAZSC::kNativeDone;
}
KOB::s32 CountLeave(TAZSC::CInterpreter&) {
  ++g_Left;
  return TAZSC::kNativeDone;
}

void RunLocalTime(KOB::s32 ms) {
  TAZ::IThreadManager* local = TAZ::GetThreadManager(TAZ::kLocalTime);
  ASSERT_NE(local, nullptr);
  local->AdvanceTo(local->GetTime() + ms);
}

struct KeyFunctionsGameRun : GameStartUp {};

TEST_F(KeyFunctionsGameRun, BoundKeysRunTheirFunctionsOnTheRealm) {
  // The editor state's member, as the editor's class declares it.
  fsys::create_directories(root / "Data/classes/keytest");
  std::ofstream(root / "Data/classes/keytest/KeyTestState.sc.xml")
      << "<class><parent id=\"Object\"/><member_int id=\"Active\"/></class>";
  CopyTestPageFonts(root);
  // The pictures the help's layout names (tools/uiart), without which the help does not open.
  const std::string art = std::string(ZUN_UIART) + " " + ZUN_SAMPLE_DATA + "/Data/doka/art/gallery.art " +
                          (root / "Data/doka/Images").string() + " >/dev/null";
  ASSERT_EQ(std::system(art.c_str()), 0) << art;
  UseNullDevice();
  KOB::SetCommandLine("-world Sample");
  {
    ZUN::Game game;
    ZUN::TheGame = &game;
    ASSERT_TRUE(game.Init());
    ASSERT_TRUE(game.PrecacheMainMenu());
    game.InitSound();
    ASSERT_TRUE(game.StartRun());
    // The sample's functions after the camera's, with the defaults of Data/options.ini.
    DOKA::CSetupKeys& keys = DOKA::GetSetupKeys();
    const struct {
      const char* id;
      const char* bound;
    } defaults[] = {{"CamForward", "W"},   {"CamLeft", "A"},           {"Pause", "P"},
                    {"Screenshot", "F12"}, {"ToggleEditor", "Ctrl-E"}, {"EditorUndo", "Ctrl-Z"},
                    {"EditorRedo", "Ctrl-Y"},  {"OpenHelp", "F1"}};
    for (const auto& d : defaults) {
      const DOKA::KeyFunction* f = keys.FindByName(d.id);
      ASSERT_NE(f, nullptr) << d.id;
      EXPECT_EQ(ZUN::Settings::FormatKeyBinding(f->key, f->modifiers), d.bound) << d.id;
    }
    // The strategy camera moves with the camera functions' keys.
    int cameraKeys[4] = {0, 0, 0, 0};
    XJ::GetCameraHost().GetCameraKeys(cameraKeys);
    EXPECT_EQ(std::vector<int>(cameraKeys, cameraKeys + 4), (std::vector<int>{'W', 'S', 'A', 'D'}));
    TAZ::GameSession* session = ZUN::GameState::GetSession();
    ASSERT_NE(session, nullptr);
    const bool paused = session->IsPaused();

    // P, which the game's own key file leaves free, pauses the game and again resumes it.
    for (const bool expected : {!paused, paused}) {
      EXPECT_EQ(Term::SendKey(Term::KEY_DOWN, 'P', 'p'), 0);
      Term::SendKey(Term::KEY_UP, 'P', 'p');
      RunLocalTime(500);
      EXPECT_EQ(session->IsPaused(), expected);
    }
    // A key no function has passes on.
    EXPECT_EQ(Term::SendKey(Term::KEY_DOWN, 'J', 'j'), 1);

    // The help opens on its function's key: F1, and after the function is given F2, F2 alone.
    constexpr int kF1 = 0x70, kF2 = 0x71;
    const auto opensHelp = [](int vk) {
      const bool claimed = Term::SendKey(Term::KEY_DOWN, vk, 0) == 0;
      Term::SendKey(Term::KEY_UP, vk, 0);
      RunLocalTime(500);
      const bool shown = DOKA::GetHelpDialog() != nullptr;
      DOKA::CloseHelp();
      EXPECT_EQ(claimed, shown) << vk;
      return shown;
    };
    EXPECT_TRUE(opensHelp(kF1));
    std::vector<DOKA::KeyFunction> table;
    keys.CopyTable(table);
    for (DOKA::KeyFunction& f : table)
      if (f.id == "OpenHelp") f.key = kF2;
    keys.SetTable(table);
    EXPECT_TRUE(opensHelp(kF2));
    EXPECT_FALSE(opensHelp(kF1));

    // The editor switch compiles against the editor's natives and class and leaves them alone
    // while GetEditorState answers the null object.
    TAZSC::RegisterNative(CountEnter, "void EditEnter()");
    TAZSC::RegisterNative(CountLeave, "void EditLeave()");
    g_Entered = g_Left = 0;
    const DOKA::KeyFunction* editor = keys.FindByName("ToggleEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(ZUN::CKeybindings::RunBinding(editor->script, session->GetRealm()));
    RunLocalTime(500);
    EXPECT_EQ(g_Entered + g_Left, 0);
    game.Done();
    ZUN::TheGame = nullptr;
  }
  KOB::SetCommandLine("");
}

}  // namespace
