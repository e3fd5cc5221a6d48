// A game object's entity, state and animation timing.
#include <string>
#include <unordered_set>

#include "KOB/crDebug.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZSC/scTrace.h"

namespace TAZ {

KOB::Debug::Category g_CatSetState("SetStateDbg", true, 1);

namespace {
// The atoms here are created on first use and never freed, so they don't depend on the order in
// which static objects are built or destroyed.
const KOB::Atom& Shapeshifter() {
  static const KOB::Atom* name = new KOB::Atom("Shapeshifter");
  return *name;
}
const KOB::Atom& EntityStatic() {
  static const KOB::Atom* name = new KOB::Atom("entity");
  return *name;
}
const KOB::Atom& CurrentEntity() {
  static const KOB::Atom* name = new KOB::Atom("current_entity");
  return *name;
}
}  // namespace

// Needs the class instance to be filled already, because a Shapeshifter takes its entity name from
// there. The attachment spot is reset as well, so a parent link has to be restored after this
// call.
void GameObject::LoadEntity() {
  IClass* cls = GetClass();
  m_Entity = nullptr;
  const bool shapeshifter = cls && cls->GetNameId() == Shapeshifter();
  std::string name;
  if (cls) name = cls->GetStaticString(EntityStatic());
  if (shapeshifter && cls->GetLocalStringIndex(CurrentEntity()) >= 0) {
    const char* current = m_Instance.GetMemberString(CurrentEntity());
    // A null or empty member means no entity at all; the class's own "entity" is not used instead.
    name = current ? current : "";
  }
  if (!name.empty()) {
    m_Entity = FindEntity(name.c_str());
    if (!m_Entity) {
      KOB::Debug::SetSourceLocation("geObject", 204);
      KOB::Debug::Error(KOB::Debug::g_CatDebug,
                        "Unable to load entity '%s' for class '%s' (wrong name?)!", name.c_str(),
                        cls->GetName());
      m_Entity = GetErrorEntity();
    }
    if (m_Entity && (!m_Entity->HasBox() || shapeshifter)) m_MapFlags |= kMapNoSurfaces;
  }
  m_AttachSpot = -1;
  m_FollowsBone = false;
}

void GameObject::SetState(s32 state) {
  if (m_Entity && !m_Entity->HasState(state)) {
    WarnInvalidState(state, this);
    state = m_IdleState;
  }
  // Set even when the state stays the same, so setting it again restarts its animation.
  m_StateStart = GetTime();
  if (!m_Entity) {
    m_State = state;
    return;
  }
  if (state != m_State) {
    // One bit per surface type whose hash differs between the two states: types 0 and 2 give 1 | 4
    // = 5. Types that match stay stamped.
    u32 mask = 0;
    for (s32 type = 0; type < kSurfTypeCount; ++type)
      if (m_Entity->GetSurfaceHash(m_State, type) != m_Entity->GetSurfaceHash(state, type))
        mask |= 1u << type;
    // RemoveSurfaces reads the triangles of m_State, so it must run while that is still the old
    // state, and ApplySurfaces only after the change.
    if (mask) RemoveSurfaces(mask);
    m_State = state;
    if (mask) ApplySurfaces(mask);
    if (!m_Attachments.empty()) UpdateAttachSpots(state);
  }
  const KOB::Atom& sound = m_Entity->GetStateSound(state);
  // A state without a sound leaves the current one alone.
  if (sound != KOB::Atom::Empty()) SetSoundAt(sound, m_StateStart);
}

void WarnInvalidState(s32 state, GameObject* object) {
  static auto* seen = new std::unordered_set<std::string>;
  IClass* cls = object ? object->GetClass() : nullptr;
  const char* className = cls ? cls->GetName() : "";
  // Each key of class name plus state number is logged once per run, so a script that repeats the
  // mistake doesn't flood the log.
  if (!seen->insert(className + std::to_string(state)).second) return;
  KOB_LOG(g_CatSetState, "%s:\n Invalid state %s set for object [%s# %d]",
          TAZSC::GetCurrentScriptLocation(), GetStateName(state), className,
          object ? object->GetHandle() >> 8 : 0);
}

s32 GameObject::GetAnimDuration(s32 state) const {
  return m_Entity ? m_Entity->GetAnimDuration(state) : 0;
}

s32 GameObject::GetActionMoment(s32 state) const {
  return m_Entity ? m_Entity->GetActionMoment(state) : 0;
}

// The animation is taken as looping. With a duration of 1000 and 2300 elapsed, 1000 - 300 = 700
// remain; exactly on a loop boundary the whole duration is returned, not 0.
s32 GameObject::TimeToAnimEnd() const {
  const s32 d = GetCurrentAnimDuration();
  if (d <= 0) return 0;
  return d - s32((KOB::s64(GetTime()) - m_StateStart) % d);
}

s32 GameObject::TimeToActionMoment() const {
  const s32 d = GetCurrentAnimDuration();
  const s32 m = GetCurrentActionMoment();
  if (d <= 0 || m < 0) return 0;
  s32 t = m - s32((KOB::s64(GetTime()) - m_StateStart) % d);
  // A moment already passed in this loop counts to the next one: duration 1000, moment 400 and 700
  // into the loop give -300 + 1000 = 700.
  return t < 0 ? t + d : t;
}

}  // namespace TAZ
