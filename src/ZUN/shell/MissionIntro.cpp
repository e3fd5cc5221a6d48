/*
 * Runs a mission intro as a chain of callbacks over one shared state. ShowMissionIntro pauses the
 * game and gives the host OnIntroClosed; closing the briefing starts two independent countdowns,
 * one for the picture and one for the voice. The picture's countdown ends in EndIntro, which gives
 * back what the intro took, while the voice's ends by stopping the sound. Each countdown clears
 * its handle in the state when it is deleted, so a non-null handle means it can still be disposed
 * of.
 */
#include "ZUN/shell/MissionIntro.h"

#include <utility>

#include "DOKA/uiBitmap.h"
#include "DOKA/uiConsole.h"
#include "DOKA/uiResLoader.h"
#include "DOKA/uiXJTerminal.h"
#include "KOB/crAtom.h"
#include "KOB/crIni.h"
#include "KOB/sndSystem.h"
#include "TAZ/geTimeManager.h"
#include "ZUN/rules/GameSc.h"
#include "ZUN/rules/ZUNGameSession.h"
#include "ZUN/shell/GameConfig.h"
#include "ZUN/shell/GameState.h"
#include "ZUN/shell/InGameUI.h"
#include "ZUN/shell/Keybindings.h"

namespace ZUN {

// ---- CDelay ----

CDelay::CDelay(u32 value, int step, int slice, StepCallback onStep, EndCallback onEnd,
               CDelay** handle)
    : TAZ::CThread<DelayThread>(nullptr, nullptr, nullptr,
                                TAZ::GetThreadManager(TAZ::kRealTime)),
      m_Value(value),
      m_Step(step),
      m_Slice(slice),
      m_OnStep(onStep),
      m_OnEnd(onEnd),
      m_Handle(handle) {}

CDelay::~CDelay() {
  // The handle may already hold a newer countdown, which must not be cleared.
  if (m_Handle && *m_Handle == this) *m_Handle = nullptr;
}

CDelay* CDelay::Start(u32 value, int step, int slice, StepCallback onStep, EndCallback onEnd,
                      s32 delay, CDelay** handle) {
  // Tested before construction, because the constructor passes this manager to its base class.
  if (!TAZ::GetThreadManager(TAZ::kRealTime)) return nullptr;
  CDelay* delayThread = new CDelay(value, step, slice, onStep, onEnd, handle);
  if (handle) *handle = delayThread;
  delayThread->Sleep(delay);
  return delayThread;
}

void CDelay::Dispose() {
  // Run is still on the stack below the callback and reads members after it, so deleting here
  // would leave it working on freed memory. The mark makes Run delete the thread instead.
  if (m_InCallback) {
    m_Disposed = true;
    Suspend();
    return;
  }
  delete this;
}

void CDelay::Run() {
  // Strictly less, so the subtraction cannot reach 0 or wrap. From 255 with step 3 the callback
  // sees 252, 249 and so on down to 3; the next tick ends the countdown, and 0 is never reported.
  if (u32(m_Step) < m_Value) {
    m_Value -= u32(m_Step);
    if (m_OnStep) {
      m_InCallback = true;
      m_OnStep(m_Value);
      m_InCallback = false;
      if (m_Disposed) {
        delete this;
        return;
      }
    }
    Sleep(m_Slice);
    return;
  }
  // Copied first, since the member is gone after the delete. Deleting before the call also clears
  // the handle, so the end callback can start a new countdown in it.
  const EndCallback onEnd = m_OnEnd;
  delete this;
  if (onEnd) onEnd();
}

// ---- the intro ----

namespace {

struct IntroState {
  IntroHost* host = nullptr;
  MissionIntro::Clock clock = nullptr;
  bool introPaused = false;
  bool introOn = false;
  s32 voiceChannel = -1;
  u32 voiceFadeStart = 0;
  CDelay* pictureFade = nullptr;
  CDelay* voiceFade = nullptr;
};

// Made on first use and kept until the program ends; the host pointer in it is not owned.
IntroState& State() {
  static IntroState state;
  return state;
}

u32 Now() {
  IntroState& s = State();
  if (s.clock) return s.clock();
  DOKA::XJTerminal* terminal = GetTerminal();
  return terminal ? terminal->GetTime() : 0;
}

// A key of [Game] of the configuration; a missing key or 0 gives the default.
int GameSetting(const char* key, int fallback) {
  const int value = Config ? Config->GetInt("Game", key) : 0;
  return value ? value : fallback;
}

// Gives StopMissionVoice the parameterless form an end callback needs.
void StopVoiceNow() { MissionIntro::StopMissionVoice(true); }

void SetKeybindings(bool on) {
  if (CKeybindings::Get()) CKeybindings::Enable(on);
}

}  // namespace

void MissionIntro::SetHost(IntroHost* host) { State().host = host; }
IntroHost* MissionIntro::GetHost() { return State().host; }
void MissionIntro::SetClock(Clock clock) { State().clock = clock; }

void MissionIntro::ShowMissionIntro(s32 missionId, s32 kind) {
  IntroState& s = State();
  // The fade of an intro that ended just before (a mission chosen while its picture still fades)
  // would end this intro too: its end hides the picture layer with this briefing, resumes the
  // game and hands the keys back while the briefing still waits.
  if (s.pictureFade) s.pictureFade->Dispose();
  s.introPaused = false;
  s.introOn = true;
  // A game that was already paused is left as it is, and introPaused stays false.
  if (ZUNGameSession* session = GameState::GetSession(); session && !session->IsPaused()) {
    session->SetPaused(true);
    s.introPaused = true;
  }
  SetKeybindings(false);
  IntroMission mission;
  // The picture step comes first because it plays the movie to its end; the briefing opens after
  // that.
  if (s.host && s.host->FindMission(missionId, mission)) {
    ShowMissionPicture(mission);
    s.host->ShowBriefing(mission, kind, &MissionIntro::OnIntroClosed);
  }
}

void MissionIntro::ShowMissionPicture(const IntroMission& mission) {
  IntroHost* host = State().host;
  if (host) host->LockCamera(true);
  // The briefing is a screen of its own: the console goes with its log.
  DOKA::ShowConsole(false);
  DOKA::ShowConsoleLog(false);
  if (!mission.movie.empty()) {
    KOB::Sound::MuteAll();
    if (host) host->PlayMovie(mission.movie.c_str());
    KOB::Sound::UnmuteAll();
  }
  DOKA::CRL* loader = DOKA::GetResourceLoader();
  if (host && loader && !mission.picture.empty()) {
    void* object = nullptr;
    // A zero result with an object counts as loaded. The host copies the bitmap, so the loader's
    // reference can be released straight away. The alpha of 255 is also where the fade starts.
    if (!loader->Load(DOKA::RES_IMAGE_OPTIONS, mission.picture.c_str(), &object, -1) && object) {
      host->SetPicture(*static_cast<DOKA::CBitmap*>(object), 255);
      loader->Release(DOKA::RES_IMAGE_OPTIONS, &object);
    }
  }
  if (host) host->ShowPictureLayer(true);
}

void MissionIntro::OnIntroClosed() {
  if (IntroHost* host = State().host) host->ClearBriefing();
  // Both calls return at once, so picture and voice fade side by side.
  StartPictureFade();
  StopMissionVoice(false);
}

void MissionIntro::StartPictureFade() {
  const int slice = GameSetting("FadeSlice", kDefaultFadeSlice);
  const int step = GameSetting("FadeStep", kDefaultFadeStep);
  // With the defaults there are 84 alpha steps 100 ms apart, so EndIntro comes about 8.5 seconds
  // after the briefing closes.
  CDelay::Start(255, step, slice, &MissionIntro::SetPictureAlpha, &MissionIntro::EndIntro,
                kPictureFadeDelay, &State().pictureFade);
}

void MissionIntro::SetPictureAlpha(u32 value) {
  IntroHost* host = State().host;
  // The layer is checked on each tick because the countdown does not keep it alive.
  if (host && host->HasPictureLayer()) host->SetPictureAlpha(int(value));
}

namespace {

// What an intro took that its end gives back, ended or cut short: the camera, the console log as
// developer mode wants it, and the screen under the picture layer.
void GiveBackCameraAndScreen(IntroHost* host) {
  if (host) host->LockCamera(false);
  DOKA::ShowConsoleLog(IsDeveloperMode());
  if (host) {
    host->ReleasePicture();
    host->ShowPictureLayer(false);
  }
}

}  // namespace

void MissionIntro::EndIntro() {
  IntroHost* host = State().host;
  // Runs after the picture countdown has been deleted, so its handle is already null here.
  State().introOn = false;
  if (ZUNGameSession* session = GameState::GetSession()) session->SetPaused(false);
  GiveBackCameraAndScreen(host);
  InGameUI::Show(true);
  InGameUI::UpdateSpeedButton();
  SetKeybindings(true);
}

void MissionIntro::PlayMissionVoice(const char* soundName) {
  IntroState& s = State();
  StopMissionVoice(true);
  // A fade still counting down belongs to the voice just stopped: left running, its next tick
  // would find the fade start reset and silence the new voice.
  if (s.voiceFade) s.voiceFade->Dispose();
  int channel = -1;
  KOB::Sound::PlayEx(KOB::Atom(soundName ? soundName : ""), 0, channel);
  s.voiceChannel = channel;
}

void MissionIntro::StopMissionVoice(bool immediately) {
  IntroState& s = State();
  // Without a voice no fade is started, so an intro that has none goes through here without
  // effect.
  if (s.voiceChannel < 0) return;
  if (immediately) {
    KOB::Sound::Stop(s.voiceChannel);
    s.voiceChannel = -1;
    s.voiceFadeStart = 0;
    return;
  }
  // The fade start is the moment of this call, not of the first tick, so that tick already finds
  // about 1000 ms elapsed.
  CDelay::Start(kVoiceFadeLength, 1, 1, &MissionIntro::FadeVoiceStep, &StopVoiceNow,
                kVoiceFadeDelay, &s.voiceFade);
  s.voiceFadeStart = Now();
}

void MissionIntro::FadeVoiceStep(u32) {
  IntroState& s = State();
  if (s.voiceChannel < 0) return;
  // The volume follows the clock and not the countdown's value, so late ticks do not stretch the
  // fade. The limit keeps the unsigned subtraction below from wrapping.
  u32 elapsed = Now() - s.voiceFadeStart;
  if (elapsed > kVoiceFadeLength) elapsed = kVoiceFadeLength;
  const int typeVolume = KOB::Sound::GetTypeVolume(KOB::Atom(kVoiceType));
  // With a type volume of 90, 1500 ms give 1500 * 100 / 3000 = 50 percent and a volume of 45.
  // Integer division reaches 0 a little before the full length, and the voice is stopped then;
  // later ticks return at the channel test.
  const int volume = typeVolume * int((kVoiceFadeLength - elapsed) * 100 / kVoiceFadeLength) / 100;
  if (volume != 0)
    KOB::Sound::SetVolume(s.voiceChannel, volume);
  else
    StopMissionVoice(true);
}

bool MissionIntro::IsIntroPaused() { return State().introPaused; }
bool MissionIntro::IsIntroOn() { return State().introOn; }
s32 MissionIntro::GetVoiceChannel() { return State().voiceChannel; }
u32 MissionIntro::GetVoiceFadeStart() { return State().voiceFadeStart; }
CDelay* MissionIntro::GetPictureFade() { return State().pictureFade; }
CDelay* MissionIntro::GetVoiceFade() { return State().voiceFade; }

void MissionIntro::Reset() {
  IntroState& s = State();
  if (s.pictureFade) s.pictureFade->Dispose();
  if (s.voiceFade) s.voiceFade->Dispose();
  s.voiceChannel = -1;
  s.voiceFadeStart = 0;
  s.introPaused = false;
  s.introOn = false;
}

void MissionIntro::EndWithGame() {
  IntroState& s = State();
  // Read before Reset, which clears the flag.
  const bool on = std::exchange(s.introOn, false);
  // Comes before the screen is given back, so that no picture fade is left to call EndIntro
  // afterwards. It is done even when no intro is on.
  Reset();
  if (!on) return;
  if (s.host) s.host->ClearBriefing();
  GiveBackCameraAndScreen(s.host);
  SetKeybindings(true);
}

}  // namespace ZUN
