// The three volume bars of the options, opened from the main menu of the game started on the
// sample folder with its own sound configuration: each bar moved to either end and to a middle
// value and committed with OK, then the game started again. The bar, the player's options file
// and the volume of the bar's sound types agree after the new start, and a bar sets its own
// types only: the effects bar leaves the music and the voices alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../GameFolder.h"
#include "DOKA/uiScroll.h"
#include "GameStartUp.h"
#include "KOB/crAtom.h"
#include "KOB/crIni.h"
#include "KOB/sndSystem.h"
#include "ZUN/screens/MainMenuDlg.h"
#include "ZUN/screens/OptionsDlg.h"
#include "ZUN/shell/Game.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Settings.h"

namespace {

using DOKA::CMainMenuDlg;
using DOKA::COptionsDlg;

// A bar, the key of the player's options file it is stored under, and the sound types it sets
// with the volume each has in the sample's sound configuration.
struct Bar {
  const char* what;
  KOB::s32 id;
  const char* key;
  std::map<std::string, int> types;
};

const Bar kBars[] = {
    {"effects",
     COptionsDlg::kIdSoundVolume,
     "SoundVolume",
     {{"UI", 80}, {"world", 70}, {"ambient", 50}, {"UnitTalk", 80}}},
    {"music", COptionsDlg::kIdMusicVolume, "MusicVolume", {{"Music", 60}}},
    {"voice", COptionsDlg::kIdVoiceVolume, "VoiceVolume", {{"Voiceover", 90}}},
};

// Every sound type of the sample and the volume it is configured with.
std::map<std::string, int> AllTypes() {
  std::map<std::string, int> all;
  for (const Bar& bar : kBars) all.insert(bar.types.begin(), bar.types.end());
  return all;
}

int TypeVolume(const std::string& type) {
  return KOB::Sound::GetTypeVolume(KOB::Atom(type.c_str()));
}

struct VolumesRun : GameStartUp {
  std::unique_ptr<ZUN::Game> game;
  bool started = false;
  void SetUp() override {
    if (!ZUNTest::HasOpenGL()) GTEST_SKIP() << "no OpenGL 3.3 context";
    GameStartUp::SetUp();
    started = true;
    CopyTestPageFonts(root);
    // The options' pictures, as the game folder's build draws them.
    for (const char* art : {"gallery.art", "combo.art"}) {
      const std::string command = std::string(ZUN_UIART) + " " +
                                  (fsys::path(ZUN_SAMPLE_DATA) / "Data/doka/art" / art).string() +
                                  " " + (root / "Data/doka/Images").string() + " >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    UseNullDevice();
    setenv("ZUN_TIME_STEP", "250", 1);
    setenv("ZUN_HEADLESS_MS", "600000", 1);
  }
  void TearDown() override {
    if (!started) return;
    if (game) EndGame(game);
    KOB::SetCommandLine("");
    for (const char* name : {"ZUN_TIME_STEP", "ZUN_HEADLESS_MS"}) unsetenv(name);
    GameStartUp::TearDown();
  }
  // A start of the game as the player makes it: the settings read afresh, the main menu shown.
  void Start() {
    if (game) {
      EndGame(game);
      ZUN::GameState::Data() = ZUN::GameState::Shared{};
    }
    KOB::SetCommandLine("-world MainMenu");
    game = std::make_unique<ZUN::Game>();
    ZUN::TheGame = game.get();
    ASSERT_TRUE(game->Init());
    ASSERT_TRUE(game->PrecacheMainMenu());
    game->InitSound();
    ASSERT_TRUE(game->StartRun());
    for (int pass = 0; pass < 40 && !CMainMenuDlg::IsOpen(); ++pass) ASSERT_TRUE(game->RunPass());
    ASSERT_TRUE(CMainMenuDlg::IsOpen());
    ASSERT_TRUE(KOB::Sound::IsInitialized());
  }
  static void Command(DOKA::CWindow* dialog, KOB::s32 id) {
    DOKA::CMessage m;
    m.code = DOKA::kMsgCommand;
    m.param1 = DOKA::MessageParam(KOB::u32(id));
    dialog->HandleMessage(&m);
  }
  static COptionsDlg* OpenOptions() {
    Command(CMainMenuDlg::Get(), CMainMenuDlg::kOptions);
    return CMainMenuDlg::Get()->GetOptions();
  }
  static DOKA::CUIScroll* Scroll(COptionsDlg* d, KOB::s32 id) {
    return d->GetControl<DOKA::CUIScroll>(id);
  }
  static KOB::s32 Position(const DOKA::CUIScroll* bar, int percent) {
    return bar->GetMin() + (bar->GetMax() - bar->GetMin()) * percent / 100;
  }
  // A drag of the bar's thumb to the position of the percent, as the bar reports it.
  static void Drag(COptionsDlg* d, KOB::s32 id, int percent) {
    DOKA::CUIScroll* bar = Scroll(d, id);
    ASSERT_NE(bar, nullptr) << id;
    const KOB::s32 position = Position(bar, percent);
    DOKA::CMessage m;
    m.code = DOKA::kMsgScrollDrag;
    m.sourceKind = DOKA::kSourceWindow;
    m.source = bar;
    m.param1 = DOKA::MessageParam(position);
    m.param2 = DOKA::MessageParam(bar->GetPos());
    bar->SetPos(position, true);
    d->HandleMessage(&m);
  }
  static std::string Stored(const char* key) {
    const KOB::RCPtr<KOB::IIni> options = ZUN::Settings::LoadUserFile();
    const char* v = options->GetString("Listener", key);
    return v ? v : "(none)";
  }
};

TEST_F(VolumesRun, EachBarSetsItsOwnTypesAndANewStartShowsWhatOKStored) {
  Start();
  // The sample's types are those the bars set, with the volumes above, and no others.
  std::vector<KOB::Atom> names;
  KOB::Sound::GetTypeNames(names);
  std::map<std::string, int> found;
  for (const KOB::Atom& name : names)
    found[name.GetText()] = KOB::Sound::GetTypeDefaultVolume(name);
  EXPECT_EQ(found, AllTypes());

  for (const Bar& bar : kBars) {
    for (const int percent : {100, 0, 40}) {
      SCOPED_TRACE(std::string(bar.what) + " at " + std::to_string(percent));
      std::map<std::string, int> before;
      for (const auto& [type, configured] : AllTypes()) before[type] = TypeVolume(type);
      COptionsDlg* d = OpenOptions();
      ASSERT_NE(d, nullptr);
      Drag(d, bar.id, percent);
      Command(d, COptionsDlg::kIdOk);
      EXPECT_EQ(CMainMenuDlg::Get()->GetOptions(), nullptr);
      EXPECT_EQ(Stored(bar.key), std::to_string(percent));

      Start();
      std::map<std::string, int> expected = before;
      for (const auto& [type, configured] : bar.types)
        expected[type] = (percent * configured + 50) / 100;
      for (const auto& [type, volume] : expected) EXPECT_EQ(TypeVolume(type), volume) << type;
      EXPECT_EQ(Stored(bar.key), std::to_string(percent));
      d = OpenOptions();
      ASSERT_NE(d, nullptr);
      for (const Bar& shown : kBars) {
        const DOKA::CUIScroll* scroll = Scroll(d, shown.id);
        ASSERT_NE(scroll, nullptr) << shown.what;
        const std::string stored = Stored(shown.key);
        if (stored != "(none)") {
          EXPECT_EQ(scroll->GetPos(), Position(scroll, std::atoi(stored.c_str()))) << shown.what;
        }
      }
      EXPECT_EQ(Scroll(d, bar.id)->GetPos(), Position(Scroll(d, bar.id), percent));
      Command(d, COptionsDlg::kIdCancel);
      EXPECT_EQ(CMainMenuDlg::Get()->GetOptions(), nullptr);
    }
  }
}

// A volume of the configuration's [Listener] above the range is used as 100: the bar shows it at
// its end and OK stores 100.
TEST_F(VolumesRun, AMusicVolumeAboveTheRangeIsShownAndStoredAsTheTop) {
  std::string config = ZUNTest::ReadAll(root / "config.ini");
  config.replace(config.find("[Listener]\n"), 11, "[Listener]\nMusicVolume=101\n");
  std::ofstream(root / "config.ini", std::ios::binary | std::ios::trunc) << config;
  Start();
  EXPECT_EQ(ZUN::Settings::GetMusicVolume(), 100);
  EXPECT_EQ(TypeVolume("Music"), 60);
  COptionsDlg* d = OpenOptions();
  ASSERT_NE(d, nullptr);
  const DOKA::CUIScroll* scroll = Scroll(d, COptionsDlg::kIdMusicVolume);
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->GetPos(), scroll->GetMax());
  Command(d, COptionsDlg::kIdOk);
  EXPECT_EQ(Stored("MusicVolume"), "100");
}

}  // namespace
