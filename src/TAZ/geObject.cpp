#include "TAZ/geObject.h"

#include <unordered_set>

#include "KOB/crException.h"
#include "KOB/psPersistStream.h"

namespace TAZ {

u8 g_RunDestructorScripts = 1;

namespace {
// Handle slots also name data blocks: only addresses found here are game objects.
std::unordered_set<const GameObject*>& LiveObjects() {
  static auto* live = new std::unordered_set<const GameObject*>;
  return *live;
}
}  // namespace

GameObject::GameObject() : m_Scriptable(CScriptable::Create(this)) {
  if (g_HandleManager) {
    s32 slot = g_HandleManager->AllocSyncSlot(this);
    m_Handle.value = Handle::Make(slot, g_HandleManager->GetGeneration(slot));
  }
  LiveObjects().insert(this);
}

GameObject::GameObject(ForLoad) : m_Scriptable(CScriptable::Create(this)) {
  LiveObjects().insert(this);
}

void GameObject::PersistHandle(KOB::IPersistStream* stream) {
  if (stream->IsWriting()) {
    m_Handle.Persist(stream);
    return;
  }
  if (!g_HandleManager) KOB_THROW(KOB::Persist::Exception);
  Handle read;
  g_HandleManager->Persist(read.value, stream);
  if (!read.IsValid()) KOB_THROW(KOB::Persist::Exception);
  m_Handle.Release();
  m_Handle = read;
  m_Handle.SetObject(this);
}

GameObject::~GameObject() {
  SetRenderObj(nullptr);
  ReleaseLinks();
  LiveObjects().erase(this);
  delete m_Scriptable;
  m_Instance.Destroy();
  m_Handle.Release();
}

void GameObject::SetRenderObj(IRenderObj* object) {
  IRenderObj* old = m_RenderObj;
  if (old == object) return;
  // Cleared first: the old object's destructor may ask for it.
  m_RenderObj = object;
  delete old;
}

GameObject* GameObject::FromHandle(s32 handle) {
  Handle h{handle};
  auto* object = static_cast<GameObject*>(h.GetObject());
  return object && LiveObjects().count(object) ? object : nullptr;
}

}  // namespace TAZ
