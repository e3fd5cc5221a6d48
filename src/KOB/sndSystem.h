// The sound system: named sounds from definition files, played on the logical channels of typed
// sound groups, with volume fades, over a sound back end. One global system, used through the
// free functions of KOB::Sound, which do nothing while there is none.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "KOB/crAtom.h"
#include "KOB/crRefCount.h"
#include "KOB/dtXMLParser.h"
#include "KOB/sndLib.h"

namespace KOB {

// Orders atoms by identity: a fixed order without meaning.
struct AtomIdentityLess {
  bool operator()(const Atom& a, const Atom& b) const {
    return std::less<const char*>()(a.GetText(), b.GetText());
  }
};

// One sound definition: the samples one of which a play chooses, by weight.
class CSound : public CRefCounted {
 public:
  // The file of the sample chosen with the random number r (0-32767); null when the total
  // weight is 0 or r falls on the silence weight. With three or more samples the last choice is
  // left out, so no sample plays twice in a row.
  const char* PickSample(int r);

  Atom m_Type = Atom::Empty();  // the sound type it plays on
  int m_Offset = 0;             // ms, for callers
  int m_Delay = 0;              // ms, for callers
  bool m_Looping = false;
  int m_LastPick = -1;
  u64 m_TotalWeight = 0;  // samples and silences; 64 bits so no sum of int weights wraps
  std::vector<std::string> m_Samples;
  std::vector<int> m_Weights;  // one per sample, each above 0
};

class CSoundSystem : public IXmlReader {
 public:
  struct Type {
    Atom name;
    int firstChannel = 0;
    int channelCount = 0;  // kept inside the configured channel count
    int defaultVolume = 0;
    int volume = 0;
    bool enable = false;
    bool replace = false;  // all channels busy: take over the first one
    bool positional = false;
    bool stereo = false;
  };

  struct Fade {
    int startVolume;
    int targetVolume;
    int startTime;
    int duration;  // never 0
    bool stopAtEnd;
  };

  // Reads the configuration; a file that cannot be opened throws (the file system's exception).
  explicit CSoundSystem(const char* configPath);
  virtual ~CSoundSystem();

  // Takes the back end and initialises it with the configured channel count.
  void Start(std::unique_ptr<ISoundLib> backEnd, void** window);
  void Update(int now);
  void Reload();
  // Stops every channel, drops the fades and puts the rolloff back to its configured value.
  void StopAll();

  // Play results are the SOUND_ codes of sndLib.h.
  int PlayEx(const Atom& name, int offsetMs, int& channel);
  int PlayFile(const char* file, const Atom& type, int offsetMs, int& channel);

  void FadeVolume(int channel, int target, int durationMs);
  void FadeIn(int channel, int durationMs);
  void FadeOutAndStop(int channel, int durationMs);

  const Type* FindType(const Atom& name) const;
  Type* FindType(const Atom& name);
  const CSound* FindSound(const Atom& name) const;
  void StopType(const Atom& name);
  void SetTypeEnabled(const Atom& name, bool enable);

  ISoundLib& Lib() { return *m_Lib; }
  int GetChannelCount() const { return m_Channels; }
  float GetDefaultRolloff() const { return m_DefaultRolloff; }
  float GetRolloff() const { return m_Rolloff; }
  void SetRolloff(float factor);
  const std::map<Atom, Type, AtomIdentityLess>& Types() const { return m_Types; }

  void OnElementStart(IXmlElement* element) override;
  void OnElementEnd(IXmlElement* element) override;

 private:
  void ReadConfiguration();
  void ReadDefinitionFolder(const char* folder);
  // False when the file could not be read; the reason is logged.
  bool ReadDefinition(const char* path, CSound& sound, Atom& ref);
  int Play(const Type* type, CSound* sound, const char* file, bool looping, int offsetMs,
           int& channel);

  std::unique_ptr<ISoundLib> m_Lib;
  std::string m_ConfigPath;
  int m_Now = 0;
  int m_Channels = -1;  // "max_channels"; -1 until a configuration sets it
  int m_NextChannel = 0;
  bool m_Enabled = true;
  float m_DefaultRolloff = 1.0f;
  float m_Rolloff = 1.0f;
  float m_DistanceFactor = 1.0f;
  std::map<Atom, RCPtr<CSound>, AtomIdentityLess> m_Sounds;  // names may share a definition
  std::map<Atom, Type, AtomIdentityLess> m_Types;
  std::unordered_map<int, Fade> m_Fades;  // at most one per channel
};

namespace Sound {

// Replaces any system by a new one over the back end, reading the configuration at configPath.
// window: the main window's handle, may be null. A configuration that cannot be opened throws
// and leaves no system.
void Init(std::unique_ptr<ISoundLib> backEnd, const char* configPath, void** window);
void Shutdown();
bool IsInitialized();
// Advances the fades and the back end; once per frame with the time in ms.
void Update(int now);
// Stops every channel and reads the configuration and all definitions again.
void Reload();
// Stops every channel and resets the fades and the rolloff factor, keeping the configuration.
void StopAll();

// The reserved name that is always defined and plays nothing.
const Atom& Silence();

bool Play(const Atom& name);
int PlayEx(const Atom& name, int offsetMs, int& channel);
int PlayFile(const char* file, const Atom& type, int offsetMs, int& channel);
bool IsPlaying(int channel);
void Stop(int channel);
void SetPaused(int channel, bool paused);
int GetVolume(int channel);
void SetVolume(int channel, int volume);
int GetMaxChannels();
void SetPosition(int channel, float x, float y, float z);
void SetListener(float x, float y, float z, float targetX, float targetY, float targetZ);
void SetMasterVolume(int volume);
int GetMasterVolume();
void MuteAll();
void UnmuteAll();
float GetDefaultRolloffFactor();
float GetRolloffFactor();
void SetRolloffFactor(float factor);
bool SupportsReverb();
bool IsReverbEnabled();
void EnableReverb(bool on);

bool HasSound(const Atom& name);
int GetSoundOffset(const Atom& name);
int GetSoundDelay(const Atom& name);
bool IsSoundLooping(const Atom& name);
// The definition's type (empty when it names none); the null atom for an unknown name and for
// the silence; the empty atom without a system.
void GetSoundType(Atom& out, const Atom& name);

// In the types' order, which is by atom identity and so has no meaning.
void GetTypeNames(std::vector<Atom>& out);
int GetTypeDefaultVolume(const Atom& type);
int GetTypeVolume(const Atom& type);
// For sounds started from now on; not clamped.
void SetTypeVolume(const Atom& type, int volume);
void StopType(const Atom& type);
void SetTypeEnabled(const Atom& type, bool enable);
int GetTypeFirstChannel(const Atom& type);  // -1 when unknown
int GetTypeChannelCount(const Atom& type);

// Fades from the channel's present volume; a duration of 0 acts at once.
void FadeVolume(int channel, int target, int durationMs);
void FadeIn(int channel, int durationMs);
void FadeOutAndStop(int channel, int durationMs);

}  // namespace Sound
}  // namespace KOB
