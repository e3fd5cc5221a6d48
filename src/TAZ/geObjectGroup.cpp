// Groups: rings of objects through their next-in-group links, formed and dissolved as a whole.
#include "KOB/crRefCount.h"
#include "TAZ/geObject.h"

namespace TAZ {

namespace {

// The live object of a list entry; a stale handle is set to 0.
GameObject* Resolve(Handle& h) {
  if (!h.IsValid()) {
    h.value = 0;
    return nullptr;
  }
  return GameObject::FromHandle(h.value);
}

class GroupEnum final : public GameObject::IGroupEnum, public KOB::CRefCounted {
 public:
  explicit GroupEnum(GameObject* start) : m_Start(start) {}
  bool Next() override {
    if (!m_Valid) return false;
    m_Current = m_Current ? m_Current->GetNextInGroup() : m_Start;
    if (!m_Current || (m_Started && m_Current == m_Start)) {
      m_Current = nullptr;
      m_Valid = false;
      return false;
    }
    m_Started = true;
    return true;
  }
  GameObject* Get() override { return m_Current; }
  void Reset() override {
    m_Current = nullptr;
    m_Started = false;
    m_Valid = m_Start != nullptr;
  }

 private:
  GameObject* m_Start;
  GameObject* m_Current = nullptr;
  bool m_Started = false;
  bool m_Valid = m_Start != nullptr;
};

}  // namespace

void Ungroup(std::deque<Handle>& list) {
  for (Handle& h : list) {
    GameObject* o = Resolve(h);
    if (!o || !o->IsGrouped()) continue;
    while (o) {
      GameObject* next = o->GetNextInGroup();
      o->SetNextInGroup(nullptr);
      o = next;
    }
  }
}

void Group(std::deque<Handle>& list) {
  Ungroup(list);
  GameObject* first = nullptr;
  GameObject* last = nullptr;
  for (Handle& h : list) {
    GameObject* o = Resolve(h);
    if (!o || o->IsGrouped()) continue;  // a repeated entry is already in the ring
    if (last) last->SetNextInGroup(o);
    else first = o;
    last = o;
    o->SetNextInGroup(first);  // closes the ring after each member
  }
}

KOB::RCPtr<GameObject::IGroupEnum> GameObject::GetGroupEnum() {
  return KOB::RCPtr<IGroupEnum>(new GroupEnum(IsGrouped() ? this : nullptr));
}

}  // namespace TAZ
