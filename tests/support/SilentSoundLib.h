// A sound back end that plays nothing: every channel is idle, every setting is dropped. Test
// back ends derive from it and override only what they record.
#pragma once
#include "KOB/sndLib.h"

namespace KOBTest {

class SilentSoundLib : public KOB::ISoundLib {
 public:
  int Play(int, const char*, int, KOB::u32) override { return KOB::SOUND_OK; }
  bool IsPlaying(int) override { return false; }
  void Stop(int) override {}
  void SetPaused(int, bool) override {}
  int GetMaxChannels() override { return initChannels; }
  int GetVolume(int) override { return 0; }
  void SetVolume(int, int) override {}
  int GetLengthMs(const char*) override { return 0; }
  void SetPosition(int, float, float, float) override {}
  void SetListener(float, float, float, float, float, float) override {}
  bool Init(int count, void**) override {
    initChannels = count;
    return true;
  }
  void Update() override {}
  bool SupportsReverb() override { return false; }
  bool IsReverbEnabled() override { return false; }
  void EnableReverb(bool) override {}
  void SetMasterVolume(int) override {}
  int GetMasterVolume() override { return 100; }
  void MuteAll() override {}
  void UnmuteAll() override {}
  void SetRolloffFactor(float) override {}
  void SetDistanceFactor(float) override {}
  void SetMinMaxDistance(int, float, float) override {}
  void SetMinMaxDistanceAll(float, float) override {}

  // The channel count Init was given.
  int initChannels = 0;
};

}  // namespace KOBTest
