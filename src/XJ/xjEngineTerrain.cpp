// The engine's terrain and sky: made and replaced with the world, polled in the frame's
// preparation, culled and drawn before the opaque objects, the sky and the water after them.
#include <cmath>

#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/reRenderDevice.h"
#include "XJ/reShadowmap.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjEngine.h"
#include "XJ/xjLog.h"
#include "XJ/xjParRenderer.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjRenderObjGC.h"
#include "XJ/xjShader.h"
#include "XJ/xjSky.h"
#include "XJ/xjTerrain.h"
#include "XJ/xjTerrainRenderer.h"
#include "XJ/xjTexture.h"

namespace XJ {

void Engine::SetTerrain(TAZ::Terrain* terrain, TAZ::IMap* map) {
  // Leaving a world (or replacing its terrain) drops every visual of it, the kept ones from the
  // old terrain's grid first: their grid places name cells of that terrain only.
  if ((!terrain || m_Terrain) && m_GC) m_GC->Clear();
  if (!terrain || m_Terrain)
    if (ParRenderer* particles = ParRenderer::Get()) particles->ClearPlaced();
  // Detached after the collector is cleared and before the terrain is deleted, so no forget call
  // can reach the old terrain in between.
  if (m_GC) m_GC->SetForgetHook(nullptr);
  delete m_Terrain;
  m_Terrain = nullptr;
  if (!terrain) return;
  // A refused size leaves m_Terrain null, and the other terrain methods then do nothing.
  if (!Terrain::IsDrawableSize(terrain->GetSamples())) {
    KOB_ERROR(g_CatXJ, "Terrain of %d x %d samples cannot be drawn (16 n + 1 with n a power of two)",
              terrain->GetSamples(), terrain->GetSamples());
    return;
  }
  m_Terrain = new Terrain(terrain, map);
  // The way objects get from Cull into the queues: the terrain reports a cull mask, which
  // QueueRenderObject tests against, and then the objects. The callbacks hold this, so the engine
  // must outlive the terrain.
  Terrain::ObjectSink sink;
  sink.cullMask = [this](std::uint32_t mask) { SetCullMask(mask); };
  sink.mapObject = [this](TAZ::IMapObject* o, std::uint32_t flags) { RenderObject(o, 0, flags); };
  sink.renderObject = [this](IRenderObj* o, std::uint32_t flags) { QueueRenderObject(o, 0, 0, 1.0f, nullptr, flags); };
  m_Terrain->SetObjectSink(std::move(sink));
  if (m_GC) m_GC->SetForgetHook([this](IRenderObj* o) {
    if (m_Terrain) m_Terrain->RemoveRenderObj(o);
  });
}

// The sky object is made on the first call and reused, so the effect is fetched only once. Its
// callbacks hold a plain pointer to the texture cache, which must therefore outlive the sky.
void Engine::SetSkybox(const char* name, std::int32_t fadeMs) {
  if (!m_Textures) return;
  if (!m_Sky) {
    TextureCache* cache = m_Textures.get();
    KOB::RCPtr<Shader> effect = m_Shaders ? m_Shaders->GetShader("Skybox.fx") : nullptr;
    m_Sky = new SkyCylinder([cache](const std::string& n) { return cache->FindTexture(n.c_str()); },
                            [cache](const std::string& n) { return cache->GetTexture(n.c_str()); },
                            effect);
  }
  m_Sky->SetSky(name, fadeMs, m_SceneTime);
  if (m_Terrain) {
    TextureCache* cache = m_Textures.get();
    // Name, duration and start time match the sky's, so both fades run in step.
    m_Terrain->SetSkyWater(name, fadeMs, m_SceneTime,
                           [cache](const std::string& n) { return cache->GetTexture(n.c_str()); });
  }
}

std::string Engine::GetSkyboxName() const { return m_Sky ? m_Sky->GetName() : std::string(); }

void Engine::ReleaseTerrainAndSky() {
  delete m_Terrain;
  // The collector's forget hook may stay installed: it tests this pointer before using it.
  m_Terrain = nullptr;
  delete m_Sky;
  m_Sky = nullptr;
}

void Engine::PrepareTerrain() {
  if (!m_Terrain) return;
  if (m_Textures) {
    TextureCache* cache = m_Textures.get();
    m_Terrain->UpdateTextures([cache](const std::string& n) { return cache->GetTexture(n.c_str()); });
  }
  Terrain::ImageContext images;
  // Declared outside the block because the context holds just a plain pointer; this reference
  // keeps the effect alive through PollChanges.
  KOB::RCPtr<Shader> effect;
  if (m_Device && m_Shaders) {
    effect = m_Shaders->GetShader("terrain.fx");
    images.device = m_Device.get();
    images.globals = m_ShaderGlobals.get();
    images.effect = effect.Get();
    images.now = m_SceneTime;
  }
  m_Terrain->PollChanges(images);
}

void Engine::CullTerrain() {
  if (!m_Terrain || !m_HasFrustum) return;
  // Culling narrows m_CullMask through the sink, so mask and frustum are saved here and put back
  // for objects queued later in the frame.
  const Frustum previous = m_Frustum;
  const std::uint32_t mask = m_CullMask;
  m_Terrain->Cull(m_Frustum, m_EyeX, m_EyeY, m_Globals.EyePosWorld.z, std::sqrt(m_ShadowRangeSq), 7);
  m_Frustum = previous;
  m_CullMask = mask;
}

void Engine::RenderTerrain() {
  if (!m_Terrain || !m_HasFrustum) return;
  // Set at every draw, as ApplySceneParams recomputes the fog distance each frame.
  m_Terrain->GetRenderer().SetFogEnd(m_Globals.FogEnd);
  if (m_Device && m_Shaders) m_Terrain->Render(m_Device->GetGfx(), TerrainEffect());
}

// An unset or unnamed sky falls back to the plain background. Both are drawn after the opaque
// objects and before the water.
void Engine::RenderSkyAndWater() {
  if (m_Sky && !m_Sky->GetName().empty() && m_Device && m_Camera) {
    int viewport[4] = {0, 0, 0, 0};
    m_Device->GetGfx()->GetBackBufferSize(viewport[2], viewport[3]);
    m_Sky->Render(m_Device->GetGfx(), *m_Camera, m_SceneTime, m_Globals.FogColor, viewport);
  } else {
    DrawSkyBackground();
  }
  if (!m_Terrain) return;
  if (m_Device && m_Shaders && m_HasFrustum) m_Terrain->RenderWater(m_Device->GetGfx(), TerrainEffect(), m_SceneTime);
  // Ends the terrain's frame even when the water could not be drawn.
  m_Terrain->EndFrame();
}

// Null without a terrain or shader cache. The shadowed variant is asked for only when the shadow
// map exists and is switched on, so the choice follows a settings change at the next call.
Shader* Engine::TerrainEffect() {
  if (!m_Terrain || !m_Shaders) return nullptr;
  return m_Terrain->GetRenderer().LoadShader(*m_Shaders, m_Shadowmap && RenderConfig::Get().Shadowmap);
}

// Must run after the frame's objects are queued, since they supply both the shadow queue and the
// caster bounds. The projection is fitted even with shadows switched off; only the drawing is
// skipped.
void Engine::RenderShadows() {
  const RenderConfig& cfg = RenderConfig::Get();
  if (!m_Shadowmap) return;
  m_Shadowmap->FitLightProjection();
  if (!cfg.Shadowmap || !m_Camera || !m_ShadowQueue) return;
  // Shows the scene from the light by replacing the shared view matrix; PublishGlobals restores
  // the camera's in the next PrepareFrame.
  if (cfg.ShowShadowmap && m_ShaderGlobals)
    m_ShaderGlobals->SetMatrix(ShaderGlobals::View, m_ShaderGlobals->GetMatrix(ShaderGlobals::LightView));
  // Without a valid frustum the terrain was not culled this frame, so it is left out of the shadow
  // pass.
  Shader* effect = m_HasFrustum ? TerrainEffect() : nullptr;
  m_Shadowmap->Render(*m_ShadowQueue, *m_Camera, m_HasFrustum ? m_Terrain : nullptr, effect);
}

}  // namespace XJ
