/*
 * Plays sound files through OpenAL as streams: libsndfile decodes from a SoundSource, and a Voice
 * keeps a short queue of buffers filled on its output source. Device owns the OpenAL context, the
 * reverb and the limit on output sources, and it knows the prepared voices so that Update can
 * refill them. A voice is opened, prepared and then started with SetPaused(false); Update must run
 * regularly from then on. Voices call back into their Device, even while being destroyed, so it
 * must outlive them.
 */
#include "platform/plSound.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>
#include <sndfile.h>

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

namespace Platform {

namespace {

// Each voice keeps this many buffers of this many frames queued: about 0.74 s at 44.1 kHz, so a
// frame may take that long before a stream runs dry.
constexpr int kBuffers = 4;
constexpr sf_count_t kBufferFrames = 8192;

// Rates outside this range are taken for a corrupt header.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;

sf_count_t VioLength(void* user) { return static_cast<SoundSource*>(user)->GetLength(); }
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  return static_cast<SoundSource*>(user)->Seek(offset, whence);
}
sf_count_t VioRead(void* buffer, sf_count_t count, void* user) {
  return static_cast<SoundSource*>(user)->Read(buffer, count);
}
sf_count_t VioTell(void* user) { return static_cast<SoundSource*>(user)->Tell(); }

SF_VIRTUAL_IO g_Vio = {VioLength, VioSeek, VioRead, nullptr, VioTell};

// One open sound file.
class Decoder {
 public:
  // False when the source is no sound file libsndfile reads.
  bool Open(SoundSource& source) {
    // The file handle calls into the source until sf_close, so the source must outlive this
    // object. A file that opens but fails the checks below is still closed by the destructor. The
    // rate check also keeps LengthMs from dividing by 0.
    m_File = sf_open_virtual(&g_Vio, SFM_READ, &m_Info, &source);
    if (!m_File) return false;
    return m_Info.channels > 0 && m_Info.samplerate >= kMinRate && m_Info.samplerate <= kMaxRate &&
           m_Info.frames >= 0;
  }
  ~Decoder() {
    if (m_File) sf_close(m_File);
  }

  std::int64_t LengthMs() const { return m_Info.frames * 1000 / m_Info.samplerate; }
  int Channels() const { return m_Info.channels; }
  int Rate() const { return m_Info.samplerate; }
  bool Seekable() const { return m_Info.seekable != 0; }
  void SeekFrame(sf_count_t frame) {
    sf_seek(m_File, std::clamp<sf_count_t>(frame, 0, m_Info.frames), SEEK_SET);
  }
  sf_count_t ReadFrames(short* out, sf_count_t frames) {
    return sf_readf_short(m_File, out, frames);
  }

 private:
  SNDFILE* m_File = nullptr;
  SF_INFO m_Info{};
};

class Device;

// Gain, position, distances and pausing do nothing before Prepare, because there is no output
// source to take them; they have to be set after it.
class Voice : public SoundVoice {
 public:
  Voice(Device& device, std::unique_ptr<SoundSource> source, const VoiceMode& mode)
      : m_Device(device), m_Source(std::move(source)), m_Mode(mode) {}
  ~Voice() override;

  bool Open() {
    if (!m_Decoder.Open(*m_Source)) return false;
    // Positional sounds are mixed to mono, since OpenAL places only mono buffers in space. Stereo
    // output needs at least two channels in the file and keeps the first two.
    m_OutChannels = (m_Mode.stereo && !m_Mode.positional && m_Decoder.Channels() >= 2) ? 2 : 1;
    m_Read.resize(std::size_t(kBufferFrames) * std::size_t(m_Decoder.Channels()));
    m_Out.resize(std::size_t(kBufferFrames) * std::size_t(m_OutChannels));
    return true;
  }

  std::int64_t GetLengthMs() override { return m_Decoder.LengthMs(); }
  void SetTimeMs(std::int64_t ms) override {
    // Moves the decoder, not what is already queued, so after Prepare the old buffers are heard
    // first. At 44100 Hz, 1500 ms is frame 66150.
    m_Decoder.SeekFrame(sf_count_t(ms) * m_Decoder.Rate() / 1000);
  }
  bool Prepare() override;
  void SetPaused(bool paused) override;
  bool IsFinished() override;
  std::int64_t GetPlayedMs() override;
  void SetGain(float gain) override;
  void SetPosition(const float position[3]) override;
  void SetMinMaxDistance(float min, float max) override;

