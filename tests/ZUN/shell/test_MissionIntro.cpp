// The mission intro on the null device, driven by a fake clock through the session's update: the
// countdown threads, the picture fade's settings, the voice fade's volumes, a voice started while
// a fade runs, and the whole intro from the pause to the resumed game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiConsole.h"
#include "KOB/crIni.h"
#include "KOB/fs.h"
#include "KOB/sndSystem.h"
#include "TAZ/geTimeManager.h"
#include "TAZSC/scCache.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"
#include "ZUN/shell/MissionIntro.h"
#include "../NullInterface.h"
#include "support/MemFS.h"
#include "support/SilentSoundLib.h"

namespace ZUN {
namespace {

u32 g_Now = 0;
u32 FakeClock() { return g_Now; }

// Channels with their volumes; the mute state at each play and movie.
class VoiceLib : public KOBTest::SilentSoundLib {
 public:
  int Play(int channel, const char* path, int, KOB::u32) override {
    channels[channel] = 100;
    plays.push_back(path);
    return KOB::SOUND_OK;
  }
  bool IsPlaying(int channel) override { return channels.count(channel) != 0; }
  void Stop(int channel) override { channels.erase(channel); }
  int GetVolume(int channel) override { return channels.count(channel) ? channels[channel] : 0; }
  void SetVolume(int channel, int volume) override {
    if (channels.count(channel)) channels[channel] = volume;
  }
  void MuteAll() override { muted = true; }
  void UnmuteAll() override { muted = false; }

  std::map<int, int> channels;
  std::vector<std::string> plays;
  bool muted = false;
};

VoiceLib* g_Lib = nullptr;

// Records what the intro asks of the rest of the game, with the fake clock's time where it counts.
class FakeHost : public IntroHost {
 public:
  bool FindMission(s32 id, IntroMission& out) override {
    auto it = missions.find(id);
    if (it == missions.end()) return false;
    out = it->second;
    return true;
  }
  void PlayMovie(const char* file) override {
    log.push_back(std::string("movie ") + file + (g_Lib && g_Lib->muted ? " muted" : ""));
  }
  void ShowBriefing(const IntroMission& mission, s32 kind, void (*closed)()) override {
    log.push_back("briefing " + mission.briefing + " " + std::to_string(kind));
    onClosed = closed;
  }
  void ClearBriefing() override { log.push_back("clear"); }
  void LockCamera(bool lock) override { log.push_back(lock ? "lock" : "unlock"); }
  bool HasPictureLayer() override { return true; }
  void SetPicture(const DOKA::CBitmap& picture, int alpha) override {
    log.push_back("picture " + std::to_string(picture.GetWidth()) + "x" +
                  std::to_string(picture.GetHeight()) + " " + std::to_string(alpha));
  }
  void SetPictureAlpha(int alpha) override { alphas.push_back({g_Now, alpha}); }
  void ReleasePicture() override { log.push_back("release"); }
  void ShowPictureLayer(bool show) override {
    log.push_back(show ? "show layer" : "hide layer");
    if (!show) hiddenAt = g_Now;
  }

