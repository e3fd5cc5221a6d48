#include "KOB/sndLib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

#include "KOB/crDebug.h"
#include "KOB/fs.h"

namespace KOB {

namespace {

Debug::Category g_CatSound("Sound", true, 0);

// Paths that failed to open or decode once; refused for the rest of the run.
std::set<std::string>& Unreadable() {
  static std::set<std::string> paths;
  return paths;
}

// A file of the virtual file system as the decoder reads it. The decoder calls in from C code,
// so nothing may leave these functions by an exception.
class FileSource : public Platform::SoundSource {
 public:
  explicit FileSource(RCPtr<IBlock> block) : m_Block(std::move(block)) {}

  std::int64_t GetLength() override { return m_Block->GetSize(); }

  // Positions beyond the end are kept (reads there give nothing); negative ones are refused.
  std::int64_t Seek(std::int64_t offset, int whence) override {
    std::int64_t base = whence == 0 ? 0 : whence == 1 ? m_Position : GetLength();
    if (whence < 0 || whence > 2 || offset < -base) return -1;
    m_Position = base + offset;
    return m_Position;
  }

  std::int64_t Read(void* buffer, std::int64_t count) override {
    std::int64_t size = GetLength();
    if (count <= 0 || m_Position >= size) return 0;
    u32 n = u32(std::min(count, size - m_Position));
    try {
      m_Block->Read(u32(m_Position), buffer, n);
    } catch (...) {
      return 0;  // a damaged block ends the stream
    }
    m_Position += n;
    return n;
  }

  std::int64_t Tell() override { return m_Position; }

 private:
  RCPtr<IBlock> m_Block;
  std::int64_t m_Position = 0;
};

// Null when the file system cannot open the path.
std::unique_ptr<FileSource> OpenSource(const char* path) {
  RCPtr<IBlock> block;
  try {
    FS::OpenFile(block, path, FS::OPEN_READ | FS::OPEN_SHARE_READ);
  } catch (const Exception&) {
    return nullptr;
  }
  return std::make_unique<FileSource>(std::move(block));
}

// Volumes are kept as 0-255 per channel, as the levels were stored before; 0-100 outside. The
// integer conversions truncate, so 50 reads back as 49.
int ToLevel(int volume) { return std::clamp(volume * 255 / 100, 0, 255); }
int FromLevel(int level) { return level * 100 / 255; }

class COpenALSound : public ISoundLib {
 public:
  explicit COpenALSound(SoundDeviceOpener opener) : m_Opener(std::move(opener)) {}
  ~COpenALSound() override {
    m_Playing.clear();  // voices go before their device
  }

  int Play(int channel, const char* path, int offsetMs, u32 flags) override {
    if (!m_Device || !path) return SOUND_FAILED;
    if (Unreadable().count(path)) return SOUND_FAILED;
    Platform::VoiceMode mode;
    mode.positional = (flags & SOUND_POSITIONAL) != 0;
    mode.stereo = (flags & SOUND_STEREO) != 0;
    mode.looping = (flags & SOUND_LOOPING) != 0;
    std::unique_ptr<Platform::SoundVoice> voice;
    if (std::unique_ptr<FileSource> source = OpenSource(path))
      voice = m_Device->OpenVoice(std::move(source), mode);
    if (!voice) {
      KOB_LOG(g_CatSound, "Cannot read sound file %s", path);
      Unreadable().insert(path);
      return SOUND_FAILED;
    }
    if (offsetMs > 0) {
      std::int64_t length = voice->GetLengthMs();
      std::int64_t offset = offsetMs;
      if (mode.looping && length != 0) {
        offset %= length;
      } else if (offset >= length) {
        return SOUND_PAST_END;
      }
      voice->SetTimeMs(offset);
    }
    Stop(channel);
    if (!voice->Prepare()) return SOUND_FAILED;
    Platform::SoundVoice* started = voice.get();
    m_Playing[channel] = Playing{std::move(voice), 255};
    m_Pending.push_back({channel, started});
    return SOUND_OK;
  }

  // A finished sound keeps its entry until the next Update but no longer counts as playing.
  bool IsPlaying(int channel) override {
    Playing* p = Find(channel);
    return p && !p->voice->IsFinished();
  }

  void Stop(int channel) override { m_Playing.erase(channel); }

  void SetPaused(int channel, bool paused) override {
    if (Playing* p = Find(channel)) p->voice->SetPaused(paused);
  }

  int GetMaxChannels() override { return m_Device ? m_Channels : 0; }

  int GetVolume(int channel) override {
    Playing* p = Find(channel);
    return p ? FromLevel(p->level) : 0;
  }

  void SetVolume(int channel, int volume) override {
    if (Playing* p = Find(channel)) {
      p->level = ToLevel(volume);
      p->voice->SetGain(float(p->level) / 255.0f);
    }
  }

  int GetLengthMs(const char* path) override {
    std::unique_ptr<FileSource> source = path ? OpenSource(path) : nullptr;
    if (!source) return 0;
    std::int64_t ms = Platform::GetSoundLengthMs(*source);
    return int(std::clamp<std::int64_t>(ms, 0, INT_MAX));
  }

