// The sound back end over OpenAL's loopback device: mixing happens only when a test renders, so
// nothing waits on a clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KOB/fs.h"
#include "KOB/sndLib.h"
#include "sndSynth.h"
#include "support/MemFS.h"

using namespace KOB;

namespace {

// A multiple of 100, so a 10 ms frame holds exactly 441 sample frames and rendered time does not
// drift from the milliseconds asked for.
constexpr int kRate = 44100;

// Counts the opens that reach it.
class CountingFS : public KOBTest::MemFS {
 public:
  void OpenFile(RCPtr<IBlock>& out, const char* path, u32 flags) override {
    // Counted before the call is passed on, so an open that fails counts too.
    ++opens[path];
    MemFS::OpenFile(out, path, flags);
  }
  std::map<std::string, int> opens;
};

struct Levels {
  double left = 0, right = 0;
};

class SoundLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_FS = new CountingFS;
    FS::SetRoot(m_FS);
    m_Lib = CreateOpenALSound([this](int voices, std::string& error) {
      auto device = Platform::OpenLoopbackSoundDevice(voices, kRate, error);
      // Ownership leaves with the return value. The raw pointer kept here is good only while the
      // library holds the device.
      m_Device = device.get();
      return device;
    });
    ASSERT_TRUE(m_Lib->Init(8, nullptr));
    ASSERT_NE(m_Device, nullptr);
  }
  void TearDown() override {
    // The library goes before the root it reads its files through. The device goes with it, so
    // nothing may be rendered after this.
    m_Lib.reset();
    FS::ClearRoot();
  }

  void Put(const std::string& path, const SndGen::Wave& wave) {
    m_FS->Put(path, SndGen::EncodeWav(wave));
  }

  // Mixes ms of output in 10 ms frames, updating the back end before each as the game would.
  Levels Render(int ms) {
    Levels l;
    const int chunk = kRate / 100;
    std::vector<float> buffer(std::size_t(chunk) * 2);
    std::size_t frames = 0;
    // Rounds up to whole frames: 50 gives 5 of them, 2205 sample frames in all, and so would 45.
    // Samples are interleaved, left at 2 * i and right at 2 * i + 1.
    for (int done = 0; done < ms; done += 10) {
      m_Lib->Update();
      m_Device->Render(buffer.data(), chunk);
      for (int i = 0; i < chunk; ++i) {
        l.left += double(buffer[2 * i]) * buffer[2 * i];
        l.right += double(buffer[2 * i + 1]) * buffer[2 * i + 1];
      }
      frames += std::size_t(chunk);
    }
    // With ms of 0 or less nothing was mixed, and dividing would turn both levels into NaN.
    if (frames) {
      l.left = std::sqrt(l.left / double(frames));
      l.right = std::sqrt(l.right / double(frames));
    }
    return l;
  }

  RCPtr<CountingFS> m_FS;
  std::unique_ptr<ISoundLib> m_Lib;
  Platform::SoundDevice* m_Device = nullptr;
};

SndGen::Wave Tone(int ms, int rate = 22050) { return SndGen::Tone(rate, 1, 440, ms, 0.5); }

constexpr double kHeard = 0.01;  // RMS of a tone at half scale is about 0.35
// About 3500 times below the test tone's 0.35, which leaves room for a tiny residue from the
// mixer.
constexpr double kSilent = 1e-4;

