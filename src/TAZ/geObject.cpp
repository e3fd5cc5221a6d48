#include "TAZ/geObject.h"

#include <unordered_set>

namespace TAZ {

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

GameObject::~GameObject() {
  LiveObjects().erase(this);
  delete m_Scriptable;
  m_Instance.Destroy();
  m_Handle.Release();
}

GameObject* GameObject::FromHandle(s32 handle) {
  Handle h{handle};
  auto* object = static_cast<GameObject*>(h.GetObject());
  return object && LiveObjects().count(object) ? object : nullptr;
}

}  // namespace TAZ
