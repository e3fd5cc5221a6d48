// The sound back end: what the sound system asks of the sound output, and the one
// implementation over the platform's OpenAL device, reading every file through the file system.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "KOB/crTypes.h"
#include "platform/plSound.h"

namespace KOB {

// Play flags.
enum : u32 {
  SOUND_POSITIONAL = 1,
  SOUND_STEREO = 2,
  SOUND_LOOPING = 4,
};

// Play results shared with the sound system.
enum : int {
  SOUND_OK = 0,
  SOUND_BUSY = 1,
  SOUND_PAST_END = 2,  // also: no sound system
  SOUND_DISABLED = 3,
  SOUND_FAILED = 4,
};

// Channels are the sound system's logical channels; volumes are 0-100. Positions are the world's
// (z up), three floats x, y, z.
class ISoundLib {
 public:
  // SOUND_OK, SOUND_PAST_END (offset at or beyond the end of a file that does not loop) or
  // SOUND_FAILED. The sound starts paused and is heard from the next Update, so volume and
  // position set right after Play apply from its first sample.
  virtual int Play(int channel, const char* path, int offsetMs, u32 flags) = 0;
  virtual bool IsPlaying(int channel) = 0;
  virtual void Stop(int channel) = 0;
  virtual void SetPaused(int channel, bool paused) = 0;
  virtual int GetMaxChannels() = 0;
  virtual int GetVolume(int channel) = 0;  // 0 for an idle channel
  virtual void SetVolume(int channel, int volume) = 0;
  virtual int GetLengthMs(const char* path) = 0;  // 0 when the file cannot be opened
  virtual void SetPosition(int channel, float x, float y, float z) = 0;
  virtual void SetListener(float x, float y, float z, float targetX, float targetY,
                           float targetZ) = 0;
  // window: the main window's handle, may be null. False when no output could be opened; the
  // back end then plays nothing.
  virtual bool Init(int channels, void** window) = 0;
  virtual void Update() = 0;
  virtual bool SupportsReverb() = 0;
  virtual bool IsReverbEnabled() = 0;
  virtual void EnableReverb(bool on) = 0;
  virtual void SetMasterVolume(int volume) = 0;
  virtual int GetMasterVolume() = 0;
  virtual void MuteAll() = 0;
  virtual void UnmuteAll() = 0;
  virtual void SetRolloffFactor(float factor) = 0;
  virtual void SetDistanceFactor(float factor) = 0;
  virtual void SetMinMaxDistance(int channel, float min, float max) = 0;
  virtual void SetMinMaxDistanceAll(float min, float max) = 0;
  virtual ~ISoundLib() = default;
};

// Opens the output for Init: voices is the channel count; null (with a reason) when none.
using SoundDeviceOpener =
    std::function<std::unique_ptr<Platform::SoundDevice>(int voices, std::string& error)>;

// Over the system's default output.
std::unique_ptr<ISoundLib> CreateOpenALSound();
// Over the output the opener gives (tests pass a loopback device).
std::unique_ptr<ISoundLib> CreateOpenALSound(SoundDeviceOpener opener);

}  // namespace KOB
