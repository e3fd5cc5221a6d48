// The session of a running game: the engine's session on the game's realm, with the three session
// objects that carry the state and script threads of the campaign mission, the active bonuses and
// the challenge being played.
#pragma once
#include <string>

#include "TAZ/geGameSession.h"

namespace TAZ {
class GameObject;
}

namespace ZUN {

class ZUNGameSession : public TAZ::GameSession {
 public:
  // The three session objects start null.
  ZUNGameSession();
  // Leaves the session objects to the game state, which destroys them when a game ends.
  ~ZUNGameSession() override = default;

  bool Init() override { return true; }
  bool Close() override { return End(); }
  // The end of a game: the session objects go (mission, bonus, challenge), then the engine's
  // end. Loading a game ends the running one first and ends a load that fails: the objects of
  // either must not outlive the handle tables the load resets.
  bool End() override;
  // Resuming also hides the pause label; pausing only sets the flag.
  void SetPaused(bool paused) override;
  bool IsPaused() override { return GetClock().paused; }
  // A game realm of the folder, built from its grid files; a folder that cannot be built is
  // logged, its reason kept, and gives no realm (Start then fails and runs no script).
  TAZ::Realm* CreateRealm(const char* folder) override;
  // Why the last CreateRealm gave no realm: the grid file and what is wrong with it; empty after
  // one that succeeded.
  const std::string& GetRealmError() const { return m_RealmError; }
  // The realm, and the mission, bonus and challenge objects.
  bool HoldsObject(const TAZ::GameObject* object) const override;
  // The engine's part (time managers, realm), then the mission, bonus and challenge objects as
  // plain object references; each read one replaces the pointer (null for a null entry). One
  // that is no game object, belongs to something else (a realm, an object on one, a parent) or
  // is held by another slot already fails the load with KOB::Persist::Exception.
  void PersistObjects(KOB::IPersistStream* stream) override;

  // A "Mission" object; when a campaign mission is current, its "initscript" thread starts with
  // the object as argument.
  void CreateMissionObject();
  // A "Bonus" object, to which every active bonus is then applied.
  void CreateBonusObject();
  // A "Challenge" object; when a challenge is being played, "data/Scripts/Challenge/init.vqs"
  // runs with its five property ids and the goal, restriction and bonus threads start.
  void CreateChallengeObject();
  void DestroyMissionObject();
  // Removes the bonuses first.
  void DestroyBonusObject();
  void DestroyChallengeObject();
  // The end of a game: mission, bonus and challenge objects in that order.
  void DestroySessionObjects();

  TAZ::GameObject* GetMissionObject() const { return m_Mission; }
  TAZ::GameObject* GetBonusObject() const { return m_Bonus; }
  TAZ::GameObject* GetChallengeObject() const { return m_Challenge; }

 private:
  TAZ::GameObject* m_Mission = nullptr;
  TAZ::GameObject* m_Bonus = nullptr;
  TAZ::GameObject* m_Challenge = nullptr;
  std::string m_RealmError;
};

// The post-load step of the game's classes: gives "Building" the static int "max_prestige_radius",
// the largest "prestige_radius" of all classes (0 when none has one), then prepares the classes.
void PrepareGameClasses();

}  // namespace ZUN