  // Requeues what was played; restarts a stream that ran dry while data remains.
  void Service();
  void ApplyRolloff(float factor);

 private:
  // Decodes the next piece into buffer; false when nothing is left.
  bool Fill(ALuint buffer);

  Device& m_Device;
  std::unique_ptr<SoundSource> m_Source;  // outlives the decoder that reads it
  Decoder m_Decoder;
  VoiceMode m_Mode;
  int m_OutChannels = 1;
  // Holds one buffer's worth of frames in the file's own channels; m_Out holds the same frames
  // after mixing.
  std::vector<short> m_Read;
  std::vector<short> m_Out;
  ALuint m_Al = 0;  // the output source; 0 until Prepare
  ALuint m_Buffers[kBuffers] = {};
  bool m_End = false;      // the decoder has given everything (never while looping)
  bool m_Started = false;  // played once: from then on a stop means the end
  bool m_Paused = true;
  std::deque<sf_count_t> m_QueuedFrames;  // frames of each queued buffer, oldest first
  std::int64_t m_PlayedFrames = 0;        // frames of the buffers played and taken back
};

class Device : public SoundDevice {
 public:
  Device(ALCdevice* device, ALCcontext* context, int voices, bool loopback)
      : m_AlcDevice(device), m_Context(context), m_MaxVoices(voices), m_Loopback(loopback) {
    Use();
    // With reference distance 1 and rolloff 1, a sound at distance 4 plays at a quarter of its
    // level. Nearer than the reference distance it gets no louder.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    if (alcIsExtensionPresent(m_AlcDevice, "ALC_EXT_EFX")) {
      // Clears an older error, so that the check below speaks for these two calls.
      alGetError();
      alGenAuxiliaryEffectSlots(1, &m_Slot);
      alGenEffects(1, &m_Effect);
      if (alGetError() == AL_NO_ERROR) {
        const EFXEAXREVERBPROPERTIES p = EFX_REVERB_PRESET_MOUNTAINS;
        // The type comes first, because the parameters below belong to it. The slot stays empty
        // until SetReverb puts the effect in.
        alEffecti(m_Effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        alEffectf(m_Effect, AL_EAXREVERB_DENSITY, p.flDensity);
        alEffectf(m_Effect, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
        alEffectf(m_Effect, AL_EAXREVERB_GAIN, p.flGain);
        alEffectf(m_Effect, AL_EAXREVERB_GAINHF, p.flGainHF);
        alEffectf(m_Effect, AL_EAXREVERB_GAINLF, p.flGainLF);
        alEffectf(m_Effect, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
        alEffectf(m_Effect, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
        alEffectf(m_Effect, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
        alEffectf(m_Effect, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
        alEffectf(m_Effect, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
        alEffectfv(m_Effect, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
        alEffectf(m_Effect, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
        alEffectf(m_Effect, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
        alEffectfv(m_Effect, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
        alEffectf(m_Effect, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
        alEffectf(m_Effect, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
        alEffectf(m_Effect, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
        alEffectf(m_Effect, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
        alEffectf(m_Effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
        alEffectf(m_Effect, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
        alEffectf(m_Effect, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
        alEffectf(m_Effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
        alEffecti(m_Effect, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
        // OpenAL keeps the first error until it is asked, so a single refused parameter leaves
        // reverb off. The block below then frees both objects and zeroes their names, by which
        // Prepare knows not to connect a voice.
        m_Reverb = alGetError() == AL_NO_ERROR;
      }
      if (!m_Reverb) {
        if (m_Effect) alDeleteEffects(1, &m_Effect);
        if (m_Slot) alDeleteAuxiliaryEffectSlots(1, &m_Slot);
        m_Effect = m_Slot = 0;
      }
    }
  }

  ~Device() override {
    Use();
    if (m_Slot) alDeleteAuxiliaryEffectSlots(1, &m_Slot);
    if (m_Effect) alDeleteEffects(1, &m_Effect);
    // The context is released before it is destroyed, and destroyed before its device is closed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_Context);
    alcCloseDevice(m_AlcDevice);
  }

  // OpenAL calls act on the current context; tests may hold more than one device.
  void Use() {
    if (alcGetCurrentContext() != m_Context) alcMakeContextCurrent(m_Context);
  }

  std::unique_ptr<SoundVoice> OpenVoice(std::unique_ptr<SoundSource> source,
                                        const VoiceMode& mode) override {
    auto voice = std::make_unique<Voice>(*this, std::move(source), mode);
    // An opened voice holds no output source yet; Prepare takes it, so more voices can be open
    // than can play.
    if (!voice->Open()) return nullptr;
    return voice;
  }

  int GetMaxVoices() override { return m_MaxVoices; }

  // Has to run more often than the queued buffers last, or streams run dry. Service relies on the
  // context chosen here, as it does not call Use itself.
  void Update() override {
    Use();
    for (Voice* v : m_Voices) v->Service();
  }

  void SetListener(const float position[3], const float forward[3], const float up[3]) override {
    Use();
    const float orientation[6] = {forward[0], forward[1], forward[2], up[0], up[1], up[2]};
    alListenerfv(AL_POSITION, position);
    alListenerfv(AL_ORIENTATION, orientation);
  }

  void SetGain(float gain) override {
    Use();
    alListenerf(AL_GAIN, std::max(gain, 0.0f));
  }

  void SetRolloffFactor(float factor) override {
    Use();
    // Kept for voices prepared later; those in m_Voices get it at once.
    m_Rolloff = std::max(factor, 0.0f);
    for (Voice* v : m_Voices) v->ApplyRolloff(m_Rolloff);
  }

  void SetMinMaxDistanceAll(float min, float max) override {
    m_MinDistance = min;
    m_MaxDistance = max;
    // Replaces distances that single voices were given before.
    for (Voice* v : m_Voices) v->SetMinMaxDistance(min, max);
  }

  bool SupportsReverb() override { return m_Reverb; }

  void SetReverb(bool on) override {
    if (!m_Reverb) return;
    Use();
    // Prepare joins voices to the slot whether reverb is on or off, so a switch here also reaches
    // those already playing.
    alAuxiliaryEffectSloti(m_Slot, AL_EFFECTSLOT_EFFECT, on ? ALint(m_Effect) : AL_EFFECT_NULL);
  }

  void Render(float* out, int frames) override {
    if (!m_Loopback || frames <= 0) return;
    Use();
    alcRenderSamplesSOFT(m_AlcDevice, out, frames);
  }

  // Called by voices.
  bool TakeSource(ALuint& out) {
    // Two limits apply: the count given at opening and what OpenAL itself refuses. m_Taken rises
    // only on success, so each source gained must come back once through GiveSource.
    if (m_Taken >= m_MaxVoices) return false;
    Use();
    alGetError();
    alGenSources(1, &out);
    if (alGetError() != AL_NO_ERROR) return false;
    ++m_Taken;
    return true;
  }
  void GiveSource(ALuint source) {
    Use();
    alDeleteSources(1, &source);
    --m_Taken;
  }
  void Attach(Voice* v) { m_Voices.insert(v); }
  void Detach(Voice* v) { m_Voices.erase(v); }
  float Rolloff() const { return m_Rolloff; }
  float MinDistance() const { return m_MinDistance; }
  float MaxDistance() const { return m_MaxDistance; }
  ALuint Slot() const { return m_Slot; }

 private:
  ALCdevice* m_AlcDevice;
  ALCcontext* m_Context;
  int m_MaxVoices;
  bool m_Loopback;
  int m_Taken = 0;
  // Not owned: the voices that hold an output source, entered by Prepare and removed by their
  // destructor.
  std::set<Voice*> m_Voices;
  float m_Rolloff = 1.0f;
  float m_MinDistance = 1.0f;
  float m_MaxDistance = 1e9f;
  bool m_Reverb = false;
  ALuint m_Slot = 0;
  ALuint m_Effect = 0;
};

Voice::~Voice() {
  if (!m_Al) return;
  m_Device.Detach(this);
  m_Device.Use();
  alSourceStop(m_Al);
  // OpenAL refuses to delete buffers that a source still holds, so they are unhooked first.
  alSourcei(m_Al, AL_BUFFER, 0);
  m_Device.GiveSource(m_Al);
  alDeleteBuffers(kBuffers, m_Buffers);
}

bool Voice::Fill(ALuint buffer) {
  const int channels = m_Decoder.Channels();
  sf_count_t got = 0;
  bool rewound = false;
  while (got < kBufferFrames) {
    // When looping, a file shorter than a buffer repeats inside it: 3000 frames give 3000, a
    // rewind, 3000, a rewind and 2192, so there is no gap at the seam.
    sf_count_t n = m_Decoder.ReadFrames(m_Read.data() + got * channels, kBufferFrames - got);
    if (n > 0) {
      got += n;
      rewound = false;
      continue;
    }
    // A loop needs a seekable file with data in it; a rewind that yields nothing ends it.
    if (!m_Mode.looping || rewound || !m_Decoder.Seekable()) {
      m_End = true;
      break;
    }
    m_Decoder.SeekFrame(0);
    rewound = true;
  }
  // The end may be reached with frames in hand: 20000 frames fill buffers of 8192, 8192 and 3616,
  // and the last must still be played. The call after that returns false.
  if (got == 0) return false;

  const short* in = m_Read.data();
  short* out = m_Out.data();
  for (sf_count_t f = 0; f < got; ++f, in += channels) {
    if (m_OutChannels == 2) {
      *out++ = in[0];
      *out++ = in[1];
    } else {
      // An int, because two samples of 30000 would overflow a short before the division brings
      // them back to 30000.
      int sum = 0;
      for (int c = 0; c < channels; ++c) sum += in[c];
      *out++ = short(sum / channels);
    }
  }
  alBufferData(buffer, m_OutChannels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_Out.data(),
               ALsizei(got * m_OutChannels * ALsizei(sizeof(short))), m_Decoder.Rate());
  // The caller must queue the buffer after a true result, so that this list and the source's queue
  // stay in step.
  m_QueuedFrames.push_back(got);
  return true;
}

bool Voice::Prepare() {
  if (m_Al) return true;
  if (!m_Device.TakeSource(m_Al)) return false;
  alGetError();
  alGenBuffers(kBuffers, m_Buffers);
  if (alGetError() != AL_NO_ERROR) {
    // The source goes back so that another voice can have it, and m_Al returns to 0 so that the
    // destructor does not give it back again.
    m_Device.GiveSource(m_Al);
    m_Al = 0;
    return false;
  }
  m_Device.Attach(this);
  if (m_Mode.positional) {
    alSourcei(m_Al, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(m_Al, AL_ROLLOFF_FACTOR, m_Device.Rolloff());
    alSourcef(m_Al, AL_REFERENCE_DISTANCE, m_Device.MinDistance());
    alSourcef(m_Al, AL_MAX_DISTANCE, m_Device.MaxDistance());
  } else {
    // Heard where the listener is, at full level wherever it stands.
    const float zero[3] = {0, 0, 0};
    alSourcei(m_Al, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcefv(m_Al, AL_POSITION, zero);
    alSourcef(m_Al, AL_ROLLOFF_FACTOR, 0.0f);
  }
  if (m_Device.Slot()) alSource3i(m_Al, AL_AUXILIARY_SEND_FILTER, ALint(m_Device.Slot()), 0, 0);
  // A short sound leaves some buffers unqueued; the destructor deletes them with the rest. Nothing
  // is heard until SetPaused(false).
  for (ALuint b : m_Buffers) {
    if (!Fill(b)) break;
    alSourceQueueBuffers(m_Al, 1, &b);
  }
  return true;
}

void Voice::SetPaused(bool paused) {
  if (!m_Al) return;
  m_Device.Use();
  // Remembered because pausing does not change a source that stopped by running dry; Service would
  // otherwise start it again.
  m_Paused = paused;
  if (paused) {
    alSourcePause(m_Al);
  } else if (!IsFinished()) {
    m_Started = true;
    alSourcePlay(m_Al);
  }
}

bool Voice::IsFinished() {
  // A stop alone is not the end: while m_End is false the stream merely ran dry, and Service will
  // refill and restart it.
  if (!m_Al || !m_Started || !m_End) return false;
  m_Device.Use();
  ALint state = 0;
  alGetSourcei(m_Al, AL_SOURCE_STATE, &state);
  return state == AL_STOPPED;
}

void Voice::Service() {
  if (!m_Al) return;
  ALint processed = 0;
  alGetSourcei(m_Al, AL_BUFFERS_PROCESSED, &processed);
  // Played buffers come back oldest first, the same order as m_QueuedFrames. After m_End they are
  // not queued again and the queue drains.
  while (processed-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(m_Al, 1, &b);
    if (!m_QueuedFrames.empty()) {
      m_PlayedFrames += m_QueuedFrames.front();
      m_QueuedFrames.pop_front();
    }
    if (!m_End && Fill(b)) alSourceQueueBuffers(m_Al, 1, &b);
  }
  if (!m_Started || m_Paused) return;
  ALint state = 0, queued = 0;
  alGetSourcei(m_Al, AL_SOURCE_STATE, &state);
  alGetSourcei(m_Al, AL_BUFFERS_QUEUED, &queued);
  if (state == AL_STOPPED && queued > 0) alSourcePlay(m_Al);  // ran dry between two updates
}

std::int64_t Voice::GetPlayedMs() {
  if (!m_Al) return 0;
  m_Device.Use();
  ALint offset = 0;
  // The offset counts from the oldest buffer still queued, so the frames of those taken back are
  // added: 16384 + 5666 = 22050 frames are 500 ms at 44100 Hz. Repeats of a loop keep adding, and
  // a start set by SetTimeMs is not included.
  alGetSourcei(m_Al, AL_SAMPLE_OFFSET, &offset);
  return (m_PlayedFrames + std::max<ALint>(offset, 0)) * 1000 / m_Decoder.Rate();
}

void Voice::SetGain(float gain) {
  if (!m_Al) return;
  m_Device.Use();
  alSourcef(m_Al, AL_GAIN, std::max(gain, 0.0f));
}

void Voice::SetPosition(const float position[3]) {
  if (!m_Al || !m_Mode.positional) return;
  m_Device.Use();
  alSourcefv(m_Al, AL_POSITION, position);
}

void Voice::SetMinMaxDistance(float min, float max) {
  if (!m_Al || !m_Mode.positional) return;
  m_Device.Use();
  alSourcef(m_Al, AL_REFERENCE_DISTANCE, std::max(min, 0.0f));
  alSourcef(m_Al, AL_MAX_DISTANCE, std::max(max, 0.0f));
}

void Voice::ApplyRolloff(float factor) {
  // The context is already current here, as SetRolloffFactor calls Use before it goes through the
  // voices.
  if (m_Al && m_Mode.positional) alSourcef(m_Al, AL_ROLLOFF_FACTOR, factor);
}

// Takes the device over: it is closed here when the context fails, and otherwise belongs to the
// new Device along with the context.
std::unique_ptr<SoundDevice> MakeDevice(ALCdevice* device, const ALCint* attributes, int voices,
                                        bool loopback, std::string& error) {
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context) {
    error = "the sound device refused a context";
    alcCloseDevice(device);
    return nullptr;
  }
  return std::make_unique<Device>(device, context, std::max(voices, 0), loopback);
}

}  // namespace

std::int64_t GetSoundLengthMs(SoundSource& source) {
  Decoder d;
  return d.Open(source) ? d.LengthMs() : -1;
}

std::unique_ptr<SoundDevice> OpenSoundDevice(int voices, std::string& error) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    error = "no sound device";
    return nullptr;
  }
  // Pairs of name and value, closed by 0. The one auxiliary send is what connects a source to the
  // reverb slot.
  const ALCint attributes[] = {
      ALC_MONO_SOURCES, voices, ALC_STEREO_SOURCES, voices, ALC_MAX_AUXILIARY_SENDS, 1, 0};
  return MakeDevice(device, attributes, voices, false, error);
}

// Sound advances by the frames that Render asks for and not by the clock, so nothing plays between
// those calls.
std::unique_ptr<SoundDevice> OpenLoopbackSoundDevice(int voices, int rate, std::string& error) {
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!device) {
    error = "no loopback sound device";
    return nullptr;
  }
  if (!alcIsRenderFormatSupportedSOFT(device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    error = "the loopback device cannot render stereo floats at this rate";
    alcCloseDevice(device);
    return nullptr;
  }
  // No head-related filtering: tests compare the plain levels of the two channels.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               rate,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               ALC_MONO_SOURCES,
                               voices,
                               ALC_STEREO_SOURCES,
                               voices,
                               ALC_MAX_AUXILIARY_SENDS,
                               1,
                               0};
  return MakeDevice(device, attributes, voices, true, error);
}

}  // namespace Platform
