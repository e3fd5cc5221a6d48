// Game objects as walkers of the movement natives: the default movement world.
#include <vector>

#include "KOB/crAtom.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/pfMove.h"
#include "TAZ/pfPathfinder.h"

namespace TAZ {

namespace {

// Passes the walker interface of the movement natives on to a GameObject. It holds a plain pointer
// and owns nothing, so Bind must come before any other call and the object must outlive the use.
class ObjectWalker final : public IWalker {
 public:
  void Bind(GameObject* object) { m_Object = object; }

  KOB::Point GetPos() override { return m_Object->GetPos(); }
  s32 GetRadius() override { return m_Object->GetRadius(); }
  // Both clocks of the interface read the same object time, so the two can't drift apart here.
  s32 GetTime() override { return GameObject::GetTime(); }
  s32 GetGameTime() override { return GameObject::GetTime(); }
  s32 GetScale() override { return m_Object->GetScale(); }
  s32 GetAnimSpeedModifier() override { return m_Object->GetAnimSpeedModifier(); }
  // Asks for the walk state, not the current one, so the step length is known before the object
  // starts walking. Without an entity it is 0, which callers must not divide by.
  s32 GetWalkStepLength() override {
    const Entity* entity = m_Object->GetEntity();
    return entity ? entity->GetStepLength(m_Object->GetWalkState()) : 0;
  }
  s32 GetWalkAnimDuration() override { return m_Object->GetAnimDuration(m_Object->GetWalkState()); }
  s32 GetCurrentAnimDuration() override { return m_Object->GetCurrentAnimDuration(); }
  s32 GetMemberInt(const char* name) override {
    return m_Object->GetClassInstance().GetMemberInt(KOB::Atom(name));
  }
  void SetMemberInt(const char* name, s32 value) override {
    m_Object->GetClassInstance().SetMemberInt(KOB::Atom(name), value);
  }
  bool InIdleState() override { return m_Object->GetState() == m_Object->GetIdleState(); }
  bool InWalkState() override { return m_Object->GetState() == m_Object->GetWalkState(); }
  // Goes through SetState, so this also restarts the state's time and restamps surfaces that
  // differ, even though the natives see only a switch.
  void SetIdleState() override { m_Object->SetState(m_Object->GetIdleState()); }
  void SetWalkState() override { m_Object->SetState(m_Object->GetWalkState()); }
  void AddMapFlags(u32 bits) override { m_Object->SetMapFlags(bits); }
  void RemoveMapFlags(u32 bits) override { m_Object->ClearMapFlags(bits); }
  void SetPos(const KOB::Point& p) override { m_Object->SetPos(p); }
  void MoveTo(const KOB::Point& p, s32 start, s32 duration) override {
    m_Object->MoveTo(p, start, duration);
  }
  void SetOrientation(s32 degrees, s32 start, s32 duration) override {
    m_Object->SetOrientation(degrees, start, duration);
  }
  IPath* GetPath() override { return m_Object->GetPath(); }
  // Hands the path over to the object, which deletes its former one; see GameObject::SetPath.
  void SetPath(IPath* path) override { m_Object->SetPath(path); }
  IMap* GetMap() override { return m_Object->GetMap(); }
  IMapObject* GetMapObject() override { return m_Object; }
  Realm* GetRealm() override { return m_Object->GetRealm(); }

 private:
  GameObject* m_Object = nullptr;
};

class ObjectWorld final : public IMovementWorld {
 public:
  // One walker, bound afresh on every lookup: a native uses it only within its own call.
  IWalker* ResolveWalker(s32 handle) override {
    // A handle that resolves to no object gives null. A second successful lookup rebinds the same
    // walker, so a pointer kept from the first then acts on the second object; two walkers can't
    // be held side by side.
    GameObject* object = GameObject::FromHandle(handle);
    if (!object) return nullptr;
    m_Walker.Bind(object);
    return &m_Walker;
  }
  // False means the object is gone. An object without spots of this type, or of the fallback,
  // returns true with an empty list.
  bool GetSpotPositions(s32 target, s32 spotType, std::vector<KOB::Point>& out) override {
    GameObject* object = GameObject::FromHandle(target);
    if (!object) return false;
    s32 begin = -1, end = -1;
    object->GetSpotRange(object->GetState(), spotType, begin, end);
    out.clear();
    // A range of 3 to 6 yields spots 3, 4 and 5. The (-1, -1) of an absent type fails the first
    // test; passing -1 on would give the object's own position.
    for (s32 n = begin; n >= 0 && n < end; ++n) out.push_back(object->GetSpotPos(n));
    return true;
  }

 private:
  ObjectWalker m_Walker;
};

}  // namespace

// Built on the first call and shared by all callers, who must not delete it.
IMovementWorld* GetObjectMovementWorld() {
  static ObjectWorld world;
  return &world;
}

// The object owns its path. Setting the path it already has must not delete it, hence the test;
// null drops the current path. Any other pointer to the old path dangles after this call.
void GameObject::SetPath(IPath* path) {
  if (path != m_Path) delete m_Path;
  m_Path = path;
}

}  // namespace TAZ