TEST_F(SoundLibTest, UnreadableFilesAreRefusedWithoutAskingTheFileSystemAgain) {
  EXPECT_EQ(m_Lib->Play(0, "snd/missing.wav", 0, 0), SOUND_FAILED);
  EXPECT_EQ(m_Lib->Play(1, "snd/missing.wav", 0, SOUND_LOOPING), SOUND_FAILED);
  // The refusal is remembered by path alone: the second Play used another channel and other flags,
  // yet caused no second open.
  EXPECT_EQ(m_FS->opens["snd/missing.wav"], 1);

  m_FS->Put("snd/not-a-sound.wav", "RIFF\x10\0\0\0WAVEjunkjunkjunk");
  EXPECT_EQ(m_Lib->Play(0, "snd/not-a-sound.wav", 0, 0), SOUND_FAILED);
  EXPECT_EQ(m_Lib->Play(0, "snd/not-a-sound.wav", 0, 0), SOUND_FAILED);
  // A file that opens but does not decode is remembered just like a missing one.
  EXPECT_EQ(m_FS->opens["snd/not-a-sound.wav"], 1);
  EXPECT_FALSE(m_Lib->IsPlaying(0));

  // The length query neither consults nor fills the set.
  EXPECT_EQ(m_Lib->GetLengthMs("snd/length-missing.wav"), 0);
  EXPECT_EQ(m_Lib->GetLengthMs("snd/length-missing.wav"), 0);
  EXPECT_EQ(m_FS->opens["snd/length-missing.wav"], 2);
  Put("snd/length-missing.wav", Tone(100));
  // Had the length queries marked the path as unreadable, this Play would be refused although the
  // file exists by now.
  EXPECT_EQ(m_Lib->Play(0, "snd/length-missing.wav", 0, 0), SOUND_OK);
}

TEST_F(SoundLibTest, LengthInMilliseconds) {
  // At 8000 Hz a millisecond is 8 frames, so 1234 ms is 9872 frames and converts back exactly;
  // 22050 Hz would leave a fraction.
  Put("snd/len.wav", Tone(1234, 8000));
  EXPECT_EQ(m_Lib->GetLengthMs("snd/len.wav"), 1234);
  Put("snd/empty.wav", Tone(0));
  EXPECT_EQ(m_Lib->GetLengthMs("snd/empty.wav"), 0);
}

// A 10 s file: 5 s of silence, then 5 s of tone; the offset picks which is heard first.
TEST_F(SoundLibTest, StartOffsetsWrapWhenLoopingAndFailPastTheEndOtherwise) {
  SndGen::Wave w = SndGen::Silence(8000, 1, 5000);
  SndGen::Append(w, SndGen::Tone(8000, 1, 440, 5000, 0.5));
  Put("snd/ten.wav", w);

  EXPECT_EQ(m_Lib->Play(0, "snd/ten.wav", 25000, 0), SOUND_PAST_END);
  // The end itself already counts as past it: in a 10000 ms file the last valid offset lies below
  // 10000.
  EXPECT_EQ(m_Lib->Play(0, "snd/ten.wav", 10000, 0), SOUND_PAST_END);
  EXPECT_FALSE(m_Lib->IsPlaying(0));

  ASSERT_EQ(m_Lib->Play(0, "snd/ten.wav", 25000, SOUND_LOOPING), SOUND_OK);  // at 5 s: tone
  EXPECT_GT(Render(200).left, kHeard);
  // Replaces the loop still running on channel 0. 24000 % 10000 = 4000 leaves 1000 ms of silence,
  // more than the 200 ms rendered.
  ASSERT_EQ(m_Lib->Play(0, "snd/ten.wav", 24000, SOUND_LOOPING), SOUND_OK);  // at 4 s: silence
  EXPECT_LT(Render(200).left, kSilent);
  ASSERT_EQ(m_Lib->Play(0, "snd/ten.wav", 9000, 0), SOUND_OK);
  EXPECT_GT(Render(200).left, kHeard);
}

TEST_F(SoundLibTest, VolumesReadBackThroughTheStoredLevel) {
  Put("snd/vol.wav", Tone(500));
  EXPECT_EQ(m_Lib->GetVolume(3), 0);  // idle
  ASSERT_EQ(m_Lib->Play(3, "snd/vol.wav", 0, 0), SOUND_OK);
  EXPECT_EQ(m_Lib->GetVolume(3), 100);
  EXPECT_EQ(m_Lib->GetMasterVolume(), 100);
  // The pairs fit a level from 0 to 255, cut to a whole number both ways: 50 is stored as 127
  // (127.5) and reads back as 49 (49.8), while 1 is stored as 2 and reads back as 0. Input outside
  // 0 to 100 is clamped first.
  const struct {
    int set, get;
  } cases[] = {{100, 100}, {50, 49}, {99, 98}, {1, 0}, {0, 0}, {150, 100}, {-5, 0}, {2, 1}};
  for (const auto& c : cases) {
    m_Lib->SetVolume(3, c.set);
    EXPECT_EQ(m_Lib->GetVolume(3), c.get) << c.set;
    m_Lib->SetMasterVolume(c.set);
    EXPECT_EQ(m_Lib->GetMasterVolume(), c.get) << c.set;
  }
  m_Lib->Stop(3);
  EXPECT_EQ(m_Lib->GetVolume(3), 0);
}