  std::map<s32, IntroMission> missions;
  std::vector<std::string> log;
  std::vector<std::pair<u32, int>> alphas;
  u32 hiddenAt = 0;
  void (*onClosed)() = nullptr;
};

// A 2 x 2 32-bit TGA, rows from the top.
std::string SmallTga() {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = 2;
  t[14] = 2;
  t[16] = 32;
  t[17] = 0x28;
  for (int i = 0; i < 4; ++i) t += std::string("\x10\x20\x30\xff", 4);
  return t;
}

class MissionIntroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Now = 0;
    mem = new KOBTest::MemFS;
    for (const char* name : {"InGameInterface", "EditorInterface", "ScreenInterface", "RollOverTextDlg"}) {
      std::ifstream in(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name + ".ini", std::ios::binary);
      mem->Put(std::string("data/doka/") + name + ".ini",
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    mem->Put("Missions/Campaign/intro1.tga", SmallTga());
    mem->Put("sound.xml",
             "<sound-conf max_channels='4' enable='1'>"
             "<type id='Voiceover' channels='2' volume='90' enable='1' replace='1'/>"
             "<sounds path='voice'/></sound-conf>");
    mem->Put("voice/intro1.xml", "<sound type='Voiceover'><sample file='intro1.ogg' frequency='1'/></sound>");
    mem->Put("voice/intro2.xml", "<sound type='Voiceover'><sample file='intro2.ogg' frequency='1'/></sound>");
    KOB::FS::SetRoot(KOB::RCPtr<KOB::IFileSystem>(mem.Get()));
    auto lib = std::make_unique<VoiceLib>();
    g_Lib = lib.get();
    KOB::Sound::Init(std::move(lib), "sound.xml", nullptr);
    ui = std::make_unique<ZUNTest::NullInterface>();
    TAZ::CreateThreadManagers();
    session = std::make_unique<ZUNGameSession>();
    TAZ::SetCurrentSession(session.get());
    KOB::CreateIni(Config);
    CKeybindings::Create();
    CKeybindings::Enable(true);
    MissionIntro::SetClock(FakeClock);
    MissionIntro::SetHost(&host);
  }
  void TearDown() override {
    MissionIntro::Reset();
    MissionIntro::SetHost(nullptr);
    MissionIntro::SetClock(nullptr);
    CKeybindings::Destroy();
    Config = nullptr;
    TAZ::SetCurrentSession(nullptr);
    session.reset();
    TAZ::DestroyThreadManagers();
    ui.reset();
    KOB::Sound::Shutdown();
    g_Lib = nullptr;
    KOB::FS::ClearRoot();
    TAZSC::ScriptCache::Clear();
  }

  // Real time passes one millisecond at a time, as the session's update gives it to the
  // real-time manager.
  void Pass(u32 ms) {
    for (u32 i = 0; i < ms; ++i) session->Update(s32(++g_Now));
  }
  int VoiceVolume() {
    const s32 channel = MissionIntro::GetVoiceChannel();
    return channel >= 0 && g_Lib->channels.count(channel) ? g_Lib->channels[channel] : -1;
  }

  KOB::RCPtr<KOBTest::MemFS> mem;
  std::unique_ptr<ZUNTest::NullInterface> ui;
  std::unique_ptr<ZUNGameSession> session;
  FakeHost host;
};

std::vector<int> g_Steps;
int g_Ends = 0;
void RecordStep(u32 value) { g_Steps.push_back(int(value)); }
void RecordEnd() { ++g_Ends; }

TEST_F(MissionIntroTest, CountdownsTickBySliceAndEndOnce) {
  const struct {
    u32 value;
    int step, slice;
    s32 delay;
    std::vector<int> steps;
    u32 endAt;  // ms from the start
  } cases[] = {
      {10, 3, 5, 20, {7, 4, 1}, 35},
      {9, 3, 5, 0, {6, 3}, 10},
      {3, 3, 5, 7, {}, 7},  // step equal to the value: the first tick ends
      {2, 5, 5, 7, {}, 7},
      {5, -1, 5, 7, {}, 7},  // a negative step is a huge unsigned one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << "/" << c.step << "/" << c.slice);
    g_Steps.clear();
    g_Ends = 0;
    const u32 start = g_Now;
    CDelay* handle = nullptr;
    ASSERT_NE(CDelay::Start(c.value, c.step, c.slice, RecordStep, RecordEnd, c.delay, &handle), nullptr);
    EXPECT_EQ(handle->GetWakeTime(), s32(start + u32(c.delay)));
    while (handle && g_Now - start < 1000) Pass(1);
    EXPECT_EQ(g_Now - start, c.endAt);
    EXPECT_EQ(g_Steps, c.steps);
    EXPECT_EQ(g_Ends, 1);
    EXPECT_EQ(handle, nullptr);
  }
  EXPECT_EQ(static_cast<TAZ::CSlotTM*>(TAZ::GetThreadManager(TAZ::kRealTime))->GetScheduledCount(), 0u);

  // Disposed, it ends without its end callback, also from inside its own step callback.
  g_Ends = 0;
  CDelay* handle = nullptr;
  CDelay::Start(100, 1, 1, nullptr, RecordEnd, 5, &handle);
  Pass(3);
  handle->Dispose();
  EXPECT_EQ(handle, nullptr);
  static CDelay* s_Self = nullptr;
  CDelay::Start(100, 1, 1, [](u32 v) { if (v == 97) s_Self->Dispose(); }, RecordEnd, 1, &s_Self);
  Pass(10);
  EXPECT_EQ(s_Self, nullptr);
  EXPECT_EQ(g_Ends, 0);
  // Without a real-time manager nothing is made.
  TAZ::DestroyThreadManagers();
  EXPECT_EQ(CDelay::Start(1, 1, 1, nullptr, nullptr, 1), nullptr);
  TAZ::CreateThreadManagers();
}

TEST_F(MissionIntroTest, PictureFadeFollowsFadeStepAndFadeSlice) {
  const struct {
    const char* step;  // null: the key is missing
    const char* slice;
    std::size_t alphaCount;
    int first, last;
    u32 secondAt;  // ms after closing of the second alpha step; 0 when fewer than two
    u32 endAt;     // ms after closing
  } cases[] = {
      {nullptr, nullptr, 84, 252, 3, 200, 8500},
      {"0", "0", 84, 252, 3, 200, 8500},
      {"255", "100", 0, 0, 0, 0, 100},
      {"300", "40", 0, 0, 0, 0, 100},
      {"254", "50", 1, 1, 1, 0, 150},
      {"100", "10", 2, 155, 55, 110, 120},
      {"-5", "10", 0, 0, 0, 0, 100},
      {"50", "250", 5, 205, 5, 350, 1350},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.step ? c.step : "-") << "/" << (c.slice ? c.slice : "-"));
    Config->RemoveSection("Game");
    if (c.step) Config->SetString("Game", "FadeStep", c.step);
    if (c.slice) Config->SetString("Game", "FadeSlice", c.slice);
    host.alphas.clear();
    host.hiddenAt = 0;
    session->SetPaused(true);
    const u32 closed = g_Now;
    MissionIntro::OnIntroClosed();
    while (!host.hiddenAt && g_Now - closed < 20000) Pass(1);
    ASSERT_EQ(host.alphas.size(), c.alphaCount);
    if (c.alphaCount) {
      EXPECT_EQ(host.alphas.front().first - closed, 100u);
      EXPECT_EQ(host.alphas.front().second, c.first);
      EXPECT_EQ(host.alphas.back().second, c.last);
    }
    if (c.alphaCount > 1) {
      EXPECT_EQ(host.alphas[1].first - closed, c.secondAt);
    }
    EXPECT_EQ(host.hiddenAt - closed, c.endAt);
    EXPECT_FALSE(session->IsPaused());
    EXPECT_EQ(MissionIntro::GetPictureFade(), nullptr);
  }
}

