// The game application object: the command line's world, native groups, Alt+F4, screenshot names,
// start-up that stops early (no renderer, no configuration, a quit while precaching) with no run
// to pass through, and the realm's notifications list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// "-packs:" must name a folder: an empty name would name the program folder itself.
TEST(GameCommandLine, PacksWithoutAFolderNameAreRefused) {
  struct Case {
    const char* word;
    int result;
  } cases[] = {
      {"-packs:", 2},
      {"-PACKS:", 2},
      {"-packs:no-such-folder-here", 2},
      {"-test", -1},
  };
  for (const Case& c : cases) {
    char program[] = "zun", word[64];
    std::snprintf(word, sizeof word, "%s", c.word);
    char* argv[] = {program, word, nullptr};
    EXPECT_EQ(ZUN::CheckCommandLine(2, argv), c.result) << c.word;
  }
}

// "-world" followed by an empty word names no world and is refused as "-world" alone; a word
// with control characters in it is named in one line, its characters escaped.
TEST(GameCommandLine, AnEmptyWorldNameIsRefusedAndEveryRefusalIsOneLine) {
  struct Case {
    std::vector<std::string> words;
    const char* line;  // standard error
  } const cases[] = {
      {{"-world", ""}, "zun: -world needs a world name, a folder of Missions/ (zun --help)\n"},
      {{"-test", "-world", ""}, nullptr},
      {{"-world", "", "Sample"}, "zun: -world needs a world name, a folder of Missions/ (zun --help)\n"},
      {{"Sam\tple"}, "zun: unknown word 'Sam\\tple' (zun --help lists the options)\n"},
      {{"a\nb\x1b"}, "zun: unknown word 'a\\x0Ab\\x1B' (zun --help lists the options)\n"},
      {{"-packs:a\nb"}, "zun: -packs: the folder 'a\\x0Ab' does not exist (zun --help)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"zun"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStderr();
    const int result = ZUN::CheckCommandLine(int(words.size()), argv.data());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 2) << words[1];
    if (c.line) {
      EXPECT_EQ(said, c.line);
    } else {
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
  }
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
    if (c.alt) {
      ASSERT_TRUE(Platform::Inject::Key("Left Alt", true, Platform::Inject::kAlt));
    }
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

// Start-up that stops early leaves no run: a pass of the loop then only says the loop is over.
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
  EXPECT_FALSE(game.RunPass());
  EXPECT_EQ(game.GetActivePasses(), 0u);
  game.Done();
  EXPECT_EQ(TAZ::g_HandleManager, nullptr);
}

TEST_F(GameStartUp, WithoutAConfigurationNothingStarts) {
  ZUN::Config = nullptr;
  ZUN::Game game;
  EXPECT_FALSE(game.Init());
  EXPECT_EQ(TAZ::g_HandleManager, nullptr);
  EXPECT_FALSE(game.RunPass());
  game.Done();
}

// The player closes the program while the loading screen precaches: no run starts, and a pass
// asked for all the same ends the loop.
TEST_F(GameStartUp, AQuitWhilePrecachingLeavesNoRunToPass) {
  UseNullDevice();
  ZUN::Game game;
  ZUN::TheGame = &game;
  ASSERT_TRUE(game.Init());
  KOB::Terminal::Quit();
  EXPECT_FALSE(game.PrecacheMainMenu());
  EXPECT_FALSE(game.RunPass());
  EXPECT_TRUE(game.EndRun());
  game.Done();
  ZUN::TheGame = nullptr;
}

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