TEST_F(SoundLibTest, SoundsStartAtTheNextUpdateWithTheSettingsGivenAfterPlay) {
  Put("snd/start.wav", Tone(500));
  ASSERT_EQ(m_Lib->Play(0, "snd/start.wav", 0, 0), SOUND_OK);
  std::vector<float> buffer(2 * 441);
  m_Device->Render(buffer.data(), 441);  // no Update yet: nothing
  for (float f : buffer) ASSERT_EQ(f, 0.0f);
  // A sound waiting for its first Update already holds its channel and counts as playing.
  EXPECT_TRUE(m_Lib->IsPlaying(0));

  ASSERT_EQ(m_Lib->Play(1, "snd/start.wav", 0, 0), SOUND_OK);
  m_Lib->SetVolume(1, 0);
  m_Lib->Stop(0);
  EXPECT_LT(Render(100).left, kSilent);  // the silenced one alone starts

  m_Lib->SetVolume(1, 100);
  Render(20);  // the mixer ramps level changes in
  // 50 ms is 22 whole periods of 440 Hz, so the windows compare evenly. All renders after the
  // start add up to 240 ms, well inside the 500 ms tone.
  Levels full = Render(50);
  m_Lib->SetVolume(1, 50);
  Render(20);
  Levels half = Render(50);
  EXPECT_NEAR(half.left / full.left, 127.0 / 255.0, 0.02);
  EXPECT_NEAR(full.left, full.right, 1e-3);  // no position: centred
}

TEST_F(SoundLibTest, FinishedSoundsFreeTheirChannelAndLongOnesStreamToTheEnd) {
  Put("snd/short.wav", Tone(50));
  Put("snd/long.wav", Tone(3000));  // several times the queued data
  ASSERT_EQ(m_Lib->Play(0, "snd/short.wav", 0, 0), SOUND_OK);
  ASSERT_EQ(m_Lib->Play(1, "snd/long.wav", 0, 0), SOUND_OK);
  ASSERT_EQ(m_Lib->Play(2, "snd/short.wav", 0, SOUND_LOOPING), SOUND_OK);
  // Four times the length of the short file: the plain one on channel 0 has ended, while the
  // looping one on channel 2 must still hold its channel.
  Render(200);
  EXPECT_FALSE(m_Lib->IsPlaying(0));
  EXPECT_TRUE(m_Lib->IsPlaying(1));
  EXPECT_TRUE(m_Lib->IsPlaying(2));
  // Silences the loop, so that the level measured next can come only from the long file.
  m_Lib->Stop(2);
  EXPECT_GT(Render(2600).left, kHeard);  // to 2.8 s: still streaming
  EXPECT_TRUE(m_Lib->IsPlaying(1));
  Render(400);
  EXPECT_FALSE(m_Lib->IsPlaying(1));
  EXPECT_LT(Render(50).left, kSilent);
}

TEST_F(SoundLibTest, PausedSoundsKeepTheirChannel) {
  Put("snd/pause.wav", Tone(100));
  ASSERT_EQ(m_Lib->Play(0, "snd/pause.wav", 0, 0), SOUND_OK);
  Render(20);
  m_Lib->SetPaused(0, true);
  // 300 ms is longer than the whole file. If time ran on during the pause, the sound would be over
  // and its channel free.
  EXPECT_LT(Render(300).left, kSilent);
  EXPECT_TRUE(m_Lib->IsPlaying(0));
  m_Lib->SetPaused(0, false);
  // 20 ms were played before the pause, so 80 remain: these 50 are heard, and the 200 after them
  // run past the end.
  EXPECT_GT(Render(50).left, kHeard);
  Render(200);
  EXPECT_FALSE(m_Lib->IsPlaying(0));
}