TEST_F(MissionIntroTest, VoiceFadeKeepsASecondThenFallsToSilence) {
  // Type volume 90: volume = 90 * ((3000 - elapsed) * 100 / 3000) / 100.
  MissionIntro::PlayMissionVoice("intro1");
  const s32 channel = MissionIntro::GetVoiceChannel();
  ASSERT_GE(channel, 0);
  EXPECT_EQ(g_Lib->plays, (std::vector<std::string>{"intro1.ogg"}));
  Pass(500);
  const u32 closed = g_Now;
  MissionIntro::StopMissionVoice(false);
  EXPECT_EQ(MissionIntro::GetVoiceFadeStart(), closed);
  ASSERT_NE(MissionIntro::GetVoiceFade(), nullptr);
  const int before = g_Lib->channels[channel];
  const struct {
    u32 at;  // ms after closing
    int volume;
  } table[] = {{999, before}, {1000, 59}, {1500, 45}, {2000, 29}, {2500, 14}, {2940, 1}};
  for (const auto& row : table) {
    Pass(closed + row.at - g_Now);
    SCOPED_TRACE(row.at);
    EXPECT_EQ(VoiceVolume(), row.volume);
  }
  Pass(1);  // 2941: the volume reaches 0 and the voice stops
  EXPECT_EQ(MissionIntro::GetVoiceChannel(), -1);
  EXPECT_EQ(g_Lib->channels.count(channel), 0u);
  EXPECT_EQ(MissionIntro::GetVoiceFadeStart(), 0u);
  // The countdown runs on, finding nothing to stop, and ends 3999 ms after closing.
  Pass(closed + 3998 - g_Now);
  EXPECT_NE(MissionIntro::GetVoiceFade(), nullptr);
  Pass(1);
  EXPECT_EQ(MissionIntro::GetVoiceFade(), nullptr);

  // Without a voice, closing starts no fade; stopping at once forgets the channel.
  MissionIntro::StopMissionVoice(false);
  EXPECT_EQ(MissionIntro::GetVoiceFade(), nullptr);
  MissionIntro::PlayMissionVoice("intro1");
  ASSERT_GE(MissionIntro::GetVoiceChannel(), 0);
  MissionIntro::StopMissionVoice(true);
  EXPECT_EQ(MissionIntro::GetVoiceChannel(), -1);
  EXPECT_TRUE(g_Lib->channels.empty());
}

