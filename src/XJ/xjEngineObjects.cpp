#include <memory>

#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEntity.h"
#include "XJ/xjGameRenderObj.h"
#include "XJ/xjRenderObjGC.h"
#include "XJ/xjTerrain.h"

namespace XJ {

namespace {

// The mesh of the object's current state, or null; hold keeps a record its entity does not.
IMesh* StateMesh(TAZ::GameObject* object, std::unique_ptr<StateRenderData>& hold) {
  auto* entity = object ? const_cast<TAZ::Entity*>(object->GetEntity()) : nullptr;
  if (!entity) return nullptr;
  const int state = object->GetState();
  StateRenderData* d = GetStateRenderData(entity, state, true);
  if (d && state != -1 && !entity->HasState(state)) hold.reset(d);
  return d ? d->mesh.Get() : nullptr;
}

}  // namespace

void Engine::KeepRenderObject(TAZ::GameObject* object, bool stop) {
  if (!object) return;
  if (!object->GetRenderObj())
    if (TAZ::RenderObjFactory factory = TAZ::GetRenderObjFactory())
      object->SetRenderObj(factory(object));
  auto* game = dynamic_cast<GameRenderObj*>(object->GetRenderObj());
  IRenderObj* wrapped = game ? game->GetWrapped() : nullptr;
  if (!wrapped) return;
  wrapped->SetLastUse(game->GetLastUse());
  // Particle visuals, which stop emitting when stop is set, are not drawn by this renderer.
  (void)stop;
  if (m_Terrain) m_Terrain->AddRenderObj(wrapped);
  game->DetachWrapped();
  if (m_GC) {
    m_GC->AddRenderObj(wrapped);
  } else {
    if (m_Terrain) m_Terrain->RemoveRenderObj(wrapped);
    delete wrapped;
  }
  object->SetRenderObj(nullptr);
}

int Engine::GetNumVertices(TAZ::GameObject* object) {
  std::unique_ptr<StateRenderData> hold;
  IMesh* mesh = StateMesh(object, hold);
  return mesh ? mesh->GetVertexCount() : 0;
}

int Engine::GetNumTris(TAZ::GameObject* object) {
  std::unique_ptr<StateRenderData> hold;
  IMesh* mesh = StateMesh(object, hold);
  return mesh ? mesh->GetTriangleCount() : 0;
}

}  // namespace XJ
