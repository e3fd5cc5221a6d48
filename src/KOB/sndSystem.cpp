/*
 * Turns XML configuration into playable sounds and steers them on the back end's channels.
 * Constructing the system parses the configuration, which lays the types out in channel ranges and
 * pulls in folders of definitions; only afterwards does Start hand over the back end and pass it
 * what was read. A play goes from sound name to definition, to type, to a channel in that type's
 * range, to a weighted sample, and then to the back end. Fades are only recorded when asked for;
 * Update carries them out, so it has to run regularly. The free functions at the end forward to
 * one global system, or return a neutral value when there is none.
 */
#include "KOB/sndSystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "KOB/crDebug.h"
#include "KOB/fs.h"
#include "KOB/fsUtil.h"

namespace KOB {

namespace {

// Names of the two file formats, and the reserved sound name (the silence element's too).
const Atom g_Silence("silence");
const Atom g_SoundConf("sound-conf");
// Same text as g_TypeAttr: this one is compared with element names, the other looks up an
// attribute of a sound.
const Atom g_TypeElement("type");
const Atom g_Sounds("sounds");
const Atom g_SoundElement("sound");
const Atom g_Sample("sample");
const Atom g_MaxChannels("max_channels");
const Atom g_Enable("enable");
const Atom g_RolloffFactor("rolloff_factor");
const Atom g_DistanceFactor("distance_factor");
const Atom g_Id("id");
const Atom g_Channels("channels");
const Atom g_Volume("volume");
const Atom g_Replace("replace");
const Atom g_Positional("positional");
const Atom g_Stereo("stereo");
const Atom g_Path("path");
const Atom g_Ref("ref");
const Atom g_TypeAttr("type");
const Atom g_Offset("offset");
const Atom g_Delay("delay");
const Atom g_Looping("looping");
const Atom g_File("file");
const Atom g_Frequency("frequency");

constexpr u32 kOpenRead = FS::OPEN_READ | FS::OPEN_SHARE_READ;

// The C library's generator, cut to the 15 bits the weights were tuned with.
int CRandom() { return std::rand() & 0x7FFF; }

// An expression, so it can stand wherever a statement can. The arguments are evaluated only while
// the debug category is enabled, so they must have no side effects the program relies on.
#define SOUND_ERROR(...)                                                      \
  (Debug::g_CatDebug.enabled && !Debug::SetSourceLocation(__FILE__, __LINE__) \
       ? Debug::ErrorEx(Debug::g_CatDebug, 1, __VA_ARGS__)                    \
       : (void)0)

// Reads one definition file into a sound, or only the name it refers to.
class DefinitionReader : public IXmlReader {
 public:
  // Keeps references only, so the sound and the atom must outlive the parse; ReadDefinition gets
  // both from its caller.
  DefinitionReader(CSound& sound, Atom& ref) : m_Sound(sound), m_Ref(ref) {}

  void OnElementStart(IXmlElement* e) override {
    Atom name;
    e->GetName(name);
    if (name == g_SoundElement) {
      // A reference makes the file an alias: the atom alone carries the result, and
      // ReadDefinitionFolder drops the sound object.
      if (const char* ref = e->GetAttribute(g_Ref)) {
        m_Ref = Atom(ref);
        return;
      }
      if (const char* type = e->GetAttribute(g_TypeAttr)) m_Sound.m_Type = Atom(type);
      m_Sound.m_Offset = e->GetAttributeInt(g_Offset);
      m_Sound.m_Delay = e->GetAttributeInt(g_Delay);
      m_Sound.m_Looping = e->GetAttributeInt(g_Looping) != 0;
    } else if (name == g_Sample) {
      const char* file = e->GetAttribute(g_File);
      int weight = e->GetAttributeInt(g_Frequency);
      // A sample without a file or with a weight of 0 or less is skipped whole. This keeps
      // m_Samples and m_Weights the same length and each weight above 0, as PickSample needs.
      if (file && weight > 0) {
        m_Sound.m_Samples.emplace_back(file);
        m_Sound.m_Weights.push_back(weight);
        m_Sound.m_TotalWeight += u64(weight);
      }
    } else if (name == g_Silence) {
      int weight = e->GetAttributeInt(g_Frequency);
      // Silence adds to the total but gets no entry in m_Weights, so PickSample meets it as the
      // part of the range past the last sample. Samples of 30 and 20 with a silence of 50 give a
      // total of 100, where picks 50 to 99 play nothing.
      if (weight > 0) m_Sound.m_TotalWeight += u64(weight);
    }
  }
  void OnElementEnd(IXmlElement*) override {}

