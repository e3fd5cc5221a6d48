// The listener's view of the running game: the session's clock, the realm's terrain and map, and
// the game objects on it.
#include <functional>

#include "KOB/crTerminal.h"
#include "TAZ/geEntity.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geListener.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"

namespace TAZ::Listener {

namespace {

// Looks the current session up again on every call that needs it and stores only the camera
// source, so a session that starts, ends or is replaced between two calls is picked up at once.
// Without session, realm, map or terrain the methods give neutral values. Apart from GetHandle,
// the methods that use a map object need a non-null one.
class GameWorld : public IWorld {
 public:
  explicit GameWorld(CameraSource camera) : m_Camera(std::move(camera)) {}

  bool HasSession() override { return GetCurrentSession() != nullptr; }
  s32 GetRealTime() override {
    GameSession* s = GetCurrentSession();
    return s ? s->GetRealTime() : 0;
  }
  bool IsPaused() override {
    GameSession* s = GetCurrentSession();
    return s && s->IsPaused();
  }
  // The factor is in thousandths, so the fallback of 1000 means normal speed.
  s32 GetTimeFactor() override {
    GameSession* s = GetCurrentSession();
    return s ? s->GetTimeFactor() : 1000;
  }
  bool IsWindowActive() override { return KOB::Terminal::IsActive(); }
  bool GetCamera(float position[3], float direction[3]) override {
    // An empty std::function would throw when called, so it is tested first and counts as having
    // no camera.
    return m_Camera && m_Camera(position, direction);
  }
  u16 GetGroundHeight(const KOB::Point& p) override {
    const Terrain* terrain = GetTerrain();
    if (!terrain) return 0;
    return std::max(terrain->GetHeight(p), terrain->GetWaterHeight(p));
  }
  void EnumerateCircle(const KOB::Point& centre, s32 radius, IMapEnum* e) override {
    if (IMap* map = GetMap()) map->EnumerateCircle(centre.x, centre.y, centre.z, radius, e);
  }
  // For n of 0 or less the answer is 0 and no number is drawn from the generator.
  s32 SyncRandom(s32 n) override { return n > 0 ? TAZ::SyncRandom(n) : 0; }

  IMapObject* FindObject(s32 handle) override { return GameObject::FromHandle(handle); }
  s32 GetHandle(IMapObject* object) override {
    GameObject* g = object ? object->AsGameObject() : nullptr;
    return g ? g->GetHandle() : 0;
  }
  // A map object without a game object reports silence from offset 0, so both outputs are set on
  // every path.
  void GetSound(IMapObject* object, KOB::Atom& name, s32& start) override {
    GameObject* g = object->AsGameObject();
    name = g ? g->GetSound() : KOB::Sound::Silence();
    start = g ? g->GetSoundStart() : 0;
  }
  void SetSoundAt(IMapObject* object, const KOB::Atom& name, s32 start) override {
    if (GameObject* g = object->AsGameObject()) g->SetSoundAt(name, start);
  }
  void StopSound(IMapObject* object) override {
    if (GameObject* g = object->AsGameObject()) g->StopSound();
  }
  // Map objects that are not game objects have no visual position; their map position stands in.
  KOB::Point GetVisualPos(IMapObject* object) override {
    GameObject* g = object->AsGameObject();
    return g ? g->GetVisualPos() : object->GetPos();
  }
  // One game clock serves all objects, so the argument does not matter.
  s32 GetTime(IMapObject*) override { return GameObject::GetTime(); }
  KOB::Atom GetEntitySound(IMapObject* object) override {
    GameObject* g = object->AsGameObject();
    const Entity* entity = g ? g->GetEntity() : nullptr;
    return entity ? entity->GetSound() : KOB::Atom::Empty();
  }
  // Gives the direct attachments only and replaces what the vector held; a caller that wants the
  // whole tree has to recurse. Empty attachment places are left out.
  void GetAttachments(IMapObject* object, std::vector<IMapObject*>& out) override {
    out.clear();
    GameObject* g = object->AsGameObject();
    const s32 count = g ? g->GetAttachCount() : 0;
    for (s32 i = 0; i < count; ++i)
      if (GameObject* child = g->GetAttach(i)) out.push_back(child);
  }
  // A particle effect at the point, scaled to the radius, made and destroyed again at once.
  void ShowListener(const KOB::Point& at, s32 scalePercent) override {
    GameSession* s = GetCurrentSession();
    Realm* realm = s ? s->GetRealm() : nullptr;
    if (!realm) return;
    // Creation returns a handle, which may not resolve to an object; then nothing is shown.
    GameObject* marker = GameObject::FromHandle(CreateParSystemObject(realm, "particles/prestige"));
    if (!marker) return;
    marker->MoveTo(at, GetTime(marker), 0);
    marker->SetScale(scalePercent);
    DestroyObject(marker);
  }

 private:
  static IMap* GetMap() {
    GameSession* s = GetCurrentSession();
    Realm* realm = s ? s->GetRealm() : nullptr;
    return realm ? realm->GetMap() : nullptr;
  }
  static const Terrain* GetTerrain() {
    GameSession* s = GetCurrentSession();
    Realm* realm = s ? s->GetRealm() : nullptr;
    return realm ? realm->GetTerrain() : nullptr;
  }

  CameraSource m_Camera;
};

}  // namespace

// The caller owns the world and must keep it alive for as long as the listener that refers to it.
std::unique_ptr<IWorld> CreateGameWorld(CameraSource camera) {
  return std::make_unique<GameWorld>(std::move(camera));
}

}  // namespace TAZ::Listener
