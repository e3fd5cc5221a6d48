// The sound natives over a recording back end and the sound fixtures: play results, channels,
// types, volumes and fades as scripts see them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "KOB/fs.h"
#include "KOB/fsWin.h"
#include "KOB/sndSystem.h"
#include "TAZSC/ScriptFixture.h"
#include "ZUN/rules/GameSc.h"
#include "support/SilentSoundLib.h"

namespace ZUN {
namespace {

using TAZSC::Test::RunIntBody;

// Plays succeed unless the file is named "wav/click-b.wav"; volumes are kept per channel.
class RecordingLib : public KOBTest::SilentSoundLib {
 public:
  // Success here also creates the channel's entry at volume 100, and that entry doubles as the
  // playing flag. A failed play returns before touching the map, so a channel that was idle stays
  // idle.
  int Play(int channel, const char* path, int, KOB::u32) override {
    if (std::string(path) == "wav/click-b.wav") return KOB::SOUND_FAILED;
    volumes[channel] = 100;
    return KOB::SOUND_OK;
  }
  bool IsPlaying(int channel) override { return volumes.count(channel) != 0; }
  void Stop(int channel) override { volumes.erase(channel); }
  // The count check comes first because operator[] would insert a missing channel, and a mere
  // volume query would then make IsPlaying report it as playing.
  int GetVolume(int channel) override { return volumes.count(channel) ? volumes[channel] : 0; }
  void SetVolume(int channel, int volume) override {
    // A volume set on a channel with no entry is dropped, for the same reason: writing it would
    // turn the channel into a playing one.
    if (volumes.count(channel)) volumes[channel] = volume;
  }

  std::map<int, int> volumes;
};

struct SoundNativesTest : TAZSC::Test::ScriptFixture {
  void SetUp() override {
    registrars = {RegisterSoundNatives};
    ScriptFixture::SetUp();
    KOB::RCPtr<KOB::IFileSystem> fs;
    KOB::CreateNativeFS(fs, ZUN_TEST_DATA "/sound");
    KOB::FS::SetRoot(fs);
    auto backEnd = std::make_unique<RecordingLib>();
    // The raw pointer has to be taken before the move, which leaves backEnd null. The fixture does
    // not own the object through lib; it uses it to look at the recorded volumes.
    lib = backEnd.get();
    KOB::Sound::Init(std::move(backEnd), "sound.xml", nullptr);
  }
  void TearDown() override {
    KOB::Sound::Shutdown();
    KOB::FS::ClearRoot();
    ScriptFixture::TearDown();
  }
  static int Run(const std::string& body) { return RunIntBody("", body, {}); }

  RecordingLib* lib = nullptr;
};

TEST_F(SoundNativesTest, ScriptsSeeChannelsTypesAndVolumes) {
  // The rows run in order within one fixture, so state carries from one to the next. The default
  // volume of "ui" is read as 80 before the following row sets the type's volume to 30.
  const struct {
    const char* body;
    int result;
  } cases[] = {
      {"return PlaySound(\"NoSuchSound\");", -1},
      {"return PlaySample(\"wav/a.wav\", \"ui\");", 0},  // the first channel of "ui"
      {"return PlaySample(\"wav/click-b.wav\", \"ui\");", -1},  // the back end fails it
      {"return PlaySample(\"wav/a.wav\", \"nosuchtype\");", -1},
      {"return GetFirstChannel(\"ambient\");", 2},
      {"return GetChannelCount(\"ambient\");", 3},
      {"return GetFirstChannel(\"nosuchtype\");", -1},
      {"return GetTypeDefaultVolume(\"ui\");", 80},
      {"SetTypeVolume(\"ui\", 30); return GetTypeVolume(\"ui\");", 30},
      {"if (IsSoundLooping(\"wind\")) return 1; return 0;", 1},
      {"if (IsSoundLooping(\"click\")) return 1; return 0;", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.body), c.result) << c.body;
}

TEST_F(SoundNativesTest, ChannelVolumesFadesAndReload) {
  const int channel = Run("return PlaySample(\"wav/a.wav\", \"music\");");
  // This has to be an ASSERT: a failed play gives -1, and that number would otherwise be pasted
  // into the script bodies below.
  ASSERT_GE(channel, 0);
  const std::string c = std::to_string(channel);
  EXPECT_EQ(Run("if (IsChannelPlaying(" + c + ")) return 1; return 0;"), 1);
  EXPECT_EQ(Run("SetVolume(" + c + ", 40); return GetVolume(" + c + ");"), 40);
  Run("FadeVolume(" + c + ", 90, 0); return 0;");
  // With a last argument of 0 the new volume must be in place as soon as the script returns, since
  // no time is advanced here. Reading the map checks what reached the back end, not what the
  // natives report.
  EXPECT_EQ(lib->volumes[channel], 90);
  Run("ReloadSounds(); return 0;");
  EXPECT_EQ(Run("if (IsChannelPlaying(" + c + ")) return 1; return 0;"), 0);
}

}  // namespace
}  // namespace ZUN