// Looking along the world's +x, +y lies to the right (the world is left-handed, z up).
TEST_F(SoundLibTest, PositionalSoundsAreLouderOnTheirSideAndQuieterFarAway) {
  Put("snd/pos.wav", Tone(5000));
  m_Lib->SetListener(0, 0, 0, 1, 0, 0);
  ASSERT_EQ(m_Lib->Play(0, "snd/pos.wav", 0, SOUND_POSITIONAL | SOUND_LOOPING), SOUND_OK);

  m_Lib->SetPosition(0, 0, 10, 0);
  // Discarded, as are the other 20 ms renders here: it lets the level change settle, so that the
  // next render measures the new position alone.
  Render(20);
  Levels right = Render(100);
  EXPECT_GT(right.right, 4 * right.left);

  m_Lib->SetPosition(0, 0, -10, 0);
  Render(20);
  Levels left = Render(100);
  EXPECT_GT(left.left, 4 * left.right);

  m_Lib->SetPosition(0, 0, 40, 0);
  Render(20);
  Levels far = Render(100);
  EXPECT_LT(far.right, right.right / 2);

  // The distance factor scales positions: 4 units at factor 10 are as far as 40.
  m_Lib->SetDistanceFactor(10);
  m_Lib->SetPosition(0, 0, 4, 0);
  Render(20);
  EXPECT_NEAR(Render(100).right, far.right, far.right * 0.05);
  // Put back, so that each step below changes one setting only.
  m_Lib->SetDistanceFactor(1);

  // No rolloff: distance no longer matters.
  m_Lib->SetRolloffFactor(0);
  m_Lib->SetPosition(0, 0, 10, 0);
  Render(20);
  Levels flat = Render(100);
  // The same place as the first measurement, now without any loss over its 10 units.
  EXPECT_GT(flat.right, 4 * right.right);
  m_Lib->SetPosition(0, 0, 40, 0);
  Render(20);
  EXPECT_NEAR(Render(100).right, flat.right, flat.right * 0.05);
  m_Lib->SetRolloffFactor(1);

  // Within the minimum distance the level is full.
  m_Lib->SetMinMaxDistanceAll(50, 1000);
  Render(20);
  Levels near = Render(100);
  // The channel's own range replaces the one set for all. The sound still lies 40 units away, now
  // far beyond a minimum of 1, so it fades with distance again.
  m_Lib->SetMinMaxDistance(0, 1, 1e9f);
  Render(20);
  EXPECT_GT(near.right, 4 * Render(100).right);
}

TEST_F(SoundLibTest, StereoFilesKeepTheirChannelsUnlessPositionalOrMono) {
  SndGen::Wave w = SndGen::Tone(22050, 2, 440, 500, 0.5);
  for (std::size_t i = 1; i < w.samples.size(); i += 2) w.samples[i] = 0;  // left only
  Put("snd/left.wav", w);
  ASSERT_EQ(m_Lib->Play(0, "snd/left.wav", 0, SOUND_STEREO), SOUND_OK);
  Levels stereo = Render(100);
  EXPECT_GT(stereo.left, kHeard);
  EXPECT_LT(stereo.right, kSilent);

  ASSERT_EQ(m_Lib->Play(0, "snd/left.wav", 0, 0), SOUND_OK);  // mixed to one channel
  Levels mono = Render(100);
  EXPECT_GT(mono.right, kHeard);
  EXPECT_NEAR(mono.left, mono.right, 1e-3);

  m_Lib->SetListener(0, 0, 0, 1, 0, 0);
  ASSERT_EQ(m_Lib->Play(0, "snd/left.wav", 0, SOUND_STEREO | SOUND_POSITIONAL), SOUND_OK);
  // Set before the first Update, so the sound starts in place and needs no settling render.
  m_Lib->SetPosition(0, 0, 10, 0);
  Levels placed = Render(100);
  EXPECT_GT(placed.right, 4 * placed.left);  // one source on the right, not the file's left
}