  void SetPosition(int channel, float x, float y, float z) override {
    if (Playing* p = Find(channel)) {
      float at[3];
      Convert(x, y, z, at);
      p->voice->SetPosition(at);
    }
  }

  // The listener looks at the target with the world's up (OpenAL's +y) as its top.
  void SetListener(float x, float y, float z, float tx, float ty, float tz) override {
    if (!m_Device) return;
    float at[3], target[3], forward[3];
    Convert(x, y, z, at);
    Convert(tx, ty, tz, target);
    float length = 0;
    for (int i = 0; i < 3; ++i) {
      forward[i] = target[i] - at[i];
      length += forward[i] * forward[i];
    }
    length = std::sqrt(length);
    if (!(length > 0) || !std::isfinite(length)) {
      forward[0] = forward[1] = 0;  // no direction: keep looking along OpenAL's default
      forward[2] = -1;
    } else {
      for (float& f : forward) f /= length;
    }
    const float up[3] = {0, 1, 0};
    m_Device->SetListener(at, forward, up);
  }

  bool Init(int channels, void** window) override {
    m_Channels = channels;
    std::string error;
    m_Device = m_Opener ? m_Opener(channels, error) : nullptr;
    if (!m_Device) {
      static bool s_Logged = false;
      if (!s_Logged)
        KOB_LOG(g_CatSound, "No sound output (%s): the game runs silent", error.c_str());
      s_Logged = true;
      return false;
    }
    ApplyGain();
    return true;
  }

  void Update() override {
    for (const auto& [channel, voice] : m_Pending) {
      Playing* p = Find(channel);
      if (p && p->voice.get() == voice) p->voice->SetPaused(false);
    }
    m_Pending.clear();
    std::vector<int> finished;
    for (auto& [channel, p] : m_Playing)
      if (p.voice->IsFinished()) finished.push_back(channel);
    for (int channel : finished) Stop(channel);
    if (m_Device) m_Device->Update();
  }

  bool SupportsReverb() override { return m_Device && m_Device->SupportsReverb(); }
  bool IsReverbEnabled() override { return m_Reverb; }
  void EnableReverb(bool on) override {
    if (!SupportsReverb()) return;
    m_Reverb = on;
    m_Device->SetReverb(on);
  }

  void SetMasterVolume(int volume) override {
    m_Master = ToLevel(volume);
    ApplyGain();
  }
  int GetMasterVolume() override { return FromLevel(m_Master); }
  void MuteAll() override {
    m_Muted = true;
    ApplyGain();
  }
  void UnmuteAll() override {
    m_Muted = false;
    ApplyGain();
  }

  void SetRolloffFactor(float factor) override {
    if (m_Device) m_Device->SetRolloffFactor(factor);
  }
  void SetDistanceFactor(float factor) override { m_DistanceFactor = factor; }

  void SetMinMaxDistance(int channel, float min, float max) override {
    if (Playing* p = Find(channel)) p->voice->SetMinMaxDistance(min, max);
  }
  void SetMinMaxDistanceAll(float min, float max) override {
    if (m_Device) m_Device->SetMinMaxDistanceAll(min, max);
  }

 private:
  struct Playing {
    std::unique_ptr<Platform::SoundVoice> voice;
    int level;  // 0-255
  };

  Playing* Find(int channel) {
    auto it = m_Playing.find(channel);
    return it == m_Playing.end() ? nullptr : &it->second;
  }

  // The world is left-handed with z up; OpenAL is right-handed with y up. Positions scale by the
  // distance factor.
  void Convert(float x, float y, float z, float out[3]) const {
    out[0] = -x * m_DistanceFactor;
    out[1] = z * m_DistanceFactor;
    out[2] = -y * m_DistanceFactor;
  }

  void ApplyGain() {
    if (m_Device) m_Device->SetGain(m_Muted ? 0.0f : float(m_Master) / 255.0f);
  }

  SoundDeviceOpener m_Opener;
  std::unique_ptr<Platform::SoundDevice> m_Device;  // null: silent
  std::unordered_map<int, Playing> m_Playing;       // from a successful Play until stopped
  // Started paused by Play, unpaused by the next Update (when the channel still holds them).
  std::vector<std::pair<int, Platform::SoundVoice*>> m_Pending;
  int m_Channels = 0;
  float m_DistanceFactor = 1.0f;
  bool m_Reverb = false;
  int m_Master = 255;
  bool m_Muted = false;
};

}  // namespace

std::unique_ptr<ISoundLib> CreateOpenALSound() {
  return CreateOpenALSound(
      [](int voices, std::string& error) { return Platform::OpenSoundDevice(voices, error); });
}

std::unique_ptr<ISoundLib> CreateOpenALSound(SoundDeviceOpener opener) {
  return std::make_unique<COpenALSound>(std::move(opener));
}

}  // namespace KOB
