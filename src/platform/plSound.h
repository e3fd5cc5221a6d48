// Sound output over OpenAL Soft and decoding over libsndfile: a device with one listener, and
// voices that stream one file each. Files reach the decoder only through a caller's byte source.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// The bytes of one sound file. Called from the thread that services the voices (the caller's).
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual std::int64_t GetLength() = 0;
  // whence: 0 from the start, 1 from the position, 2 from the end. The new position, or -1 when
  // refused (the position stays).
  virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;
  // The number of bytes read: fewer than count only at the end or on an error.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Tell() = 0;
};

// Length in milliseconds of decodable sound data; -1 when the source is no sound file we read.
std::int64_t GetSoundLengthMs(SoundSource& source);

struct VoiceMode {
  bool positional = false;  // placed in 3-D space, always mixed as one channel
  bool stereo = false;      // without position: keeps two channels; otherwise mixed down to one
  bool looping = false;
};

// One file streamed to one output source. Positions are in OpenAL's right-handed frame.
class SoundVoice {
 public:
  virtual ~SoundVoice() = default;
  virtual std::int64_t GetLengthMs() = 0;
  virtual void SetTimeMs(std::int64_t ms) = 0;  // before Prepare
  // Takes an output source and queues the first data without starting; false when every source
  // of the device is taken.
  virtual bool Prepare() = 0;
  virtual void SetPaused(bool paused) = 0;
  // True once all data (never, while looping) has been heard; a paused or not yet started voice
  // is not finished.
  virtual bool IsFinished() = 0;
  // Milliseconds of the file heard so far from where it started (looping voices count on);
  // -1 where the output cannot tell.
  virtual std::int64_t GetPlayedMs() { return -1; }
  virtual void SetGain(float gain) = 0;
  virtual void SetPosition(const float position[3]) = 0;  // positional voices only
  virtual void SetMinMaxDistance(float min, float max) = 0;
};

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Null when the source cannot be decoded. Voices must be destroyed before their device.
  virtual std::unique_ptr<SoundVoice> OpenVoice(std::unique_ptr<SoundSource> source,
                                                const VoiceMode& mode) = 0;
  virtual int GetMaxVoices() = 0;
  // Refills the stream of every voice; once per frame, often enough that the queued data
  // (about 0.7 s) does not run dry.
  virtual void Update() = 0;
  virtual void SetListener(const float position[3], const float forward[3], const float up[3]) = 0;
  virtual void SetGain(float gain) = 0;  // of everything heard
  virtual void SetRolloffFactor(float factor) = 0;
  virtual void SetMinMaxDistanceAll(float min, float max) = 0;
  virtual bool SupportsReverb() = 0;
  virtual void SetReverb(bool on) = 0;
  // Loopback devices only: mixes the next frames into interleaved stereo floats.
  virtual void Render(float* out, int frames) = 0;
};

// The system's default output; null (with the reason in error) when there is none.
std::unique_ptr<SoundDevice> OpenSoundDevice(int voices, std::string& error);
// A device that mixes only when asked (Render), at rate frames a second in stereo floats.
std::unique_ptr<SoundDevice> OpenLoopbackSoundDevice(int voices, int rate, std::string& error);

}  // namespace Platform
