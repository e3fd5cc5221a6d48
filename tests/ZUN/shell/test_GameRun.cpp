// The game application object started over the sample data: start-up on the null device
// (listeners in order, taken down whole), console lines as prompt threads, and the realm's
// notifications made, found, read and queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/crMain.h"
#include "KOB/crTerminal.h"
#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "XJ/xjCamera.h"
#include "ZUN/modes/Bonuses.h"
#include "ZUN/modes/Campaign.h"
#include "ZUN/rules/ConstructionCursor.h"
#include "TAZ/geClass.h"
#include "TAZ/geConst.h"
#include "TAZ/geMenuExec.h"
#include "TAZ/geObjList.h"
#include "TAZ/geObjectNatives.h"
#include "TAZ/geQuery.h"
#include "TAZ/geTerrain_sc.h"
#include "TAZ/pfMove.h"
#include "TAZ/scEnv.h"
#include "XJ/xjNatives.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/shell/GameConsole.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/MapEditor.h"
#include "ZUN/shell/DbgDialogs.h"
#include "ZUN/shell/DevNatives.h"
#include "ZUN/shell/GameNatives.h"
#include "ZUN/screens/MessageDlg.h"
#include "ZUN/shell/SessionNatives.h"
#include "ZUN/shell/GameState.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geHandle.h"
#include "TAZ/geRealm.h"
#include "TAZ/geScriptable.h"
#include "TAZ/geObject.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "ZUN/rules/GameNotifications.h"
#include "DOKA/uiConsole.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameFileSystems.h"
#include "ZUN/shell/GameView.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/Main.h"
#include "platform/plEventInject.h"
#include "platform/plGfx.h"
#include "support/MemFS.h"
#include "support/PersistBytes.h"
#include "DOKA/uiXJTerminal.h"
#include "GameStartUp.h"

