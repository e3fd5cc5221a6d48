// The listener's view of the running game.
#include <functional>

#include "KOB/crTerminal.h"
#include "TAZ/geGameSession.h"
#include "TAZ/geListener.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"

namespace TAZ::Listener {

namespace {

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
  s32 GetTimeFactor() override {
    GameSession* s = GetCurrentSession();
    return s ? s->GetTimeFactor() : 1000;
  }
  bool IsWindowActive() override { return KOB::Terminal::IsActive(); }
  bool GetCamera(float position[3], float direction[3]) override {
    return m_Camera && m_Camera(position, direction);
  }
  u16 GetGroundHeight(const KOB::Point& p) override {
    const Terrain* terrain = GetTerrain();
    if (!terrain) return 0;
    return std::max(terrain->GetHeight(p), terrain->GetWaterHeight(p));
  }
  // The realm keeps no map of its objects yet: nothing is in range.
  void EnumerateCircle(const KOB::Point&, s32, IMapEnum*) override {}
  s32 SyncRandom(s32 n) override { return n > 0 ? TAZ::SyncRandom(n) : 0; }

  IMapObject* FindObject(s32) override { return nullptr; }
  s32 GetHandle(IMapObject* object) override {
    GameObject* g = object ? object->AsGameObject() : nullptr;
    return g ? g->GetHandle() : 0;
  }
  void GetSound(IMapObject*, KOB::Atom& name, s32& start) override {
    name = KOB::Sound::Silence();
    start = 0;
  }
  void SetSoundAt(IMapObject*, const KOB::Atom&, s32) override {}
  void StopSound(IMapObject*) override {}
  KOB::Point GetVisualPos(IMapObject* object) override {
    return object ? object->GetPos() : kOffMapPoint;
  }
  s32 GetTime(IMapObject*) override {
    GameSession* s = GetCurrentSession();
    return s ? s->GetGameTime() : 0;
  }
  KOB::Atom GetEntitySound(IMapObject*) override { return KOB::Atom::Empty(); }
  void GetAttachments(IMapObject*, std::vector<IMapObject*>& out) override { out.clear(); }

 private:
  static const Terrain* GetTerrain() {
    GameSession* s = GetCurrentSession();
    Realm* realm = s ? s->GetRealm() : nullptr;
    return realm ? realm->GetTerrain() : nullptr;
  }

  CameraSource m_Camera;
};

}  // namespace

std::unique_ptr<IWorld> CreateGameWorld(CameraSource camera) {
  return std::make_unique<GameWorld>(std::move(camera));
}

}  // namespace TAZ::Listener
