// The game application object: the command line's world, Alt+F4, screenshot names, start-up on
// the null device (listeners in order, taken down whole), start-up without a renderer, console
// lines as prompt threads, and the realm's notifications list.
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

namespace fsys = std::filesystem;

TEST(GameCommandLine, WorldAndTestWords) {
  struct Case {
    const char* line;
    const char* world;
    bool test;
  } cases[] = {
      {"", "", false},
      {"-world Sample", "Sample", false},
      {"-WORLD Sample", "Sample", false},
      {"-world", "", false},
      {"-world -packs:x", "", false},
      {"-world -test", "__ExportedForTest", true},
      {"-test -world Sample", "__ExportedForTest", true},
      {"-world A -world B", "A", false},
      {"-world A -test", "A", false},
      {"-packs:x -world A", "A", false},
  };
  for (const Case& c : cases) {
    KOB::SetCommandLine(c.line);
    ZUN::Game game;
    game.ParseCommandLine();
    EXPECT_EQ(game.GetWorldName(), c.world) << c.line;
    EXPECT_EQ(game.IsTestMode(), c.test) << c.line;
  }
  KOB::SetCommandLine("");
}

// The native groups are declared in the fixed order of their groups: every registrar is in the
// table with its group's number, and the numbers never go down.
TEST(GameNativeGroups, DeclaredInGroupOrder) {
  const std::vector<std::pair<TAZSC::Registrar, int>> groups = {
      {TAZ::RegisterObjectNatives, 1},        {TAZ::RegisterClassNatives, 2},
      {TAZ::RegisterObjListNatives, 3},       {TAZ::RegisterMovementNatives, 4},
      {TAZSC::RegisterScriptEnvNatives, 5},   {TAZ::RegisterTerrainNatives, 6},
      {TAZ::RegisterMenuNatives, 7},          {TAZ::RegisterQueryNatives, 8},
      {TAZ::RegisterSessionNatives, 9},       {TAZ::RegisterRealmNatives, 9},
      {XJ::RegisterRenderNatives, 11},        {XJ::RegisterCameraNatives, 12},
      {ZUN::RegisterNeedsNatives, 13},        {ZUN::RegisterSoundNatives, 13},
      {ZUN::RegisterGameFileNatives, 13},     {ZUN::RegisterShowcaseNatives, 13},
      {ZUN::RegisterConstructionNatives, 13}, {ZUN::RegisterViewNatives, 13},
      {ZUN::RegisterWorldNatives, 13},        {ZUN::RegisterSceneNatives, 13},
      {ZUN::RegisterSessionNatives, 13},      {ZUN::RegisterDiplomacyNatives, 13},
      {ZUN::RegisterResourceLogNatives, 13},  {ZUN::RegisterPlacementToolNatives, 13},
      {ZUN::GameConsole::RegisterNatives, 13}, {ZUN::RegisterDevNatives, 13},
      {ZUN::SessionNatives::Register, 13},     {ZUN::RegisterMainMenuNatives, 13},
      {ZUN::RegisterKeymodeNatives, 14},
      {ZUN::RegisterTestDialogNative, 15},    {ZUN::GameState::RegisterScriptFunctions, 21},
      {ZUN::Campaign::RegisterScriptFunctions, 21}, {ZUN::Bonuses::RegisterScriptFunctions, 21},
      {ZUN::RegisterSquadNatives, 22},
      {ZUN::InGameUI::RegisterNatives, 23},   {ZUN::RegisterMessageBoxNatives, 23},
      {DOKA::RegisterDbgListboxNatives, 23},  {DOKA::RegisterDbgTextInputNatives, 23},
      {TAZ::RegisterConstantNatives, 24},     {ZUN::RegisterEditorNativeGroup, 25},
  };
  int last = 0;
  std::size_t seen = 0;
  for (TAZSC::Registrar registrar : ZUN::GetGameNativeGroups()) {
    const auto it = std::find_if(groups.begin(), groups.end(),
                                 [&](const auto& g) { return g.first == registrar; });
    ASSERT_NE(it, groups.end()) << "registrar " << seen << " is in no group";
    EXPECT_GE(it->second, last) << "registrar " << seen << " of group " << it->second;
    last = it->second;
    ++seen;
  }
  EXPECT_EQ(seen, groups.size());
}