namespace {

// The game started over the sample data.
struct GameStartUpRun : GameStartUp {};

namespace fsys = std::filesystem;

TEST_F(GameStartUpRun, ListenersInOrderAndEverythingTakenDown) {
  UseNullDevice();
  const int before = KOB::Terminal::GetTargetCount();
  {
    ZUN::Game game;
    ZUN::TheGame = &game;
    ASSERT_TRUE(game.Init());
    game.InitSound();
    // The console listens only when its layout and fonts could be built: the fonts are made by
    // the data build (scripts/run.sh), so a bare checkout's sample data has none.
    std::vector<std::string> order = {
        "console key",  "console",      "game keyboard", "colour picker",
        "interface",    "construction cursor",           "road builder",
        "road remover", "game dialogs", "strategy camera", "pie menu",
        "key bindings"};
    if (!DOKA::GetConsole()) order.erase(order.begin() + 1);
    std::vector<std::string> names;
    for (const auto& [name, target] : game.GetListeners()) names.push_back(name);
    EXPECT_EQ(names, order);
    // The recorded listeners are the terminal's, in its order, and the objects they stand for.
    std::vector<KOB::Terminal::Target*> terminal;
    for (int i = before; i < KOB::Terminal::GetTargetCount(); ++i)
      terminal.push_back(KOB::Terminal::GetTarget(i));
    std::vector<KOB::Terminal::Target*> recorded;
    for (const auto& listener : game.GetListeners()) recorded.push_back(listener.second);
    EXPECT_EQ(terminal, recorded);
    const auto listener = [&](const char* name) -> KOB::Terminal::Target* {
      for (const auto& [n, target] : game.GetListeners())
        if (n == name) return target;
      return nullptr;
    };
    EXPECT_EQ(listener("game keyboard"), game.GetKeyboard());
    EXPECT_EQ(listener("interface"), ZUN::GetTerminal()->GetXJOSWindow());
    EXPECT_EQ(listener("construction cursor"),
              static_cast<KOB::Terminal::Target*>(game.GetConstructionCursor()));
    EXPECT_EQ(listener("strategy camera"), &game.GetView()->GetCameras().rts);
    EXPECT_EQ(listener("key bindings"), ZUN::CKeybindings::GetTarget());
    // The pie menu sees keys before all of them, to take them from what lies beneath it.
    EXPECT_EQ(KOB::Terminal::GetKeyPreview(), listener("pie menu"));
    // Switching cameras keeps the lock.
    game.SetCameraType(0);
    game.LockCamera();
    game.SetCameraType(1);
    EXPECT_TRUE(game.IsFlyCamera());
    EXPECT_TRUE(game.IsCameraLocked());
    game.Done();
    ZUN::TheGame = nullptr;
  }
  EXPECT_EQ(KOB::Terminal::GetTargetCount(), before);
  EXPECT_EQ(KOB::Terminal::GetKeyPreview(), nullptr);
  EXPECT_EQ(TAZ::g_HandleManager, nullptr);
  EXPECT_EQ(ZUN::GetTerminal(), nullptr);
  EXPECT_EQ(XJ::GetEngine(), nullptr);
}

// An editor the executable installs: made and started after the renderer, listening after the
// road tools and before the strategy camera, asked whether it is on, stopped before the renderer
// goes and deleted through its listener.
struct FakeEditor final : EDIT::IEditor {
  void Init() override { log.push_back("init"); }
  void Done() override { log.push_back(XJ::GetEngine() ? "done" : "done without renderer"); }
  void Render() override {}
  bool IsActive() override { return active; }
  void SetRealm(TAZ::Realm*) override {}
  ~FakeEditor() override { log.push_back("deleted"); }
  bool active = false;
  static inline std::vector<std::string> log;
  static inline FakeEditor* made = nullptr;
};

TEST_F(GameStartUpRun, AnInstalledEditorListensAfterTheRoadToolsAndIsTakenDown) {
  UseNullDevice();
  FakeEditor::log.clear();
  ZUN::EditorModule module;
  module.create = [] { return static_cast<EDIT::IEditor*>(FakeEditor::made = new FakeEditor); };
  ZUN::InstallEditorModule(module);
  const int before = KOB::Terminal::GetTargetCount();
  {
    ZUN::Game game;
    ZUN::TheGame = &game;
    ASSERT_TRUE(game.Init());
    std::vector<std::string> names;
    for (const auto& [name, target] : game.GetListeners()) names.push_back(name);
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(at("editor"), at("road remover") + 1);
    EXPECT_LT(at("editor"), at("strategy camera"));
    EXPECT_EQ(ZUN::GetEditor(), FakeEditor::made);
    EXPECT_FALSE(TAZ::IsEditorActive());
    FakeEditor::made->active = true;
    EXPECT_TRUE(TAZ::IsEditorActive());
    EXPECT_TRUE(ZUN::IsEditorActive());
    game.Done();
    ZUN::TheGame = nullptr;
  }
  ZUN::InstallEditorModule({});
  EXPECT_EQ(FakeEditor::log, (std::vector<std::string>{"init", "done", "deleted"}));
  EXPECT_EQ(ZUN::GetEditor(), nullptr);
  EXPECT_FALSE(TAZ::IsEditorActive());
  EXPECT_EQ(KOB::Terminal::GetTargetCount(), before);
}

// A line typed into the console runs as the realm's thread "prompt" on the local-time manager,
// after the one running before is killed; a line that does not compile leaves none and says so.
TEST_F(GameStartUpRun, ConsoleLinesRunAsThePromptThreadOfTheRealm) {
  UseNullDevice();
  KOB::SetCommandLine("-world Sample");
  {
    ZUN::Game game;
    ZUN::TheGame = &game;
    ASSERT_TRUE(game.Init());
    ASSERT_TRUE(game.PrecacheMainMenu());
    ASSERT_TRUE(game.StartRun());
    TAZ::Realm* realm = TAZ::GetCurrentSession()->GetRealm();
    ASSERT_NE(realm, nullptr);
    TAZ::CScriptable* scriptable = realm->GetScriptable();
    const KOB::Atom prompt("prompt");
    EXPECT_FALSE(scriptable->HasThread(prompt));
    EXPECT_TRUE(game.ExecuteConsoleCommand("print(\"one\")"));
    EXPECT_TRUE(scriptable->HasThread(prompt));
    // The waiting line is killed before the broken one is tried.
    EXPECT_FALSE(game.ExecuteConsoleCommand("print("));
    EXPECT_FALSE(scriptable->HasThread(prompt));
    game.OnConsoleCommand("print(\"two\")");
    EXPECT_TRUE(scriptable->HasThread(prompt));
    game.Done();
    ZUN::TheGame = nullptr;
  }
  KOB::SetCommandLine("");
  EXPECT_EQ(TAZ::GetCurrentSession(), nullptr);
}

// Notifications made on the running realm: two classes of the test's own, one derived from the
// other.
TEST_F(GameStartUpRun, NotificationsAreMadeFoundReadAndQueued) {
  fsys::create_directories(root / "Data/classes/notes");
  std::ofstream(root / "Data/classes/notes/Notice.sc.xml")
      << "<class><parent id=\"Object\"/>"
         "<static_str id=\"title\" value=\"Well dry\"/><static_str id=\"icon\" value=\"well\"/>"
         "<static_str id=\"help\" value=\"Dig\"/><static_str id=\"image\" value=\"w.tga\"/>"
         "<static_str id=\"voiceover\" value=\"vo_dry\"/><static_int id=\"lifetime\" value=\"30\"/>"
         "<static_int id=\"disappear_on_read\" value=\"1\"/><static_int id=\"show_eye\" value=\"0\"/>"
         "<member_str id=\"text\"/><member_int id=\"seen\"/></class>\n";
  std::ofstream(root / "Data/classes/notes/AdvisorNote.sc.xml")
      << "<class><parent id=\"Notice\"/></class>\n";
  UseNullDevice();
  KOB::SetCommandLine("-world Sample");
  ZUN::Game game;
  ZUN::TheGame = &game;
  ASSERT_TRUE(game.Init());
  ASSERT_TRUE(game.PrecacheMainMenu());
  ASSERT_TRUE(game.StartRun());
  TAZ::Realm* realm = TAZ::GetCurrentSession()->GetRealm();
  ASSERT_NE(realm, nullptr);
  {
    ZUN::GameNotifications n;
    EXPECT_EQ(n.Add(realm, "NoSuchClass"), 0);
    EXPECT_TRUE(n.GetList().empty());
    const KOB::s32 notice = n.Add(realm, "Notice");
    const KOB::s32 advice = n.Add(realm, "AdvisorNote");
    ASSERT_NE(notice, 0);
    ASSERT_NE(advice, 0);
    EXPECT_TRUE(n.Contains(notice));
    EXPECT_TRUE(n.Contains(advice));
    // The first of a class or of one derived from it.
    EXPECT_EQ(n.FindFirstOfClass("Notice"), notice);
    EXPECT_EQ(n.FindFirstOfClass("AdvisorNote"), advice);
    EXPECT_EQ(n.FindFirstOfClass("NoSuchClass"), 0);
    EXPECT_EQ(n.FindFirstOfClass("Building"), 0);

    ZUN::NotificationInfo info;
    ASSERT_TRUE(n.GetInfo(notice, info));
    EXPECT_EQ(info.title, "Well dry");
    EXPECT_EQ(info.icon, "well");
    EXPECT_EQ(info.help, "Dig");
    EXPECT_EQ(info.image, "w.tga");
    EXPECT_EQ(info.voiceover, KOB::Atom("vo_dry"));
    EXPECT_EQ(info.lifetime, 30);
    EXPECT_TRUE(info.disappearOnRead);
    EXPECT_FALSE(info.showEye);
    EXPECT_FALSE(info.seen);
    n.MarkSeen(notice);
    ASSERT_TRUE(n.GetInfo(notice, info));
    EXPECT_TRUE(info.seen);

    n.Delete(notice);
    EXPECT_EQ(n.FindFirstOfClass("Notice"), advice);
    n.DeleteQueuedObjects();
    EXPECT_EQ(TAZ::GameObject::FromHandle(notice), nullptr);
    EXPECT_NE(TAZ::GameObject::FromHandle(advice), nullptr);
  }
  game.Done();
  ZUN::TheGame = nullptr;
  KOB::SetCommandLine("");
}

// The notifications list as a saved realm gives it: two notifications and an empty queue.

}  // namespace
