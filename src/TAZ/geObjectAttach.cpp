// Attachments: objects standing on spots of a parent's entity, following its moves and turns,
// owned by it, and saved with it as references.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTimeManager.h"

namespace TAZ {

namespace {

s32 Now() {
  IThreadManager* game = GetThreadManager(kGameTime);
  return game ? game->GetTime() : 0;
}

KOB::Point WithHeight(KOB::Point p, s32 z) {
  if (p.z == KOB::kNoHeight) p.z = z;
  return p;
}

// While loading: children that named a parent whose attachments were not read yet. The parent
// must list each of them when it reads its own.
std::unordered_map<const GameObject*, std::vector<GameObject*>>& PendingClaims() {
  static auto* claims = new std::unordered_map<const GameObject*, std::vector<GameObject*>>;
  return *claims;
}

// A parent chain is at most as long as the objects that exist; this bounds a walk over a chain
// that a corrupt save might have closed into a loop elsewhere.
constexpr s32 kMaxChain = 1 << 24;

}  // namespace

void GameObject::Attach(GameObject* child, s32 spot, bool replace) {
  if (!m_Entity || !child) return;
  // An object on its own chain of parents would derive its position from itself.
  for (const GameObject* p = this; p; p = p->m_Parent)
    if (p == child) return;

  if (child->m_Parent) child->m_Parent->RemoveAttach(child);
  child->m_Parent = this;
  child->m_AttachSpot = spot;
  child->m_FollowsBone = m_Entity->GetSpotBoneName(spot) != KOB::Atom::Empty();

  const KOB::Point offset = m_Entity->GetSpotPos(spot);
  const s32 spotAngle = m_Entity->GetSpotAngle(spot);
  if (IsOffMap()) {
    // Taken off the map; its stamped surfaces stay where they are.
    child->DetachFromMap();
    child->m_StartPos = kOffMapPoint;
    child->m_MoveDuration = 0;
  } else {
    const s32 t = Now();
    const KOB::Point here = GetPosAt(t);
    const s32 angle = GetOrientationAt(t);
    child->SetPos(WithHeight(TransformLocalPoint(m_Scale, offset, here, angle), here.z));
    child->SetOrientation(spotAngle + angle, t, 0);
    if (m_MoveDuration != 0) {
      const KOB::Point to = TransformLocalPoint(m_Scale, offset, m_TargetPos, m_TargetAngle);
      child->MoveTo(WithHeight(to, m_TargetPos.z), t, m_MoveDuration);
      child->SetOrientation(m_TargetAngle + spotAngle, t, m_MoveDuration);
    }
  }

  if (replace) {
    for (std::size_t i = 0; i < m_Attachments.size();) {
      if (m_Attachments[i]->m_AttachSpot != spot) {
        ++i;
        continue;
      }
      DeleteChild(m_Attachments[i]);  // out of the list either way
    }
  }
  m_Attachments.push_back(child);
}

void GameObject::RemoveAttach(GameObject* child) {
  auto it = std::find(m_Attachments.begin(), m_Attachments.end(), child);
  if (it != m_Attachments.end()) RemoveAttachAt(s32(it - m_Attachments.begin()));
}

void GameObject::Detach() {
  if (m_Parent) m_Parent->RemoveAttach(this);
}

GameObject* GameObject::RemoveAttachAt(s32 n) {
  if (n < 0 || std::size_t(n) >= m_Attachments.size()) return nullptr;
  GameObject* child = m_Attachments[std::size_t(n)];
  m_Attachments[std::size_t(n)] = m_Attachments.back();
  m_Attachments.pop_back();
  child->m_Parent = nullptr;
  child->m_AttachSpot = -1;
  child->m_FollowsBone = false;
  return child;
}

GameObject* GameObject::GetAttach(s32 n) const {
  if (n < 0 || std::size_t(n) >= m_Attachments.size()) return nullptr;
  return m_Attachments[std::size_t(n)];
}

void GameObject::UpdateAttachSpots(s32 state) {
  if (!m_Entity || m_Attachments.empty()) return;
  s32 begin = 0, end = 0;
  m_Entity->GetStateSpotRange(state, begin, end);
  for (GameObject* child : m_Attachments) {
    const KOB::Atom& name = m_Entity->GetSpotName(child->m_AttachSpot);
    for (s32 i = begin; i < end; ++i) {
      if (m_Entity->GetSpotName(i) != name) continue;
      child->m_AttachSpot = i;
      child->m_FollowsBone = m_Entity->GetSpotBoneName(i) != KOB::Atom::Empty();
      break;
    }
  }
}

void GameObject::MoveAttachments(s32 start, s32 duration, const KOB::Point& pos, s32 angle) {
  if (pos == kOffMapPoint) return;
  // By index: a child's move never changes this list, but it must not be held by iterator.
  for (std::size_t i = 0; i < m_Attachments.size(); ++i) {
    GameObject* child = m_Attachments[i];
    if (child->m_FollowsBone) {
      child->MoveTo(pos, start, duration);
      child->SetOrientation(angle, start, duration);
      continue;
    }
    const s32 spot = child->m_AttachSpot;
    const KOB::Point offset = m_Entity ? m_Entity->GetSpotPos(spot) : KOB::Point(0, 0, 0);
    const s32 spotAngle = m_Entity ? m_Entity->GetSpotAngle(spot) : 0;
    child->MoveTo(TransformLocalPoint(m_Scale, offset, pos, angle), start, duration);
    child->SetOrientation(spotAngle + angle, start, duration);
  }
}

void GameObject::SetMapFlagsDeep(u32 bits) {
  SetMapFlags(bits);
  for (GameObject* child : m_Attachments) child->SetMapFlagsDeep(bits);
}

void GameObject::ClearMapFlagsDeep(u32 bits) {
  ClearMapFlags(bits);
  for (GameObject* child : m_Attachments) child->ClearMapFlagsDeep(bits);
}

void GameObject::DeleteAttachments() {
  while (!m_Attachments.empty()) {
    GameObject* child = m_Attachments.front();
    // A load that failed can leave a child listed whose own link was never read: it belongs to
    // whoever read it, not to this object.
    if (child->m_Parent == this)
      DeleteChild(child);  // out of the list either way: c0, cn-1, cn-2, ... c1
    else
      m_Attachments.erase(m_Attachments.begin());
  }
}

void GameObject::DeleteChild(GameObject* child) {
  // A child that is not deleted now (being destroyed already, held by the session or by engine
  // code, or running the current script thread) leaves this object first.
  if (child->DecideDestroy() == DestroyResult::kDeleted) {
    delete child;  // its destructor takes it out of the list
    return;
  }
  RemoveAttach(child);
  DestroyObject(child);
}

void GameObject::ReleaseLinks() {
  if (m_NextInGroup) {
    // Dissolved through the ring itself: the handle may already be stale.
    for (GameObject* o = this; o;) o = std::exchange(o->m_NextInGroup, nullptr);
  }
  if (m_Realm) m_Realm->ForgetSurfaces(this);
  auto& claims = PendingClaims();
  if (!claims.empty()) {
    // A parent whose load failed before it listed its children: they must not keep it.
    auto mine = claims.find(this);
    if (mine != claims.end()) {
      for (GameObject* child : mine->second) {
        child->m_Parent = nullptr;
        child->m_AttachSpot = -1;
        child->m_FollowsBone = false;
      }
      claims.erase(mine);
    }
    for (auto& [parent, children] : claims)
      children.erase(std::remove(children.begin(), children.end(), this), children.end());
  }
}

// ---- saved links ----------------------------------------------------------------------------

namespace {
KOB::IPersistent* AsPersistent(GameObject* o) {
  if (!o) return nullptr;
  auto* p = dynamic_cast<KOB::IPersistent*>(o);
  if (!p) KOB_THROW(KOB::Persist::Exception);  // an object that cannot be saved by reference
  return p;
}

// Deletes an object the last read made (a caller refusing it); leaves any other alone.
void Discard(KOB::IPersistStream* stream, GameObject* o) {
  if (o) stream->Discard(dynamic_cast<KOB::IPersistent*>(o));
}

// Reads a reference that must be null or a game object other than self.
GameObject* ReadObjectRef(KOB::IPersistStream* stream, const GameObject* self) {
  KOB::IPersistent* any = stream->PersistPtr(static_cast<KOB::IPersistent*>(nullptr));
  if (!any) return nullptr;
  auto* o = dynamic_cast<GameObject*>(any);
  if (!o || o == self) {
    stream->Discard(any);
    KOB_THROW(KOB::Persist::Exception);
  }
  return o;
}
}  // namespace

void GameObject::PersistParentLink(KOB::IPersistStream* stream) {
  if (stream->IsWriting()) {
    stream->PersistPtr(AsPersistent(m_Parent));
    stream->PersistS32(&m_AttachSpot);
    stream->PersistBool(&m_FollowsBone);
    return;
  }
  m_LinksRead = 0;
  GameObject* parent = ReadObjectRef(stream, this);
  s32 spot = 0;
  bool bone = false;
  try {
    stream->PersistS32(&spot);
    stream->PersistBool(&bone);
  } catch (...) {
    Discard(stream, parent);
    throw;
  }
  // Spot indices are 16-bit; -1 is the free object's.
  bool ok = spot >= -1 && spot <= 0xFFFF;
  if (parent && ok) {
    s32 steps = 0;
    for (const GameObject* p = parent; p && ok; p = p->m_Parent)
      ok = p != this && ++steps < kMaxChain;
    if (ok && (parent->m_LinksRead & 2)) {
      const auto& list = parent->m_Attachments;
      ok = std::find(list.begin(), list.end(), this) != list.end();
    }
  }
  if (!ok) {
    Discard(stream, parent);
    KOB_THROW(KOB::Persist::Exception);
  }
  if (m_Parent && m_Parent != parent) Detach();
  m_Parent = parent;
  m_AttachSpot = spot;
  m_FollowsBone = bone;
  if (parent && !(parent->m_LinksRead & 2)) PendingClaims()[parent].push_back(this);
  m_LinksRead = 1;
}

void GameObject::PersistAttachments(KOB::IPersistStream* stream) {
  s32 count = s32(m_Attachments.size());
  stream->PersistS32(&count);
  if (stream->IsWriting()) {
    for (GameObject* child : m_Attachments) stream->PersistPtr(AsPersistent(child));
    return;
  }
  KOB::Persist::CheckCount(stream, count, 4);
  while (!m_Attachments.empty()) RemoveAttachAt(0);
  for (s32 i = 0; i < count; ++i) {
    GameObject* child = ReadObjectRef(stream, this);
    // A child whose own link is read must name this object; one still being read names it
    // later and is checked then.
    const bool ok = child && child != m_Parent &&
                    std::find(m_Attachments.begin(), m_Attachments.end(), child) ==
                        m_Attachments.end() &&
                    (!(child->m_LinksRead & 1) || child->m_Parent == this);
    if (!ok) {
      Discard(stream, child);
      KOB_THROW(KOB::Persist::Exception);
    }
    m_Attachments.push_back(child);
  }
  auto& claims = PendingClaims();
  auto it = claims.find(this);
  if (it != claims.end()) {
    const std::vector<GameObject*> claimed = std::move(it->second);
    claims.erase(it);
    for (const GameObject* c : claimed)
      if (std::find(m_Attachments.begin(), m_Attachments.end(), c) == m_Attachments.end())
        KOB_THROW(KOB::Persist::Exception);
  }
  m_LinksRead |= 2;
}

}  // namespace TAZ
