/*
 * Builds the game's sound listener from the configuration's "Listener" section and keeps it
 * running. InitGameSound makes a world object that reads the camera when asked, builds the
 * listener on it and attaches the configured sounds. UpdateGameSound then drives the listener
 * until DoneGameSound takes both down.
 */
#include "ZUN/shell/GameSound.h"

#include <memory>
#include <string>

#include "KOB/crIni.h"
#include "KOB/sndSystem.h"
#include "TAZ/geAutotest.h"
#include "TAZ/geListener.h"
#include "XJ/xjSceneMath.h"

namespace ZUN {

namespace {

constexpr const char* kSection = "Listener";

// Declared before the listener built on it, so destruction at program exit also takes the listener
// first.
std::unique_ptr<TAZ::Listener::IWorld> g_World;
std::unique_ptr<TAZ::Listener::SoundListener> g_Listener;

float ReadFloat(KOB::IIni* config, const char* key, float fallback) {
  // Starts as the fallback, so a null config yields exactly that value.
  float value = fallback;
  if (config) config->TryGetFloat(kSection, key, value);
  return value;
}

int ReadInt(KOB::IIni* config, const char* key) {
  return config && config->HasKey(kSection, key) ? config->GetInt(kSection, key) : 0;
}

std::string ReadString(KOB::IIni* config, const char* key) {
  const char* value = config ? config->GetString(kSection, key) : nullptr;
  return value ? value : "";
}

// One attached type from the keys PREFIX + "SoundID", "Height", "MaxDist", "Pause"; none
// without a sound.
bool AddAttachedType(KOB::IIni* config, const std::string& prefix) {
  const std::string sound = ReadString(config, (prefix + "SoundID").c_str());
  if (sound.empty()) return false;
  // Needs g_Listener to exist already, so InitGameSound calls this only after making it.
  g_Listener->AddAttachedSoundType(KOB::Atom(sound.c_str()),
                                   ReadFloat(config, (prefix + "Height").c_str(), 0),
                                   ReadFloat(config, (prefix + "MaxDist").c_str(), 0),
                                   ReadInt(config, (prefix + "Pause").c_str()));
  return true;
}

}  // namespace

void InitGameSound(KOB::IIni* config, const XJ::Camera* camera) {
  if (TAZ::IsAutoTest()) TAZ::StartAutoTests();

  // The lambda keeps the bare camera pointer, so the camera must stay alive as long as this world
  // is asked for its position. A null camera answers false and leaves both arrays unset.
  g_World = TAZ::Listener::CreateGameWorld([camera](float position[3], float direction[3]) {
    if (!camera) return false;
    const XJ::Frame& f = camera->frame;
    position[0] = f.position.x;
    position[1] = f.position.y;
    position[2] = f.position.z;
    direction[0] = f.rotation[2].x;
    direction[1] = f.rotation[2].y;
    direction[2] = f.rotation[2].z;
    return true;
  });
  g_Listener = std::make_unique<TAZ::Listener::SoundListener>(*g_World);
  g_Listener->SetCameraDistance(ReadFloat(config, "CameraDistance", 0));
  g_Listener->SetHeightRadius(ReadFloat(config, "Height1", 0), ReadFloat(config, "Radius1", 0),
                              ReadFloat(config, "Height2", 0), ReadFloat(config, "Radius2", 0));
  AddAttachedType(config, "Music");
  // Battle music plays only once something starts it.
  if (AddAttachedType(config, "BattleMusic"))
    g_Listener->StopAttachedSound(
        KOB::Atom(ReadString(config, "BattleMusicSoundID").c_str()), false);
  AddAttachedType(config, "Wind");
  // "Stats": the sound types whose counts are reported, separated by ',' or blanks.
  const std::string stats = ReadString(config, "Stats");
  // Splits by hand: "A, B" gives "A", then an empty word between the comma and the blank, which is
  // skipped, then "B", where no separator is left and the loop ends.
  std::size_t at = 0;
  while (at < stats.size()) {
    const std::size_t end = stats.find_first_of(", \t", at);
    const std::string word = stats.substr(at, end == std::string::npos ? end : end - at);
    if (!word.empty()) g_Listener->GetStats().reportedTypes.emplace_back(word.c_str());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Reverb is only ever switched on here; a missing key, a value of 0 or no support leaves it as
  // it was.
  if (config && config->HasKey("Misc", "UseEax") && KOB::Sound::SupportsReverb() &&
      config->GetInt("Misc", "UseEax") != 0)
    KOB::Sound::EnableReverb(true);
}

void UpdateGameSound() {
  // The check makes a call before InitGameSound or after DoneGameSound do nothing.
  if (g_Listener) g_Listener->Update();
}

TAZ::Listener::SoundListener* GetGameListener() { return g_Listener.get(); }

void DoneGameSound() {
  // The listener goes first because it was built on the world object.
  g_Listener.reset();
  g_World.reset();
}

}  // namespace ZUN
