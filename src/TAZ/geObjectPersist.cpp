// The saved record of a game object.
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geObject.h"
#include "TAZ/geRealm.h"
#include "TAZ/pfPathfinder.h"

namespace TAZ {

namespace {
void PersistPoint(KOB::IPersistStream* stream, KOB::Point& p) {
  s32 xyz[3] = {p.x, p.y, p.z};
  stream->PersistBytes(xyz, sizeof xyz);
  p = KOB::Point(xyz[0], xyz[1], xyz[2]);
}
}  // namespace

void GameObject::PersistObject(KOB::IPersistStream* stream) {
  const bool writing = stream->IsWriting();
  stream->Label("GameObject");
  PersistHandle(stream);
  stream->PersistU32(&m_MapFlags);
  stream->PersistS32(&m_MapSlotIndex);
  PersistPoint(stream, m_TargetPos);
  PersistPoint(stream, m_StartPos);
  stream->PersistS32(&m_MoveStart);
  stream->PersistS32(&m_MoveDuration);
  stream->PersistS32(&m_TargetAngle);
  stream->PersistS32(&m_StartAngle);
  stream->PersistS32(&m_TurnStart);
  stream->PersistS32(&m_TurnDuration);
  stream->PersistS32(&m_Scale);
  KOB::PersistAtom(stream, m_SoundName);
  stream->PersistS32(&m_SoundStart);
  stream->PersistBool(&m_Debug);

  s32 history = s32(m_CommandHistory.size());
  stream->PersistS32(&history);
  if (!writing) KOB::Persist::CheckCount(stream, history, 4);
  if (writing) {
    for (std::string& text : m_CommandHistory) KOB::PersistString(stream, text);
  } else {
    m_CommandHistory.clear();
    for (s32 i = 0; i < history; ++i) {
      std::string text;
      KOB::PersistString(stream, text);
      m_CommandHistory.push_back(std::move(text));
    }
  }

  stream->PersistS32(&m_Player);
  m_Realm = stream->PersistPtr(m_Realm);
  PersistMap(stream);
  PersistPath(stream);
  stream->PersistS32(&m_WalkState);
  stream->PersistS32(&m_IdleState);
  stream->PersistS32(&m_State);
  stream->PersistS32(&m_StateStart);
  m_Instance.Persist(stream);
  if (!writing) {
    LoadEntity();
    m_LastFrame = -1;
  }
  m_Scriptable->Persist(stream, this);
  PersistCommands(stream);
  if (!writing) {
    m_ChangeFlags = kChangedPos | kChangedOrientation | kChangedScale;
    SetRenderObj(nullptr);
  }
  PersistParentLink(stream);
  PersistAttachments(stream);
  bool dtorDone = m_DtorScriptsDone;
  stream->PersistBool(&dtorDone);
  m_DtorScriptsDone = dtorDone;
  stream->PersistU32(&m_Color1);
  stream->PersistU32(&m_Color2);
  stream->PersistU8(&m_Opacity);
  stream->PersistS32(&m_BornTime);
  stream->PersistS32(&m_AnimTimeAtCreation);
  KOB::PersistAtom(stream, m_Particles);
  stream->PersistU32(&m_ColorModifier);
  stream->PersistS32(&m_AnimSpeed);
  bool killed = m_CommandKilled;
  stream->PersistBool(&killed);
  m_CommandKilled = killed;
  GameObject* extension = writing ? GetExtensionObject() : nullptr;
  extension = stream->PersistPtr(extension);
  if (!writing) m_Extension = extension ? extension->m_Handle : Handle();
}

// The path the object walks, which it owns: reading refuses one that another holder owns already
// (a destination lock's waypoint path, another object's path).
void GameObject::PersistPath(KOB::IPersistStream* stream) {
  if (stream->IsWriting()) {
    stream->PersistPtr(static_cast<KOB::IPersistent*>(m_Path));
    return;
  }
  IPath* path = stream->PersistPtr<IPath>(nullptr);
  if (path && path->m_Claimed) {
    stream->Discard(path);
    KOB_THROW(KOB::Persist::Exception);
  }
  if (path) path->m_Claimed = true;
  SetPath(path);
}

// The object always uses its realm's current map; the reference only has to agree with it. While
// the realm has no map yet (its own record is still reading it) any map is taken as it stands; a
// map that only this reference brought is discarded then.
void GameObject::PersistMap(KOB::IPersistStream* stream) {
  if (stream->IsWriting()) {
    stream->PersistPtr(GetMap());
    return;
  }
  IMap* map = stream->PersistPtr<IMap>(nullptr);
  if (!map || map == GetMap()) return;
  stream->Discard(map);
  if (!m_Realm || GetMap()) KOB_THROW(KOB::Persist::Exception);
}

}  // namespace TAZ
