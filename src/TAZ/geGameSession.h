// The game session: the running game with its clock, its realm, its saved random generator and
// its name. Once per pass of the main loop it turns real time into game time and steps the four
// time managers one millisecond at a time; it starts, ends, saves and loads games.
#pragma once
#include <string>

#include "KOB/crDebug.h"
#include "KOB/crTypes.h"

namespace KOB {
class IPersistStream;
}

namespace TAZ {

using KOB::s32;
using KOB::u32;

extern KOB::Debug::Category g_CatSession;

class IRandomGenerator;
class Realm;
class GameObject;

struct GameClock {
  s32 lastRealTime = 0;
  s32 gameTime = 0;
  s32 speed = 0;  // thousandths: 1000 is normal speed; 100..100000 once a game started
  bool paused = false;
  bool localPaused = false;
  bool animPaused = false;
  s32 overrideTimeStep = 0;  // when not 0, the ms every update advances by
  // Thousandths of a game millisecond not yet run (0..999): carried from pass to pass so that slow
  // speeds and short passes still advance game time. Not saved.
  s32 fraction = 0;
};

class GameSession {
 public:
  static constexpr s32 kMinSpeed = 100;
  static constexpr s32 kMaxSpeed = 100000;
  // Real time that one update advances by at most, whatever passed since the last one.
  static constexpr s32 kMaxElapsed = 1000;

  // Becomes the current session when there is none.
  GameSession();
  // Deletes the generator and the clock; the realm is End's to delete.
  virtual ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  virtual bool Init() { return true; }
  virtual bool Close() { return End(); }
  // Fresh game-, local- and animation-time managers and a fresh script environment, the clock
  // at game time 0 and speed 1000 (the local and animation pause flags stay), the realm of the
  // folder, then the scripts "Data/Scripts/autorun.vqs" and the realm's own autorun. The
  // generator goes on as it was. False, with no realm and no script run, when CreateRealm gives
  // none.
  virtual bool Start(const char* name, s32 realTime);
  // Puts the overridden constants back; when there is a realm, deletes it, then the script
  // environment and the stored script code, and clears the name.
  virtual bool End();
  // Advances by the real time since the last update (wrap-safe, at most 1000 ms, or the override
  // time step): game time by elapsed * speed / 1000 ms with the fraction carried, and the local,
  // animation and real-time managers by elapsed ms, each stopped by its pause flag (real time
  // never). Each game millisecond from the current one (run again, so threads scheduled for it
  // since run) to the new one is handed to the game-time manager in turn. Game time is a 32-bit
  // count that wraps, and the managers follow it across the wrap.
  virtual void Update(s32 realTime);
  virtual void SetRealTime(s32 ms) { m_Clock->lastRealTime = ms; }
  virtual s32 GetGameTime() { return m_Clock->gameTime; }
  virtual s32 GetRealTime() { return m_Clock->lastRealTime; }
  virtual s32 GetTimeFactor() { return m_Clock->speed; }
  virtual void SpeedUp() { SetSpeed(s32(KOB::s64(m_Clock->speed) * 1200 / 1000)); }
  virtual void SpeedDown() { SetSpeed(s32(KOB::s64(m_Clock->speed) * 800 / 1000)); }
  virtual void ToggleHighSpeed() { SetSpeed(m_Clock->speed <= 1000 ? 10000 : 1000); }
  virtual void SetPaused(bool paused) { m_Clock->paused = paused; }
  virtual bool IsPaused() { return m_Clock->paused; }
  virtual void SetLocalPaused(bool paused) { m_Clock->localPaused = paused; }
  virtual bool IsLocalPaused() { return m_Clock->localPaused; }
  virtual void SetAnimPaused(bool paused) { m_Clock->animPaused = paused; }
  virtual bool IsAnimPaused() { return m_Clock->animPaused; }
  virtual s32 GetOverrideTimeStep() { return m_Clock->overrideTimeStep; }
  virtual void SetOverrideTimeStep(s32 ms) { m_Clock->overrideTimeStep = ms; }
  // The realm of a world folder, built but not initialised (Start runs its constructor
  // scripts); a derived session makes its own realm class. Null when the folder's world cannot
  // be built.
  virtual Realm* CreateRealm(const char* folder);
  // Whether the object is one the session keeps by pointer and deletes itself: the realm here,
  // a derived session adds its own. Nothing else may destroy these (TAZ::DestroyObject).
  virtual bool HoldsObject(const GameObject* object) const;
  // The saved session, in this order: name (s32 length, bytes), game time (s32), speed (s32),
  // paused (byte), the generator, the constant overrides, the handle manager, the bucket records
  // of the animation, game- and local-time managers, the first phase of the compiled script code,
  // PersistObjects, the second phase of the compiled script code, and the managers' finishing
  // step (local, game time, animation). Loading throws KOB::Exception on a record that cannot be
  // read (a speed outside 0..100000, a realm reference to another class among them).
  virtual void Persist(KOB::IPersistStream* stream);
  // The current times of the game-, local- and animation-time managers (s32 each), the script
  // environment (an empty one's record when there is none), then the realm as a plain object
  // reference.
  virtual void PersistObjects(KOB::IPersistStream* stream);

  // v clamped to 100..100000.
  void SetSpeed(s32 v);
  // Writes the whole session to a temporary file beside path, flushes it and renames it over
  // path, so a failed save leaves the previous file as it was. False (logged) on any failure.
  bool Save(const char* path);
  // Reads the file whole first: a file that cannot be read changes nothing. Otherwise the running
  // game ends and the saved one replaces it, on fresh managers and a fresh script environment; a
  // record that cannot be read, or bytes left after it, end the half-loaded game again (no realm,
  // no environment, fresh managers, empty handle tables) and give false with the reason logged.
  bool Load(const char* path);
  // The same for a save in memory; what names it in the log.
  bool LoadBytes(const KOB::u8* data, u32 size, const char* what);

  GameClock& GetClock() { return *m_Clock; }
  Realm* GetRealm() const { return m_Realm; }
  IRandomGenerator* GetRandom() const { return m_Random; }
  const std::string& GetName() const { return m_Name; }

 protected:
  // Deletes the realm, if any, and clears the name.
  void DropRealm();

 private:
  void StepManager(u32 kind, s32 elapsed);

  GameClock* m_Clock;
  Realm* m_Realm = nullptr;
  IRandomGenerator* m_Random;
  std::string m_Name;
};

// The session that scripts and natives reach; null when none exists.
GameSession* GetCurrentSession();
void SetCurrentSession(GameSession* session);

// The natives of the clock, the pause flags, the realm and the loop guard: a registrar of the
// script system.
void RegisterSessionNatives();

}  // namespace TAZ