// Alt+F4 as a key-down is consumed and ends the message loop; F4 alone, Alt+F4 as a key-up and
// other keys with Alt pass on.
TEST(GameKeyboard, AltF4EndsTheLoop) {
  ASSERT_TRUE(KOB::RenderWindow::Init("keyboard", 64, 48, 0, 0));
  KOB::Terminal::PumpMessages();
  struct Case {
    const char* what;
    bool alt;
    int kind, vk;
    bool quits;
  } cases[] = {
      {"Alt+F4 down", true, KOB::Terminal::KEY_DOWN, 0x73, true},
      {"F4 down", false, KOB::Terminal::KEY_DOWN, 0x73, false},
      {"Alt+F4 up", true, KOB::Terminal::KEY_UP, 0x73, false},
      {"Alt+F3 down", true, KOB::Terminal::KEY_DOWN, 0x72, false},
      {"Alt+F4 as a character", true, KOB::Terminal::KEY_CHAR, 0x73, false},
  };
  ZUN::GameKeyboard keyboard;
  for (const Case& c : cases) {
    if (c.alt) ASSERT_TRUE(Platform::Inject::Key("Left Alt", true, Platform::Inject::kAlt));
    ASSERT_TRUE(KOB::Terminal::PumpMessages()) << c.what;
    ASSERT_EQ(KOB::Terminal::GetKeyState(0x12) != 0, c.alt) << c.what;
    EXPECT_EQ(keyboard.OnTerminalKey({c.kind, c.vk, 0}), c.quits ? 0 : 1) << c.what;
    if (c.alt) Platform::Inject::Key("Left Alt", false);
    EXPECT_EQ(KOB::Terminal::PumpMessages(), !c.quits) << c.what;
  }
  KOB::Terminal::Done();
}

TEST(GameScreenshots, FirstFreeNumberFillsGaps) {
  KOB::RCPtr<KOBTest::MemFS> mem(new KOBTest::MemFS);
  KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
  EXPECT_EQ(ZUN::FirstFreeShotName("MyDocuments/shot"), "MyDocuments/shot0000.jpg");
  for (const char* name : {"shot0000.jpg", "shot0001.jpg", "shot0003.jpg", "shot0004.jpg"})
    mem->Put(std::string("MyDocuments/") + name, "x");
  EXPECT_EQ(ZUN::FirstFreeShotName("MyDocuments/shot"), "MyDocuments/shot0002.jpg");
  mem->Put("MyDocuments/shot0002.jpg", "x");
  EXPECT_EQ(ZUN::FirstFreeShotName("MyDocuments/shot"), "MyDocuments/shot0005.jpg");
  KOB::FS::ClearRoot();
}