 private:
  CSound& m_Sound;
  Atom& m_Ref;
};

// Wants at least one character before the extension, so the sound name cut from the file name is
// not empty. Setting bit 0x20 turns ASCII capitals into small letters, so "Boom.XML" passes too.
bool EndsWithXml(const char* name) {
  std::size_t n = std::strlen(name);
  if (n < 5) return false;
  const char* ext = name + n - 4;
  return ext[0] == '.' && (ext[1] | 0x20) == 'x' && (ext[2] | 0x20) == 'm' &&
         (ext[3] | 0x20) == 'l';
}

}  // namespace

// Maps r onto the weights laid end to end, leaving out the last pick. With weights 50, 30 and 20
// and sample 0 played last, the range is 50; r = 40 is not below 30, but is below 30 + 20, so
// sample 2 is chosen.
const char* CSound::PickSample(int r) {
  if (m_TotalWeight == 0) return nullptr;
  const int count = int(m_Samples.size());
  // With one or two samples nothing is left out: a single sample could not play again, and two
  // would merely alternate.
  const int excluded = (m_LastPick >= 0 && m_LastPick < count && count >= 3) ? m_LastPick : -1;
  u64 range = m_TotalWeight - (excluded >= 0 ? u64(m_Weights[std::size_t(excluded)]) : 0);
  // Guards the modulo below against a zero divisor.
  if (range == 0) return nullptr;
  u64 pick = u64(r < 0 ? 0 : r) % range;
  u64 sum = 0;
  for (int i = 0; i < count; ++i) {
    if (i == excluded) continue;
    sum += u64(m_Weights[std::size_t(i)]);
    if (pick < sum) {
      m_LastPick = i;
      return m_Samples[std::size_t(i)].c_str();
    }
  }
  // m_LastPick is left as it was, so the sample heard before a silence is still left out of the
  // next pick.
  return nullptr;  // the silence weight
}

// There is no back end yet while this runs, so ReadConfiguration and the parse callbacks must not
// use m_Lib.
CSoundSystem::CSoundSystem(const char* configPath) : m_ConfigPath(configPath ? configPath : "") {
  ReadConfiguration();
}

CSoundSystem::~CSoundSystem() = default;

void CSoundSystem::Start(std::unique_ptr<ISoundLib> backEnd, void** window) {
  m_Lib = std::move(backEnd);
  // A count still at -1 is passed as 0. The result is not needed here: a back end that opened no
  // output accepts the calls and plays nothing.
  m_Lib->Init(std::max(m_Channels, 0), window);
  m_Lib->SetRolloffFactor(m_Rolloff);
  m_Lib->SetDistanceFactor(m_DistanceFactor);
}

// Goes back to the defaults first, because Reload runs it on a system already filled. The system
// is itself the parser's handler, so OnElementStart fills the members during Parse.
void CSoundSystem::ReadConfiguration() {
  m_Sounds.clear();
  m_Types.clear();
  m_Enabled = true;
  m_Channels = -1;
  m_NextChannel = 0;
  m_DefaultRolloff = m_Rolloff = m_DistanceFactor = 1.0f;

  RCPtr<IBlock> block;
  // Stands outside the try, so a file that cannot be opened throws to the caller, while a parse
  // error is only logged and what was read before it stays.
  FS::OpenFile(block, m_ConfigPath.c_str(), kOpenRead);
  // Declared before the try so that the handler can still ask it for the error position.
  RCPtr<IXmlParser> parser;
  CreateXmlParser(parser);
  try {
    parser->Parse(block, this);
  } catch (const XML::ExXmlException&) {
    SOUND_ERROR("Error parsing %s: (%d : %d) : %s\n", m_ConfigPath.c_str(), parser->GetErrorLine(),
                parser->GetErrorColumn(), parser->GetErrorString() ? parser->GetErrorString() : "");
  } catch (const Exception& e) {
    SOUND_ERROR("Unspecified error while parsing %s file: %s, line: %d", m_ConfigPath.c_str(),
                e.GetFile() ? e.GetFile() : "", e.GetLine());
  }
}

// Elements are matched by name alone, at whatever depth, and in document order: a type read before
// the channel count is set finds no channels available and gets an empty range.
void CSoundSystem::OnElementStart(IXmlElement* e) {
  Atom name;
  e->GetName(name);
  if (name == g_SoundConf) {
    m_Channels = std::max(e->GetAttributeInt(g_MaxChannels), 0);
    m_NextChannel = 0;
    m_Enabled = e->GetAttributeInt(g_Enable) != 0;
    m_DefaultRolloff = m_Rolloff = e->GetAttributeFloat(g_RolloffFactor);
    m_DistanceFactor = e->GetAttributeFloat(g_DistanceFactor);
  } else if (name == g_TypeElement) {
    const char* id = e->GetAttribute(g_Id);
    if (!id) return;
    Atom typeName(id);
    // The first type of a given id wins; a repeated one is ignored and uses up no channels.
    if (m_Types.count(typeName)) return;
    // Ranges stay inside the configured channels, so every channel a type hands out exists.
    Type t;
    t.name = typeName;
    const int available = std::max(m_Channels, 0);
    // Types take consecutive ranges. With 32 channels, a type asking for 8 gets 0 to 7; a next one
    // asking for 30 starts at 8 and is cut to 24.
    t.firstChannel = std::min(m_NextChannel, available);
    t.channelCount = std::clamp(e->GetAttributeInt(g_Channels), 0, available - t.firstChannel);
    t.defaultVolume = t.volume = std::clamp(e->GetAttributeInt(g_Volume), 0, 100);
    t.enable = e->GetAttributeInt(g_Enable) != 0;
    t.replace = e->GetAttributeInt(g_Replace) != 0;
    t.positional = e->GetAttributeInt(g_Positional) != 0;
    t.stereo = e->GetAttributeInt(g_Stereo) != 0;
    m_NextChannel = t.firstChannel + t.channelCount;
    m_Types.emplace(typeName, t);
  } else if (name == g_Sounds) {
    // Each definition is parsed with a parser of its own while this parse is still under way.
    // Sounds keep only the name of their type, looked up at each play, so folders may come before
    // the types.
    if (const char* path = e->GetAttribute(g_Path)) ReadDefinitionFolder(path);
  }
}

void CSoundSystem::OnElementEnd(IXmlElement*) {}

bool CSoundSystem::ReadDefinition(const char* path, CSound& sound, Atom& ref) {
  RCPtr<IXmlParser> parser;
  CreateXmlParser(parser);
  try {
    RCPtr<IBlock> block;
    // Opened inside the try, unlike the configuration: one bad definition is logged and reported
    // as false instead of ending the whole load.
    FS::OpenFile(block, path, kOpenRead);
    DefinitionReader reader(sound, ref);
    parser->Parse(block, &reader);
    return true;
  } catch (const XML::ExXmlException&) {
    SOUND_ERROR("Error parsing sound entity xml file: %s (%d : %d) - %s", path,
                parser->GetErrorLine(), parser->GetErrorColumn(),
                parser->GetErrorString() ? parser->GetErrorString() : "");
  } catch (const Exception& e) {
    SOUND_ERROR("Error processing sound entity xml file: %s - file: %s line: %d", path,
                e.GetFile() ? e.GetFile() : "", e.GetLine());
  }
  return false;
}

// A sound is named after its file without folder or extension, so files of the same name in
// different folders share one entry and the one read last wins.
void CSoundSystem::ReadDefinitionFolder(const char* folder) {
  std::multimap<Atom, Atom, AtomIdentityLess> refs;  // name -> the name it stands for
  try {
    RCPtr<FS::IEnum> e;
    FS::CreateRecursiveEnum(e, folder);
    for (; e->IsValid(); e->Next()) {
      if (e->GetAttributes() & FS::ATTR_FOLDER) continue;
      const char* entry = e->GetName();
      if (!EndsWithXml(entry)) continue;
      std::string soundName(entry, std::strlen(entry) - 4);
      RCPtr<CSound> sound = new CSound;
      Atom ref;
      // A file that cannot be read is left out whole; the others still load.
      if (!ReadDefinition(e->GetPath(), *sound, ref)) continue;
      if (ref.GetText()[0]) {
        refs.emplace(Atom(soundName.c_str()), ref);
      } else {
        m_Sounds[Atom(soundName.c_str())] = sound;
      }
    }
  } catch (const Exception& e) {
    SOUND_ERROR("Error reading the sound folder %s - file: %s line: %d", folder,
                e.GetFile() ? e.GetFile() : "", e.GetLine());
  }
  // References are resolved after the scan because a target may be enumerated later than the file
  // that names it. Both names then share one CSound, including its last pick. A reference to an
  // unknown name is dropped.
  for (const auto& [name, target] : refs) {
    auto it = m_Sounds.find(target);
    if (it != m_Sounds.end()) m_Sounds[name] = it->second;
  }
}

void CSoundSystem::Reload() {
  // Must come before ReadConfiguration, which replaces m_Channels: the channels to stop are those
  // of the old count.
  for (int c = 0; c < m_Channels; ++c) m_Lib->Stop(c);
  ReadConfiguration();
  m_Lib->SetRolloffFactor(m_Rolloff);
  m_Lib->SetDistanceFactor(m_DistanceFactor);
}

void CSoundSystem::StopAll() {
  for (int c = 0; c < m_Channels; ++c) m_Lib->Stop(c);
  // A fade left here would go on setting the volume of whatever plays on its channel next.
  m_Fades.clear();
  SetRolloff(m_DefaultRolloff);
}

void CSoundSystem::Update(int now) {
  // Kept as the start time for fades asked for before the next Update.
  m_Now = now;
  for (auto it = m_Fades.begin(); it != m_Fades.end();) {
    const Fade& f = it->second;
    int elapsed = std::clamp(now - f.startTime, 0, f.duration);
    // Linear and worked out afresh from the start each time, so rounding does not build up. From
    // 80 to 20 over 1000 ms, 250 ms in: 80 + (-60 * 250 / 1000) = 65. The 64-bit product cannot
    // overflow, and the fade methods store only durations above 0.
    int volume = f.startVolume + int(s64(f.targetVolume - f.startVolume) * elapsed / f.duration);
    m_Lib->SetVolume(it->first, volume);
    // The clamp above has already set the exact target volume, even when a long frame jumps past
    // the end. At exactly the end time the fade stays for one more Update.
    if (s64(f.startTime) + f.duration < now) {
      if (f.stopAtEnd) m_Lib->Stop(it->first);
      it = m_Fades.erase(it);
    } else {
      ++it;
    }
  }
  // Comes last so that sounds first heard from this call already have their faded volume.
  m_Lib->Update();
}

int CSoundSystem::PlayEx(const Atom& name, int offsetMs, int& channel) {
  channel = -1;
  // Succeeds with channel still -1, so callers must check the channel as well as the result before
  // using it.
  if (name == g_Silence) return SOUND_OK;
  auto it = m_Sounds.find(name);
  if (it == m_Sounds.end()) return SOUND_FAILED;
  CSound* sound = it->second.Get();
  return Play(FindType(sound->m_Type), sound, nullptr, sound->m_Looping, offsetMs, channel);
}

int CSoundSystem::PlayFile(const char* file, const Atom& type, int offsetMs, int& channel) {
  channel = -1;
  return Play(FindType(type), nullptr, file, false, offsetMs, channel);
}

// Looks for an idle channel in the type's range before choosing a sample, so a refused play does
// not change the sound's last pick.
int CSoundSystem::Play(const Type* type, CSound* sound, const char* file, bool looping,
                       int offsetMs, int& channel) {
  if (!m_Enabled) return SOUND_DISABLED;
  if (!type) return SOUND_FAILED;
  if (!type->enable) return SOUND_DISABLED;

  int chosen = -1;
  for (int c = type->firstChannel; c < type->firstChannel + type->channelCount; ++c) {
    if (!m_Lib->IsPlaying(c)) {
      chosen = c;
      break;
    }
  }
  if (chosen < 0) {
    // The count matters even with replace set: the first channel of an empty range may belong to
    // the next type or not exist.
    if (!type->replace || type->channelCount == 0) return SOUND_BUSY;
    chosen = type->firstChannel;
  }

  if (sound) file = sound->PickSample(CRandom());
  // Returns before the back end is touched, so a channel due to be taken over keeps its sound.
  if (!file) return SOUND_OK;  // the silence was chosen

  u32 flags = 0;
  if (type->positional) flags |= SOUND_POSITIONAL;
  if (type->stereo) flags |= SOUND_STEREO;
  if (looping) flags |= SOUND_LOOPING;
  int result = m_Lib->Play(chosen, file, offsetMs, flags);
  // Has to follow Play, which starts the sound paused until the next Update; the type's volume
  // therefore holds from the first sample.
  m_Lib->SetVolume(chosen, type->volume);
  if (result == SOUND_OK) channel = chosen;
  return result;
}

// A negative duration acts at once, as 0 does: a fade needs a positive length.
void CSoundSystem::FadeVolume(int channel, int target, int durationMs) {
  int present = m_Lib->GetVolume(channel);
  if (durationMs <= 0) {
    m_Lib->SetVolume(channel, target);
    return;
  }
  // Takes the place of a fade already running on the channel, including a pending stop at its end.
  m_Fades[channel] = Fade{present, target, m_Now, durationMs, false};
}

void CSoundSystem::FadeIn(int channel, int durationMs) {
  int present = m_Lib->GetVolume(channel);
  // Nothing to do: the channel already has the volume the fade would end at.
  if (durationMs <= 0) return;
  // The volume drops to 0 at the next Update, not here. As a new sound is first heard from that
  // same Update, calling this right after a play gives no loud start.
  m_Fades[channel] = Fade{0, present, m_Now, durationMs, false};
}

void CSoundSystem::FadeOutAndStop(int channel, int durationMs) {
  int present = m_Lib->GetVolume(channel);
  if (durationMs <= 0) {
    m_Lib->Stop(channel);
    return;
  }
  m_Fades[channel] = Fade{present, 0, m_Now, durationMs, true};
}

// The pointer leads into m_Types and is good only until the configuration is read again, which
// clears the map.
const CSoundSystem::Type* CSoundSystem::FindType(const Atom& name) const {
  auto it = m_Types.find(name);
  return it == m_Types.end() ? nullptr : &it->second;
}

CSoundSystem::Type* CSoundSystem::FindType(const Atom& name) {
  auto it = m_Types.find(name);
  return it == m_Types.end() ? nullptr : &it->second;
}

const CSound* CSoundSystem::FindSound(const Atom& name) const {
  auto it = m_Sounds.find(name);
  return it == m_Sounds.end() ? nullptr : it->second.Get();
}

void CSoundSystem::StopType(const Atom& name) {
  if (const Type* t = FindType(name))
    for (int c = t->firstChannel; c < t->firstChannel + t->channelCount; ++c) m_Lib->Stop(c);
}

void CSoundSystem::SetTypeEnabled(const Atom& name, bool enable) {
  Type* t = FindType(name);
  if (!t) return;
  // Stops channels only on the change from enabled to disabled. Enabling starts nothing; it just
  // lets Play accept the type again.
  if (t->enable != enable && t->enable) StopType(name);
  t->enable = enable;
}

void CSoundSystem::SetRolloff(float factor) {
  // m_DefaultRolloff is left alone so that StopAll can return to the configured value.
  m_Rolloff = factor;
  m_Lib->SetRolloffFactor(factor);
}

// The free functions.

namespace Sound {

namespace {
// Holds the one global system, null when there is none. Init stores only a started system, so
// Lib() has a back end whenever Get() is not null.
std::unique_ptr<CSoundSystem>& System() {
  static std::unique_ptr<CSoundSystem> system;
  return system;
}
CSoundSystem* Get() { return System().get(); }
}  // namespace

void Init(std::unique_ptr<ISoundLib> backEnd, const char* configPath, void** window) {
  // The old system and its back end go first, before the new one is set up. This also means that a
  // null back end leaves no system.
  System().reset();
  if (!backEnd) return;
  auto system = std::make_unique<CSoundSystem>(configPath);
  system->Start(std::move(backEnd), window);
  // Stored only once construction and Start are through, so an exception from either leaves the
  // global empty.
  System() = std::move(system);
}

void Shutdown() { System().reset(); }
bool IsInitialized() { return Get() != nullptr; }

void Update(int now) {
  if (CSoundSystem* s = Get()) s->Update(now);
}

void Reload() {
  if (CSoundSystem* s = Get()) s->Reload();
}

void StopAll() {
  if (CSoundSystem* s = Get()) s->StopAll();
}

const Atom& Silence() { return g_Silence; }

bool Play(const Atom& name) {
  int channel;
  // True also when the silence was chosen and nothing is heard.
  return PlayEx(name, 0, channel) == SOUND_OK;
}

int PlayEx(const Atom& name, int offsetMs, int& channel) {
  // Set here as well, so the caller's variable is defined even without a system.
  channel = -1;
  CSoundSystem* s = Get();
  return s ? s->PlayEx(name, offsetMs, channel) : SOUND_PAST_END;
}

int PlayFile(const char* file, const Atom& type, int offsetMs, int& channel) {
  channel = -1;
  CSoundSystem* s = Get();
  return s ? s->PlayFile(file, type, offsetMs, channel) : SOUND_PAST_END;
}

bool IsPlaying(int channel) { return Get() && Get()->Lib().IsPlaying(channel); }
void Stop(int channel) {
  if (CSoundSystem* s = Get()) s->Lib().Stop(channel);
}
void SetPaused(int channel, bool paused) {
  if (CSoundSystem* s = Get()) s->Lib().SetPaused(channel, paused);
}
int GetVolume(int channel) { return Get() ? Get()->Lib().GetVolume(channel) : 0; }
void SetVolume(int channel, int volume) {
  if (CSoundSystem* s = Get()) s->Lib().SetVolume(channel, volume);
}
// 0, not -1, while no configuration set a count: callers size tables by it.
int GetMaxChannels() { return Get() ? std::max(Get()->GetChannelCount(), 0) : 0; }
void SetPosition(int channel, float x, float y, float z) {
  if (CSoundSystem* s = Get()) s->Lib().SetPosition(channel, x, y, z);
}
void SetListener(float x, float y, float z, float targetX, float targetY, float targetZ) {
  if (CSoundSystem* s = Get()) s->Lib().SetListener(x, y, z, targetX, targetY, targetZ);
}
void SetMasterVolume(int volume) {
  if (CSoundSystem* s = Get()) s->Lib().SetMasterVolume(volume);
}
int GetMasterVolume() { return Get() ? Get()->Lib().GetMasterVolume() : 0; }
void MuteAll() {
  if (CSoundSystem* s = Get()) s->Lib().MuteAll();
}
void UnmuteAll() {
  if (CSoundSystem* s = Get()) s->Lib().UnmuteAll();
}
float GetDefaultRolloffFactor() { return Get() ? Get()->GetDefaultRolloff() : 0.0f; }
float GetRolloffFactor() { return Get() ? Get()->GetRolloff() : 0.0f; }
void SetRolloffFactor(float factor) {
  if (CSoundSystem* s = Get()) s->SetRolloff(factor);
}
bool SupportsReverb() { return Get() && Get()->Lib().SupportsReverb(); }
bool IsReverbEnabled() { return Get() && Get()->Lib().IsReverbEnabled(); }
void EnableReverb(bool on) {
  if (CSoundSystem* s = Get()) s->Lib().EnableReverb(on);
}

bool HasSound(const Atom& name) {
  // The silence counts as defined without any file, but only while there is a system.
  return Get() && (name == g_Silence || Get()->FindSound(name) != nullptr);
}
int GetSoundOffset(const Atom& name) {
  const CSound* sound = Get() ? Get()->FindSound(name) : nullptr;
  // A definition file named like the silence is ignored here, as in PlayEx. The offset is not
  // applied by a play; a caller that wants it passes it as offsetMs.
  return sound && name != g_Silence ? sound->m_Offset : 0;
}
int GetSoundDelay(const Atom& name) {
  const CSound* sound = Get() ? Get()->FindSound(name) : nullptr;
  return sound && name != g_Silence ? sound->m_Delay : 0;
}
bool IsSoundLooping(const Atom& name) {
  const CSound* sound = Get() ? Get()->FindSound(name) : nullptr;
  return sound && name != g_Silence && sound->m_Looping;
}
void GetSoundType(Atom& out, const Atom& name) {
  if (!Get()) {
    out = Atom::Empty();
    return;
  }
  const CSound* sound = name == g_Silence ? nullptr : Get()->FindSound(name);
  out = sound ? sound->m_Type : Atom::Null();
}

void GetTypeNames(std::vector<Atom>& out) {
  out.clear();
  if (CSoundSystem* s = Get())
    for (const auto& [name, type] : s->Types()) out.push_back(name);
}
int GetTypeDefaultVolume(const Atom& type) {
  const CSoundSystem::Type* t = Get() ? Get()->FindType(type) : nullptr;
  return t ? t->defaultVolume : 0;
}
int GetTypeVolume(const Atom& type) {
  const CSoundSystem::Type* t = Get() ? Get()->FindType(type) : nullptr;
  return t ? t->volume : 0;
}
void SetTypeVolume(const Atom& type, int volume) {
  // Changes only the value Play reads for later sounds; defaultVolume keeps the configured one.
  if (CSoundSystem::Type* t = Get() ? Get()->FindType(type) : nullptr) t->volume = volume;
}
void StopType(const Atom& type) {
  if (CSoundSystem* s = Get()) s->StopType(type);
}
void SetTypeEnabled(const Atom& type, bool enable) {
  if (CSoundSystem* s = Get()) s->SetTypeEnabled(type, enable);
}
int GetTypeFirstChannel(const Atom& type) {
  const CSoundSystem::Type* t = Get() ? Get()->FindType(type) : nullptr;
  // -1 because 0 is a real channel. The count is 0 for an unknown type, so a loop over the range
  // does nothing.
  return t ? t->firstChannel : -1;
}
int GetTypeChannelCount(const Atom& type) {
  const CSoundSystem::Type* t = Get() ? Get()->FindType(type) : nullptr;
  return t ? t->channelCount : 0;
}

void FadeVolume(int channel, int target, int durationMs) {
  if (CSoundSystem* s = Get()) s->FadeVolume(channel, target, durationMs);
}
void FadeIn(int channel, int durationMs) {
  if (CSoundSystem* s = Get()) s->FadeIn(channel, durationMs);
}
void FadeOutAndStop(int channel, int durationMs) {
  if (CSoundSystem* s = Get()) s->FadeOutAndStop(channel, durationMs);
}

}  // namespace Sound
}  // namespace KOB
