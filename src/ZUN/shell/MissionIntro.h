// The mission intro: the game paused behind the mission's movie, its intro picture and briefing
// text, the mission voice, and the fades of picture and voice that follow the closing of the
// briefing. The fades are countdown threads on the real-time manager, so they run while the game
// clock is paused. Main thread only.
#pragma once
#include <string>

#include "KOB/crTypes.h"
#include "TAZ/geThread.h"

namespace DOKA {
class CBitmap;
}

namespace ZUN {

struct Mission;

using KOB::s32;
using KOB::u32;

// Tells the countdown thread's instance of the thread template apart.
struct DelayThread {};

// A countdown on the real-time manager: each tick takes step off value and reports the new value,
// then sleeps slice ms; the tick that finds value no greater than step deletes the thread and
// calls the end callback. The thread owns itself.
class CDelay final : public TAZ::CThread<DelayThread> {
 public:
  using StepCallback = void (*)(u32 value);
  using EndCallback = void (*)();

  // A countdown that first ticks delay ms from now; null (nothing made) without a real-time
  // manager. The step is compared with the value as unsigned, so a negative step ends on the
  // first tick. handle, when given, holds the thread until it is gone.
  static CDelay* Start(u32 value, int step, int slice, StepCallback onStep, EndCallback onEnd,
                       s32 delay, CDelay** handle = nullptr);
  // Ends the countdown without its end callback; from inside its step callback the thread goes
  // once the callback returns.
  void Dispose();

  void Run() override;

  u32 GetValue() const { return m_Value; }
  int GetStep() const { return m_Step; }
  int GetSlice() const { return m_Slice; }

 private:
  CDelay(u32 value, int step, int slice, StepCallback onStep, EndCallback onEnd, CDelay** handle);
  ~CDelay() override;

  u32 m_Value;
  int m_Step;
  int m_Slice;
  StepCallback m_OnStep;
  EndCallback m_OnEnd;
  CDelay** m_Handle;
  bool m_InCallback = false;
  bool m_Disposed = false;
};

// What an intro shows of one mission.
struct IntroMission {
  std::string movie;     // file name; empty: no movie
  std::string picture;   // file name of the intro picture; empty: none
  std::string voice;     // sound name of the voice
  std::string briefing;  // the briefing text
  const Mission* record = nullptr;  // the campaign's record, for the briefing screen
};

// The parts of the game an intro drives that live elsewhere: the mission list, the movie player,
// the briefing screen with its picture layer, and the strategy camera. The game installs one;
// without it those steps are left out.
class IntroHost {
 public:
  virtual ~IntroHost() = default;
  // The mission of the id; false when there is none.
  virtual bool FindMission(s32 id, IntroMission& out) = 0;
  // Plays a movie to its end or until the player skips it.
  virtual void PlayMovie(const char* file) = 0;
  // The briefing screen shows the mission's text; it calls onClosed when the player closes it.
  virtual void ShowBriefing(const IntroMission& mission, s32 kind, void (*onClosed)()) = 0;
  // Clears the screen interface's text window.
  virtual void ClearBriefing() = 0;
  virtual void LockCamera(bool lock) = 0;
  // The picture layer, which covers the in-game and screen interfaces while it is shown.
  virtual bool HasPictureLayer() = 0;
  // Takes a copy of the picture.
  virtual void SetPicture(const DOKA::CBitmap& picture, int alpha) = 0;
  virtual void SetPictureAlpha(int alpha) = 0;
  virtual void ReleasePicture() = 0;
  virtual void ShowPictureLayer(bool show) = 0;
};

class MissionIntro {
 public:
  static constexpr int kDefaultFadeStep = 3;
  static constexpr int kDefaultFadeSlice = 100;  // ms
  static constexpr s32 kPictureFadeDelay = 100;  // ms after the briefing closes
  static constexpr u32 kVoiceFadeLength = 3000;  // ms of the voice fade's countdown
  static constexpr s32 kVoiceFadeDelay = 1000;   // ms before its first tick
  static constexpr const char* kVoiceType = "Voiceover";

  // Null: no host (the default).
  static void SetHost(IntroHost* host);
  static IntroHost* GetHost();
  // The clock of the voice fade in ms; null: the interface terminal's clock (0 without one).
  using Clock = u32 (*)();
  static void SetClock(Clock clock);

  // Ends the picture fade of an earlier intro, pauses the game (remembering whether it did),
  // switches the key bindings off and, when the mission exists, shows its picture and its
  // briefing with the kind (0 when a mission starts, 2 when a campaign autosave is resumed).
  static void ShowMissionIntro(s32 missionId, s32 kind);
  // Locks the camera, hides the console log, plays the movie with all sounds muted, and puts the
  // intro picture on the picture layer, which it shows.
  static void ShowMissionPicture(const IntroMission& mission);
  // The briefing screen's closing callback: the picture fade, then the voice fade.
  static void OnIntroClosed();
  // Fades the picture out by [Game] "FadeStep" every "FadeSlice" ms (3 and 100 when missing or
  // 0) from 100 ms on.
  static void StartPictureFade();
  // The picture fade's end: the game resumes with its interface and key bindings.
  static void EndIntro();
  static void SetPictureAlpha(u32 value);
  // Stops the current voice at once (ending a voice fade that runs) and plays the sound.
  static void PlayMissionVoice(const char* soundName);
  // At once, or by a fade that keeps the volume for a second and then falls to silence over the
  // next two.
  static void StopMissionVoice(bool immediately);
  static void FadeVoiceStep(u32 value);

  // Whether ShowMissionIntro paused the game.
  static bool IsIntroPaused();
  // The voice's channel; -1 when none plays.
  static s32 GetVoiceChannel();
  static u32 GetVoiceFadeStart();
  // The countdowns running now; null when none.
  static CDelay* GetPictureFade();
  static CDelay* GetVoiceFade();
  // Whether an intro holds the game: from ShowMissionIntro until EndIntro.
  static bool IsIntroOn();
  // Ends both countdowns without their end callbacks and forgets the voice and the intro (the
  // game's shutdown).
  static void Reset();
  // The game ends under an intro (its world left while the briefing waits or the picture still
  // fades): Reset, and what the intro took comes back for the next game: the briefing closes,
  // the camera is unlocked, the picture goes with its layer, the console log shows as EndIntro
  // leaves it and the key bindings are on. The game clock and the in-game interface are the next
  // game's to set.
  static void EndWithGame();
};

}  // namespace ZUN