TEST_F(GameStartUp, ListenersInOrderAndEverythingTakenDown) {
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

TEST_F(GameStartUp, AnInstalledEditorListensAfterTheRoadToolsAndIsTakenDown) {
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

TEST_F(GameStartUp, WithoutARendererStartUpStopsAndSaysSo) {
  XJ::RenderDevice::SetDeviceFactory([](int, int, std::uint32_t, std::string& why) {
    why = "no device in this test";
    return std::unique_ptr<Platform::Gfx::IDevice>();
  });
  const int before = KOB::Terminal::GetTargetCount();
  ZUN::Game game;
  bool started = true;
  try {
    started = game.Init();
  } catch (const KOB::ExCritical&) {
    // The renderer says it has no device as a critical error; start-up goes no further.
    started = false;
  }
  EXPECT_FALSE(started);
  // Nothing after the renderer: no interface, no listeners.
  EXPECT_EQ(ZUN::GetTerminal(), nullptr);
  EXPECT_TRUE(game.GetListeners().empty());
  EXPECT_EQ(KOB::Terminal::GetTargetCount(), before);
  game.Done();
  EXPECT_EQ(TAZ::g_HandleManager, nullptr);
}

TEST_F(GameStartUp, WithoutAConfigurationNothingStarts) {
  ZUN::Config = nullptr;
  ZUN::Game game;
  EXPECT_FALSE(game.Init());
  EXPECT_EQ(TAZ::g_HandleManager, nullptr);
  game.Done();
}

// A line typed into the console runs as the realm's thread "prompt" on the local-time manager,
// after the one running before is killed; a line that does not compile leaves none and says so.
TEST_F(GameStartUp, ConsoleLinesRunAsThePromptThreadOfTheRealm) {
  const std::string realmgen = std::string(ZUN_REALMGEN) + " " + ZUN_SAMPLE_DATA +
                               "/Missions/Sample/Sample/realm.gen " +
                               (root / "Missions/Sample/Sample").string() + " >/dev/null";
  ASSERT_EQ(std::system(realmgen.c_str()), 0);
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
TEST_F(GameStartUp, NotificationsAreMadeFoundReadAndQueued) {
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
  const std::string realmgen = std::string(ZUN_REALMGEN) + " " + ZUN_SAMPLE_DATA +
                               "/Missions/Sample/Sample/realm.gen " +
                               (root / "Missions/Sample/Sample").string() + " >/dev/null";
  ASSERT_EQ(std::system(realmgen.c_str()), 0);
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
struct NotificationsList : ::testing::Test {
  void SetUp() override { TAZ::CreateHandleManager(4096, 2048); }
  void TearDown() override { TAZ::DestroyHandleManager(); }
  void Load(ZUN::GameNotifications& n, std::vector<KOB::s32> list) {
    KOBTest::Bytes bytes = KOBTest::Le32(KOB::s32(list.size()));
    for (KOB::s32 h : list) bytes = KOBTest::Cat({bytes, KOBTest::Le32(h)});
    bytes = KOBTest::Cat({bytes, KOBTest::Le32(0)});
    ASSERT_TRUE(KOBTest::Load(bytes, [&](KOB::IPersistStream* s) { n.Persist(s); }));
  }
};

TEST_F(NotificationsList, DeleteQueuesAndTheLoopDeletes) {
  TAZ::GameObject* a = new TAZ::GameObject;
  TAZ::GameObject* b = new TAZ::GameObject;
  std::unique_ptr<TAZ::GameObject> stranger(new TAZ::GameObject);
  const KOB::s32 ha = a->GetHandle(), hb = b->GetHandle();
  ZUN::GameNotifications n;
  Load(n, {ha, hb});
  EXPECT_TRUE(n.Contains(ha));
  EXPECT_TRUE(n.Contains(hb));
  EXPECT_FALSE(n.Contains(stranger->GetHandle()));
  EXPECT_FALSE(n.Contains(0));

  // Not in the list: nothing happens.
  n.Delete(stranger->GetHandle());
  EXPECT_EQ(n.GetList().size(), 2u);
  EXPECT_TRUE(n.GetDeleteQueue().empty());

  n.Delete(ha);
  ASSERT_EQ(n.GetList().size(), 1u);
  EXPECT_EQ(n.GetList()[0].value, hb);
  ASSERT_EQ(n.GetDeleteQueue().size(), 1u);
  EXPECT_EQ(n.GetDeleteQueue()[0].value, ha);
  EXPECT_FALSE(n.Contains(ha));
  // Queued, not yet deleted; a second delete does not queue it twice.
  EXPECT_TRUE(TAZ::g_HandleManager->IsLive(ha));
  n.Delete(ha);
  EXPECT_EQ(n.GetDeleteQueue().size(), 1u);

  // The saved realm keeps the queue.
  const KOBTest::Bytes saved = KOBTest::Save([&](KOB::IPersistStream* s) { n.Persist(s); });
  EXPECT_EQ(saved, KOBTest::Cat({KOBTest::Le32(1), KOBTest::Le32(hb), KOBTest::Le32(1),
                                 KOBTest::Le32(ha)}));

  n.DeleteQueuedObjects();
  EXPECT_TRUE(n.GetDeleteQueue().empty());
  EXPECT_FALSE(TAZ::g_HandleManager->IsLive(ha));
  EXPECT_TRUE(n.Contains(hb));

  // Stale or foreign handles: no info, no change.
  ZUN::NotificationInfo info;
  EXPECT_FALSE(n.GetInfo(ha, info));
  EXPECT_FALSE(n.GetInfo(stranger->GetHandle(), info));
  n.MarkSeen(ha);
  n.CallHook(ha, "OnSee");
  delete b;
  // A notification deleted behind the list's back is no longer contained.
  EXPECT_FALSE(n.Contains(hb));
  n.Delete(hb);
  EXPECT_TRUE(n.GetDeleteQueue().empty());
}

TEST_F(NotificationsList, ReadingReplacesBothLists) {
  std::unique_ptr<TAZ::GameObject> a(new TAZ::GameObject), b(new TAZ::GameObject);
  ZUN::GameNotifications n;
  Load(n, {a->GetHandle(), b->GetHandle()});
  n.Delete(a->GetHandle());
  Load(n, {b->GetHandle()});
  EXPECT_EQ(n.GetList().size(), 1u);
  EXPECT_TRUE(n.GetDeleteQueue().empty());
  EXPECT_FALSE(n.Contains(a->GetHandle()));
}

}  // namespace