TEST_F(MissionIntroTest, AVoiceStartedDuringAFadeKeepsPlaying) {
  for (u32 startAt : {500u, 1000u, 1500u, 2950u}) {
    SCOPED_TRACE(startAt);
    MissionIntro::PlayMissionVoice("intro1");
    const s32 first = MissionIntro::GetVoiceChannel();
    const u32 closed = g_Now;
    MissionIntro::StopMissionVoice(false);
    Pass(startAt);
    MissionIntro::PlayMissionVoice("intro2");
    const s32 second = MissionIntro::GetVoiceChannel();
    ASSERT_GE(second, 0);
    EXPECT_EQ(g_Lib->channels.count(first), first == second ? 1u : 0u);
    EXPECT_EQ(MissionIntro::GetVoiceFade(), nullptr);
    const int volume = g_Lib->channels[second];
    Pass(closed + 5000 - g_Now);
    EXPECT_EQ(MissionIntro::GetVoiceChannel(), second);
    EXPECT_EQ(VoiceVolume(), volume);
    MissionIntro::StopMissionVoice(true);
  }
}

TEST_F(MissionIntroTest, TheIntroPausesShowsAndResumes) {
  host.missions[1] = {"Missions/Campaign/intro1.ogv", "Missions/Campaign/intro1.tga", "intro1", "first"};
  host.missions[2] = {"", "", "", "second"};
  host.missions[3] = {"", "Missions/Campaign/missing.tga", "", "third"};
  // The campaign's own picture, converted from its source as the data build does.
  // One name per process: the shards of this program run in parallel.
  const std::string made = testing::TempDir() + "intro1-" + std::to_string(::getpid()) + ".tga";
  ASSERT_EQ(std::system((std::string(ZUN_TEXCONV) + " " + made + " " + ZUN_TEXTURE_SOURCES + "/intro1.png").c_str()), 0);
  {
    std::ifstream in(made, std::ios::binary);
    mem->Put("Missions/Campaign/campaign1.tga", std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::filesystem::remove(made);
  host.missions[4] = {"", "Missions/Campaign/campaign1.tga", "intro1", "fourth"};
  const struct {
    s32 mission, kind;
    bool pausedBefore;
    std::vector<std::string> shown;
  } cases[] = {
      {1, 0, false,
       {"lock", "movie Missions/Campaign/intro1.ogv muted", "picture 2x2 255", "show layer", "briefing first 0"}},
      {2, 2, false, {"lock", "show layer", "briefing second 2"}},
      {3, 0, true, {"lock", "show layer", "briefing third 0"}},
      {4, 0, false, {"lock", "picture 320x240 255", "show layer", "briefing fourth 0"}},
      {9, 0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mission);
    host.log.clear();
    host.onClosed = nullptr;
    session->SetPaused(c.pausedBefore);
    CKeybindings::Enable(true);
    MissionIntro::ShowMissionIntro(c.mission, c.kind);
    EXPECT_TRUE(session->IsPaused());
    EXPECT_EQ(MissionIntro::IsIntroPaused(), !c.pausedBefore);
    EXPECT_FALSE(CKeybindings::IsEnabled());
    EXPECT_EQ(host.log, c.shown);
    EXPECT_FALSE(g_Lib->muted);
    if (c.shown.empty()) {
      EXPECT_EQ(host.onClosed, nullptr);
      continue;
    }
    ASSERT_NE(host.onClosed, nullptr);
    MissionIntro::PlayMissionVoice("intro1");
    host.log.clear();
    const s32 gameTime = session->GetGameTime();
    const u32 closed = g_Now;
    host.onClosed();
    EXPECT_EQ(host.log, (std::vector<std::string>{"clear"}));
    ASSERT_NE(MissionIntro::GetVoiceFade(), nullptr);
    Pass(8499);
    // Still paused: the fades ran on real time while the game clock stood.
    EXPECT_TRUE(session->IsPaused());
    EXPECT_EQ(session->GetGameTime(), gameTime);
    EXPECT_FALSE(CKeybindings::IsEnabled());
    Pass(1);
    EXPECT_EQ(host.hiddenAt - closed, 8500u);
    EXPECT_FALSE(session->IsPaused());
    EXPECT_TRUE(CKeybindings::IsEnabled());
    EXPECT_EQ(host.log, (std::vector<std::string>{"clear", "unlock", "release", "hide layer"}));
    EXPECT_EQ(MissionIntro::GetVoiceChannel(), -1);  // faded out long before
  }
}

// A mission chosen while the picture of the intro before still fades: the old fade ends there,
// so the new briefing keeps its picture layer, the paused game and the keys until it is closed
// itself, and only its own fade ends the intro.
TEST_F(MissionIntroTest, AnIntroStartedDuringTheLastOnesFadeIsNotEndedByThatFade) {
  host.missions[1] = {"", "", "", "first"};
  host.missions[2] = {"", "", "", "second"};
  MissionIntro::ShowMissionIntro(1, 0);
  ASSERT_NE(host.onClosed, nullptr);
  host.onClosed();
  Pass(3000);
  ASSERT_NE(MissionIntro::GetPictureFade(), nullptr);
  // A switch starts the next mission's game on a running clock.
  session->SetPaused(false);
  host.log.clear();
  host.onClosed = nullptr;
  MissionIntro::ShowMissionIntro(2, 0);
  EXPECT_EQ(MissionIntro::GetPictureFade(), nullptr);
  ASSERT_NE(host.onClosed, nullptr);
  Pass(20000);
  EXPECT_EQ(host.log, (std::vector<std::string>{"lock", "show layer", "briefing second 0"}));
  EXPECT_TRUE(session->IsPaused());
  EXPECT_FALSE(CKeybindings::IsEnabled());
  host.onClosed();
  Pass(8500);
  EXPECT_EQ(host.log, (std::vector<std::string>{"lock", "show layer", "briefing second 0", "clear", "unlock",
                                                "release", "hide layer"}));
  EXPECT_FALSE(session->IsPaused());
  EXPECT_TRUE(CKeybindings::IsEnabled());
}

// The briefing is a screen of its own: opened with the console open over its log, the intro hides
// both, in developer mode too; its end gives the log back in developer mode only.
TEST_F(MissionIntroTest, TheBriefingHidesTheConsoleWithItsLog) {
  for (const char* name : {"Console", "ConsoleLog"}) {
    std::ifstream in(std::string(ZUN_SAMPLE_DATA) + "/Data/doka/" + name + ".ini",
                     std::ios::binary);
    mem->Put(std::string("data/doka/") + name + ".ini",
             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::ifstream font(std::string(ZUN_TEST_DATA) + "/apf-good.apf", std::ios::binary);
  mem->Put("ui/doka/Fonts/Sans14.apf", std::string(std::istreambuf_iterator<char>(font), {}));
  ASSERT_EQ(DOKA::CreateConsole(nullptr, nullptr, GetDesktop()), nullptr);
  host.missions[1] = {"", "", "", "first"};
  for (const bool developer : {false, true}) {
    SCOPED_TRACE(developer ? "developer mode" : "");
    SetDeveloperMode(developer);
    DOKA::ShowConsole(true);
    DOKA::ShowConsoleLog(true);
    MissionIntro::ShowMissionIntro(1, 0);
    EXPECT_FALSE(DOKA::GetConsole()->HasStyle(DOKA::kStyleVisible));
    EXPECT_FALSE(DOKA::GetConsoleLog()->HasStyle(DOKA::kStyleVisible));
    MissionIntro::EndWithGame();
    EXPECT_EQ(DOKA::GetConsoleLog()->HasStyle(DOKA::kStyleVisible), developer);
  }
  SetDeveloperMode(false);
  DOKA::DestroyConsole();
}

// The game ends under an intro (its world left while the briefing waits or the picture fades):
// the intro gives back the keys, the camera and the screen at once, without its fades and
// without touching the clock, which the next game sets. After an intro's end, or without one,
// the game's end asks nothing of the host.
TEST_F(MissionIntroTest, AGameEndedUnderAnIntroGivesBackWhatTheIntroTook) {
  host.missions[1] = {"", "", "", "first"};
  const std::vector<std::string> givenBack = {"clear", "unlock", "release", "hide layer"};
  const struct {
    const char* what;
    bool intro, close;
    u32 after;  // ms from the close (or the briefing) to the game's end
    bool givesBack;
  } cases[] = {
      {"while the briefing waits", true, false, 1000, true},
      {"as the picture starts to fade", true, true, 0, true},
      {"while the picture fades", true, true, 5000, true},
      {"after the intro's end", true, true, 9000, false},
      {"without an intro", false, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session->SetPaused(false);
    CKeybindings::Enable(true);
    host.onClosed = nullptr;
    if (c.intro) MissionIntro::ShowMissionIntro(1, 0);
    if (c.close) {
      ASSERT_NE(host.onClosed, nullptr);
      host.onClosed();
    }
    Pass(c.after);
    const bool paused = session->IsPaused();
    host.log.clear();
    MissionIntro::EndWithGame();
    EXPECT_EQ(host.log, c.givesBack ? givenBack : std::vector<std::string>{});
    EXPECT_TRUE(CKeybindings::IsEnabled());
    EXPECT_FALSE(MissionIntro::IsIntroOn());
    EXPECT_EQ(MissionIntro::GetPictureFade(), nullptr);
    EXPECT_EQ(MissionIntro::GetVoiceFade(), nullptr);
    EXPECT_EQ(session->IsPaused(), paused);
    // Nothing of the intro acts later.
    host.log.clear();
    Pass(10000);
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(CKeybindings::IsEnabled());
  }
}

}  // namespace
}  // namespace ZUN