TEST_F(SoundLibTest, MuteAndMasterVolumeApplyToEverything) {
  Put("snd/mute.wav", Tone(2000));
  ASSERT_EQ(m_Lib->Play(0, "snd/mute.wav", 0, 0), SOUND_OK);
  Levels full = Render(50);
  m_Lib->MuteAll();
  Render(20);
  EXPECT_LT(Render(50).left, kSilent);
  m_Lib->SetMasterVolume(50);  // kept for the unmute
  Render(20);
  // Changing the master volume must not end the mute.
  EXPECT_LT(Render(50).left, kSilent);
  m_Lib->UnmuteAll();
  Render(20);
  EXPECT_NEAR(Render(50).left / full.left, 127.0 / 255.0, 0.02);
}

TEST_F(SoundLibTest, ReverbLeavesATailWhenEnabled) {
  ASSERT_TRUE(m_Lib->SupportsReverb());
  Put("snd/burst.wav", SndGen::Noise(22050, 1, 100, 0.5, 7));
  EXPECT_FALSE(m_Lib->IsReverbEnabled());
  ASSERT_EQ(m_Lib->Play(0, "snd/burst.wav", 0, 0), SOUND_OK);
  // Plays out the 100 ms burst, so whatever the next 200 ms hold is tail.
  Render(150);
  EXPECT_LT(Render(200).left, kSilent);

  m_Lib->EnableReverb(true);
  EXPECT_TRUE(m_Lib->IsReverbEnabled());
  ASSERT_EQ(m_Lib->Play(0, "snd/burst.wav", 0, 0), SOUND_OK);
  Render(150);
  // Only more than silence is asked for, since a tail may be far weaker than a tone.
  EXPECT_GT(Render(200).left, kSilent);
  m_Lib->EnableReverb(false);
  EXPECT_FALSE(m_Lib->IsReverbEnabled());
}

TEST_F(SoundLibTest, EveryVoiceOfTheDeviceMayPlayAtOnce) {
  Put("snd/many.wav", Tone(500));
  for (int c = 0; c < 8; ++c) ASSERT_EQ(m_Lib->Play(c, "snd/many.wav", 0, 0), SOUND_OK) << c;
  // The eight sounds hold their sources from Play on, without any Update. A ninth is refused and
  // takes none of them over.
  EXPECT_EQ(m_Lib->Play(8, "snd/many.wav", 0, 0), SOUND_FAILED);  // no output source left
  EXPECT_FALSE(m_Lib->IsPlaying(8));
  ASSERT_EQ(m_Lib->Play(7, "snd/many.wav", 0, 0), SOUND_OK);  // replacing frees the old one first
  EXPECT_EQ(m_Lib->GetMaxChannels(), 8);
}

TEST(SoundLibSilent, WithoutOutputEverythingIsQuietlyRefused) {
  RCPtr<KOBTest::MemFS> fs = new KOBTest::MemFS;
  fs->Put("snd/silent.wav", SndGen::EncodeWav(SndGen::Tone(22050, 1, 440, 100, 0.5)));
  FS::SetRoot(fs);
  auto lib = CreateOpenALSound([](int, std::string& error) {
    error = "none in this test";
    return std::unique_ptr<Platform::SoundDevice>();
  });
  EXPECT_FALSE(lib->Init(16, nullptr));
  EXPECT_EQ(lib->Play(0, "snd/silent.wav", 0, 0), SOUND_FAILED);
  EXPECT_FALSE(lib->IsPlaying(0));
  EXPECT_EQ(lib->GetMaxChannels(), 0);
  EXPECT_FALSE(lib->SupportsReverb());
  EXPECT_EQ(lib->GetLengthMs("snd/silent.wav"), 100);  // decoding needs no output
  // These calls have no result to check; they only have to return without an output.
  lib->SetListener(0, 0, 0, 1, 0, 0);
  lib->MuteAll();
  lib->Update();
  lib.reset();
  FS::ClearRoot();
}

}  // namespace
