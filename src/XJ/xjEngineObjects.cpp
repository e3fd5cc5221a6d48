// The engine's game objects: the factory that gives an object its visual when it first comes into
// view, the queueing of map objects with their attachments, visuals kept after their object, and
// the mesh counts of an object's state.
#include <memory>

#include "KOB/crDebug.h"
#include "TAZ/geClass.h"
#include "TAZ/geEntity.h"
#include "TAZ/geMap.h"
#include "TAZ/geObject.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEntity.h"
#include "XJ/xjGameRenderObj.h"
#include "XJ/xjLog.h"
#include "XJ/xjParRenderer.h"
#include "XJ/xjParticles.h"
#include "XJ/xjRenderObjGC.h"
#include "XJ/xjTerrain.h"

namespace XJ {

namespace {

KOB::Debug::Category g_CatRender("render", true, 1);

// An object without entity shows a particle effect, tested with this radius (renderer units).
constexpr float kParticleRadius = 30.0f;

// The class's distance fade (world units): its "max_fade_distance" and "min_fade_distance"
// statics; a missing or non-positive maximum means no fade.
FadeRange ClassFade(const TAZ::GameObject* object) {
  FadeRange fade;
  if (const TAZ::IClass* cls = object->GetClass()) {
    static const KOB::Atom maxName("max_fade_distance"), minName("min_fade_distance");
    fade.maxFade = cls->GetStaticInt(maxName);
    fade.minFade = cls->GetStaticInt(minName);
    if (fade.maxFade <= 0) fade = FadeRange{};
    if (fade.minFade < 0) fade.minFade = 0;
  }
  return fade;
}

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

TAZ::IRenderObj* Engine::CreateRenderObj(TAZ::GameObject* object) {
  Engine* engine = GetEngine();
  if (!object || !engine || engine->GetFrameCount() < 1 || !engine->m_HasFrustum) return nullptr;
  const KOB::Point p = object->GetPosAt(TAZ::GameObject::GetTime());
  Sphere s{p.x * 0.01f, p.y * 0.01f, p.z * 0.01f, 0};
  if (const TAZ::Entity* entity = object->GetEntity()) {
    s.radius = float(entity->GetBoundingRadius()) * 0.01f;
    if (engine->m_Frustum.TestSphere(s, Frustum::kAllPlanes) == Frustum::kOutside) return nullptr;
    return new GameRenderObj(object, TAZ::GameObject::GetTime());
  }
  const KOB::Atom& effect = object->GetParticles();
  if (effect == KOB::Atom::Empty() || effect == KOB::Atom::Null()) return nullptr;
  s.radius = kParticleRadius;
  if (engine->m_Frustum.TestSphere(s, Frustum::kAllPlanes) == Frustum::kOutside) return nullptr;
  if (Particles::HasSystem(effect)) return new GameRenderObj(object, TAZ::GameObject::GetTime());
  KOB::Debug::Error(g_CatRender, "Game object with unknown particle effect name (%s) - particle effect removed!",
                    effect.GetText());
  object->SetParticles(KOB::Atom::Empty());
  return nullptr;
}

void EnsureRenderObj(TAZ::GameObject* object) {
  if (!object || object->GetRenderObj()) return;
  if (TAZ::RenderObjFactory factory = TAZ::GetRenderObjFactory())
    if (TAZ::IRenderObj* made = factory(object)) object->SetRenderObj(made);
}

void Engine::RenderObject(TAZ::IMapObject* mapObject, std::uint32_t preset, std::uint32_t testFlags) {
  if (!mapObject || !(mapObject->GetMapFlags() & 0x8)) return;
  TAZ::GameObject* object = mapObject->AsGameObject();
  if (!object) return;
  if (object->GetParent() && !object->GetParent()->GetRenderObj()) return;
  EnsureRenderObj(object);
  const std::uint32_t flags = mapObject->GetMapFlags();
  const std::uint32_t p = (flags & 0x40000) ? std::uint32_t(RF_PRESET2) : 0u;
  bool queued = false;
  if (auto* r = dynamic_cast<IRenderObj*>(object->GetRenderObj())) {
    r->SetTime(m_SceneTime);
    r->Update();
    const FadeRange fade = ClassFade(object);
    queued = QueueRenderObject(r, flags, p, float(object->GetOpacity()) / 100.0f,
                               fade.maxFade > 0 ? &fade : nullptr, testFlags);
  }
  for (TAZ::s32 i = 0; i < object->GetAttachCount(); ++i)
    if (TAZ::GameObject* child = object->GetAttach(i)) RenderObject(child, p, testFlags);
  if (queued) object->SetLastFrame(TAZ::s32(GetFrameCount()));
}

void Engine::KeepRenderObject(TAZ::GameObject* object, bool stop) {
  if (!object || !m_Terrain) return;
  EnsureRenderObj(object);
  auto* visual = dynamic_cast<GameRenderObj*>(object->GetRenderObj());
  if (!visual || !visual->GetWrapped()) return;
  IRenderObj* kept = visual->GetWrapped();
  kept->SetLastUse(visual->GetLastUse());
  m_Terrain->AddRenderObj(kept);
  if (stop && kept->GetClassId() == kClassParRenderObj) static_cast<ParRenderObj*>(kept)->Stop(false);
  visual->DetachWrapped();
  if (m_GC) m_GC->AddRenderObj(kept);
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
