// The engine's frame: the calls the game's main loop makes once per displayed frame, the scene
// parameters of the world, the queueing of render objects and the screenshot requests.
#include <cmath>

#include "KOB/crDebug.h"
#include "XJ/xjLog.h"
#include "KOB/crTerminal.h"
#include "TAZ/geSceneParams.h"
#include "TAZ/geTimeManager.h"
#include "XJ/reShadowmap.h"
#include "XJ/xjCursor.h"
#include "XJ/xjDrawText.h"
#include "XJ/xjSpriteBatch.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEnginePostproc.h"
#include "XJ/xjFrameHooks.h"
#include "XJ/xjGameRenderObj.h"
#include "XJ/xjMinimap.h"
#include "XJ/xjParRenderer.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderHook.h"
#include "XJ/xjRenderObjGC.h"
#include "XJ/xjRenderQueue.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTerrain.h"
#include "platform/plTime.h"

namespace XJ {

namespace {
// A game object's visual that shows a particle system casts no bounds of its own.
bool IsParticleObject(const IRenderObj& r) {
  // The class id has to be checked before the static_cast, which does no check of its own.
  if (r.GetClassId() != kClassGameRenderObj) return false;
  const IRenderObj* inner = static_cast<const GameRenderObj&>(r).GetWrapped();
  return inner && inner->GetClassId() == kClassParRenderObj;
}
}  // namespace

namespace {

RenderObjHook g_Hook = nullptr;

// The clock that the scene parameters and the wind are evaluated at; it stands at 0 when there is
// no such thread manager.
std::int32_t AnimationTime() {
  TAZ::IThreadManager* anim = TAZ::GetThreadManager(3);
  return anim ? anim->GetTime() : 0;
}

// Game render objects (class id 27214) may show their entity's surfaces instead of themselves.

// The far plane when MaxFarZ is on (renderer units).
constexpr float kMaxFarZ = 1447.936f;

}  // namespace

void SetRenderObjHook(RenderObjHook hook) { g_Hook = hook; }
RenderObjHook GetRenderObjHook() { return g_Hook; }

// The top byte, alpha, ends up in w: 0xFF804020 gives about (0.502, 0.251, 0.125, 1).
Vec4 ColorToVector(std::uint32_t argb) {
  return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
          (argb >> 24) / 255.0f};
}

bool Engine::BeginFrame() {
  // The device is tested only while the terminal is active, since the && stops at the first false.
  return KOB::Terminal::IsActive() && TestDevice();
}

bool Engine::TestDevice() { return m_Device && m_Device->TestDevice(); }

// Evaluates the world's parameters at the animation time into m_Globals, then sets up the camera
// from them. Distances are stored in hundredths and scaled by DistanceModifier: 5000 with a
// modifier of 1 gives 50. Nothing reaches the shaders until PublishGlobals.
void Engine::ApplySceneParams() {
  if (!m_SceneParams) return;
  const TAZ::SceneParams& sp = *m_SceneParams;
  const RenderConfig& cfg = RenderConfig::Get();
  const std::int32_t a = AnimationTime();
  const float dm = cfg.DistanceModifier;
  FrameGlobals& g = m_Globals;
  // A sawtooth that starts again every 8192 ticks: time 10240 leaves 2048, which gives 0.25.
  g.Time = float(a % 8192) / 8192.0f;
  g.FogStart = float(sp.fogStart.ValueAt(a)) * dm / 100;
  g.FogEnd = float(sp.fogEnd.ValueAt(a)) * dm / 100;
  // The fixed far plane replaces the world's value and ignores DistanceModifier.
  g.FarZ = cfg.MaxFarZ ? kMaxFarZ : float(sp.farPlane.ValueAt(a)) * dm / 100;
  g.ShadowDarkness = float(sp.shadowDarkness.ValueAt(a)) / 100;
  const std::uint32_t fog = sp.fogColor.ValueAt(a);
  g.FogColor = ColorToVector(fog);
  g.SunColor = ColorToVector(sp.sunColor.ValueAt(a));
  g.SunBackColor = ColorToVector(sp.sunBackColor.ValueAt(a));
  g.SkyColor = ColorToVector(sp.skyColor.ValueAt(a));
  g.SkyColorUnits = ColorToVector(sp.skyColorUnits.ValueAt(a));
  // Not clamped, so components may leave 0 to 1: sun 0.5 with sky 0.3 gives 0.7, while sun 0.1
  // with sky 0.5 gives -0.3.
  g.SunRealColor = {2 * g.SunColor.x - g.SkyColor.x, 2 * g.SunColor.y - g.SkyColor.y,
                    2 * g.SunColor.z - g.SkyColor.z, 2 * g.SunColor.w - g.SkyColor.w};
  g.SunRealBackColor = {g.SunBackColor.x - g.SkyColor.x, g.SunBackColor.y - g.SkyColor.y,
                        g.SunBackColor.z - g.SkyColor.z, g.SunBackColor.w - g.SkyColor.w};
  g.SunDirWorld = DirectionFromAngles(float(sp.sunWidthAngle.ValueAt(a)) / 1000,
                                      float(sp.sunHeightAngle.ValueAt(a)) / 1000);
  if (m_Device) m_Device->SetClearColor(fog);
  if (m_Camera) {
    m_Camera->farZ = g.FarZ;
    m_Camera->nearZ = cfg.NearZ;
    m_Camera->fovX = cfg.FovAngle;
    int w = 0, h = 0;
    if (m_Device) m_Device->GetRenderTargetSize(0, w, h);
    // Without a device, or with an empty target, the aspect falls back to 1, which also keeps the
    // division on the next line valid.
    m_Camera->aspect = (w > 0 && h > 0) ? float(w) / float(h) : 1.0f;
    // The configured angle is the horizontal one; the vertical follows from tan(fovY / 2) =
    // tan(fovX / 2) / aspect. 90 degrees at 16:9 gives about 58.7 degrees.
    m_Camera->fovY = 2 * std::atan(std::tan(cfg.FovAngle / 2) / m_Camera->aspect);
  }
}

// Order matters here: the camera's planes and angles are set before UpdateCameraTransforms, the
// eye position is read after it, and the globals are published last. Three clocks are in play:
// gameTime for sky and water, the animation time for scene parameters and wind, and m_ClockMs for
// the age of render objects.
void Engine::PrepareFrame(std::int32_t gameTime) {
  RenderConfig& cfg = RenderConfig::Get();
  SpriteBatch::Clear();
  ApplySceneParams();
  if (m_Shadowmap) m_Shadowmap->ApplySettings(cfg);
  m_SceneTime = gameTime;
  m_CullMask = Frustum::kAllPlanes;
  UpdateCameraTransforms();
  m_EyeX = m_Globals.EyePosWorld.x;
  m_EyeY = m_Globals.EyePosWorld.y;
  // Kept squared so that QueueRenderObject can compare squared distances without a root.
  m_ShadowRangeSq = m_Globals.ShadowmapRange * m_Globals.ShadowmapRange;
  // The square of 40 units; farther objects add no caster bounds to the shadow map.
  m_ShadowBoundsDistSq = 1600.0f;
  // RenderScene empties the queues as well; clearing here drops whatever was queued in a frame
  // that never got that far.
  if (m_SceneQueue) m_SceneQueue->Clear();
  if (m_BlendQueue) m_BlendQueue->Clear();
  if (m_ShadowQueue) m_ShadowQueue->Clear();
  // Has to run before the flags are reset below, as they are its arguments.
  if (cfg.ReloadShaders || cfg.ReloadTextures) ReloadResources(cfg.ReloadShaders, cfg.ReloadTextures);
  if (cfg.ReloadShaders) {
    cfg.ReloadShaders = false;
    KOB_LOG(KOB::Debug::g_CatDebug, "Engine: All shaders reloaded!");
  }
  if (cfg.ReloadTextures) {
    cfg.ReloadTextures = false;
    KOB_LOG(KOB::Debug::g_CatDebug, "Engine: All textures reloaded!");
  }
  m_Clock.Tick(platform::TickMs());
  // QueueRenderObject stamps objects with this value, so the collector must be ticked with the
  // same clock.
  m_ClockMs = std::int32_t(m_Clock.GetTotalMs());
  if (m_GC && m_Shaders) m_GC->Tick(m_ClockMs, m_Shaders->GetReloadCount());
  UpdateRenderPath();
  if (m_Device) {
    m_Device->BeginScene();
    // Colour is not cleared here; RenderSkyAndWater paints the background later in the frame.
    m_Device->Clear(Gfx::CLEAR_DEPTH);
  }
  PrepareTerrain();
  UpdateBillboards();
  // Seconds taken as radians, so the wind repeats about every 6.28 s with an amplitude of 1/4096.
  // It is set before PublishGlobals so that the shaders get this frame's value.
  const float s = float(AnimationTime()) / 1000.0f;
  m_Globals.SceneWindSinCos = {std::sin(s) / 4096, std::cos(s) / 4096, -std::sin(s) / 4096, 0};
  PublishGlobals();
}

// Copies m_Globals as it stands: a later change to a field stays unseen by the shaders until the
// next call. The near plane comes from the camera instead, and keeps its previous value when there
// is none.
void Engine::PublishGlobals() {
  if (!m_ShaderGlobals) return;
  ShaderGlobals& sg = *m_ShaderGlobals;
  const FrameGlobals& g = m_Globals;
  sg.SetMatrix(ShaderGlobals::View, g.View);
  sg.SetMatrix(ShaderGlobals::Projection, g.Projection);
  if (m_Camera) sg.SetFloat(ShaderGlobals::NearZ, m_Camera->nearZ);
  sg.SetFloat(ShaderGlobals::FarZ, g.FarZ);
  sg.SetFloat(ShaderGlobals::FogStart, g.FogStart);
  sg.SetFloat(ShaderGlobals::FogEnd, g.FogEnd);
  sg.SetFloat(ShaderGlobals::ShadowmapRange, g.ShadowmapRange);
  sg.SetFloat(ShaderGlobals::ShadowDarkness, g.ShadowDarkness);
  sg.SetFloat(ShaderGlobals::Time, g.Time);
  sg.SetVector(ShaderGlobals::SunDirWorld, g.SunDirWorld);
  sg.SetVector(ShaderGlobals::SunColor, g.SunColor);
  sg.SetVector(ShaderGlobals::SunBackColor, g.SunBackColor);
  sg.SetVector(ShaderGlobals::SkyColor, g.SkyColor);
  sg.SetVector(ShaderGlobals::SkyColorUnits, g.SkyColorUnits);
  sg.SetVector(ShaderGlobals::SunRealColor, g.SunRealColor);
  sg.SetVector(ShaderGlobals::SunRealBackColor, g.SunRealBackColor);
  sg.SetVector(ShaderGlobals::FogColor, g.FogColor);
  sg.SetVector(ShaderGlobals::SceneWindSinCos, g.SceneWindSinCos);
  sg.SetVector3(ShaderGlobals::EyePosWorld, g.EyePosWorld);
  sg.SetVector3(ShaderGlobals::EyeAt, g.EyeAt);
}

void Engine::DrawSkyBackground() {
  // Until a sky is loaded the background is the sky colour, drawn at the far plane after the
  // opaque pass so that it fills only what nothing covered.
  if (!m_Device) return;
  Gfx::IDevice* gfx = m_Device->GetGfx();
  const Vec4 c = m_Globals.SkyColor;
  // Clamps before rounding, so a component outside the range cannot spill into its neighbour's
  // byte: 0.5 becomes 128, 1.3 becomes 255 and -0.2 becomes 0.
  auto byte = [](float v) { return std::uint32_t(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255)); };
  const std::uint32_t argb = 0xFF000000u | byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
  // With identity transforms these are clip-space corners, in strip order, covering the whole
  // target at depth 1.
  const Gfx::Vertex quad[4] = {{-1, -1, 1, argb}, {-1, 1, 1, argb}, {1, -1, 1, argb}, {1, 1, 1, argb}};
  // The states and the three transforms are saved separately, and both are put back after the draw
  // for the passes that follow.
  Gfx::StateBlock saved;
  gfx->CaptureStates(saved);
  float view[16], proj[16], world[16];
  gfx->GetTransform(Gfx::TR_VIEW, view);
  gfx->GetTransform(Gfx::TR_PROJECTION, proj);
  gfx->GetTransform(Gfx::TR_WORLD, world);
  const Matrix identity = Matrix::Identity();
  gfx->SetTransform(Gfx::TR_WORLD, identity.Data());
  gfx->SetTransform(Gfx::TR_VIEW, identity.Data());
  gfx->SetTransform(Gfx::TR_PROJECTION, identity.Data());
  gfx->SetState(Gfx::ST_CULL, Gfx::CULL_NONE);
  gfx->SetState(Gfx::ST_ZENABLE, 1);
  gfx->SetState(Gfx::ST_ZWRITE, 0);
  // The equal case must pass: the quad lies exactly at the far depth, and a strict less would
  // reject it where nothing was drawn.
  gfx->SetState(Gfx::ST_ZFUNC, Gfx::CMP_LESSEQUAL);
  gfx->SetState(Gfx::ST_BLEND, 0);
  m_Device->Draw(Gfx::PRIM_TRIANGLESTRIP, 2, quad);
  gfx->ApplyStates(saved);
  gfx->SetTransform(Gfx::TR_WORLD, world);
  gfx->SetTransform(Gfx::TR_VIEW, view);
  gfx->SetTransform(Gfx::TR_PROJECTION, proj);
}

// The light is prepared before CullTerrain because culling queues objects through the terrain's
// sink, and queueing adds caster bounds to the shadow map. RenderShadows follows once those bounds
// are complete. Transparent surfaces wait until sky and water are drawn, so that they blend over
// them.
void Engine::RenderScene() {
  const RenderConfig& cfg = RenderConfig::Get();
  FrameHooks::CallSceneBegin();
  if (cfg.Shadowmap && m_Shadowmap && m_Camera)
    m_Shadowmap->PrepareLight(*m_Camera, m_Terrain ? m_Terrain->GetTerrainData() : nullptr);
  CullTerrain();
  // The particle batches are ready before the queued hooks look at the scene.
  if (ParRenderer* particles = ParRenderer::Get()) {
    particles->QueuePlaced(*this);
    particles->RenderPending();
  }
  FrameHooks::CallSceneQueued();
  RenderShadows();
  RenderTerrain();
  RenderBillboards();
  if (m_SceneQueue) m_SceneQueue->RenderOpaque(false);
  RenderSkyAndWater();
  if (m_BlendQueue) {
    // Holds the objects with partial opacity. They are drawn after the sky so that they fade into
    // it, and blending is switched off again afterwards.
    if (cfg.ObjectBlending && m_BlendQueue->GetCount() > 0 && m_Device) {
      m_Device->SetRenderState(Gfx::ST_CULL, Gfx::CULL_NONE);
      m_BlendQueue->RenderOpaque(true);
      m_Device->SetRenderState(Gfx::ST_SRCBLEND, Gfx::BL_SRCALPHA);
      m_Device->SetRenderState(Gfx::ST_DSTBLEND, Gfx::BL_INVSRCALPHA);
      m_Device->SetRenderState(Gfx::ST_BLEND, 0);
    }
    // Emptied even when blending is off or no device exists, so nothing stays queued.
    m_BlendQueue->Clear();
  }
  if (m_SceneQueue) m_SceneQueue->RenderTransparent();
  if (m_ShadowQueue) m_ShadowQueue->Clear();
  if (m_SceneQueue) m_SceneQueue->Clear();
  if (m_Cursor) m_Cursor->Show();
}

void Engine::FinishFrame() {
  // Captures hold the post-processed scene without the minimap.
  if (m_Capture.pending) {
    RenderPostProcess();
    CarryOutCapture();
    Minimap::DrawTerrain();
  } else {
    Minimap::DrawTerrain();
    RenderPostProcess();
  }
  // Drawn after both branches, so minimap objects, sprites and the statistics text are neither
  // post-processed nor captured.
  Minimap::DrawObjects();
  SpriteBatch::Flush();
  if (m_StatsText) m_StatsText->Draw();
}

void Engine::EndFrame() {
  if (m_Device) m_Device->Present();
}

// The menu has no sky pass to paint the background, so colour is cleared along with depth. The
// black clear colour stays set until ApplySceneParams puts the fog colour back.
void Engine::BeginMenuFrame() {
  SpriteBatch::Clear();
  if (!m_Device) return;
  m_Device->BeginScene();
  m_Device->SetClearColor(0);
  m_Device->Clear(Gfx::CLEAR_COLOR | Gfx::CLEAR_DEPTH);
}

// Ends a menu frame without post-processing; a pending capture is not touched here and waits for
// the next FinishFrame.
void Engine::RenderOverlay() {
  if (m_Cursor) m_Cursor->Show();
  SpriteBatch::Flush();
  if (m_StatsText) m_StatsText->Draw();
}

// Culls the object for view and shadow separately, fades it by distance, sets its flags and sorts
// it into the shadow, scene or blend queue. The result is true only when it entered the scene or
// blend queue; an object queued just for its shadow returns false.
bool Engine::QueueRenderObject(IRenderObj* r, std::uint32_t m, std::uint32_t p, float x,
                               const FadeRange* fade, std::uint32_t f) {
  if (!r) return false;
  const RenderConfig& cfg = RenderConfig::Get();
  const Sphere bs = r->GetWorldSphere();
  if (f & TEST_SHADOW) {
    // A scaled copy, tested against all planes, so that an object just outside the view can still
    // cast a shadow into it; the view test below needs the unscaled sphere.
    Sphere s = bs;
    s.radius *= cfg.ShadowSpheresMul;
    if (m_Frustum.TestSphere(s, Frustum::kAllPlanes) == Frustum::kOutside) f &= ~TEST_SHADOW;
  }
  if (f & TEST_VIEW) {
    // Set first so that a false left by an earlier frame does not stick.
    r->SetVisible(true);
    if (cfg.ObjectCull && m_Frustum.TestSphere(bs, m_CullMask) == Frustum::kOutside) {
      f &= ~TEST_VIEW;
      r->SetVisible(false);
    }
  }
  if (!(f & (TEST_VIEW | TEST_SHADOW))) return false;
  // Reached only by objects that passed a test, so culled ones keep their old stamp and age.
  r->SetLastUse(m_ClockMs);

  const Vec3 pos = r->GetFrame().position;
  if (cfg.ObjectBlending && fade && fade->maxFade > 0 && m_Camera) {
    const Vec3 v = m_Camera->frame.rotation[2];
    const float len2 = Dot(v, v);
    // How level the camera's third rotation row is: 1 when horizontal, 0 when vertical. The factor
    // k then runs from 1 up to 11 (at a modifier of 1), stretching the fade distances for a steep
    // camera.
    const float level = len2 > 0 ? std::sqrt(std::fmax(0.0f, 1 - v.z * v.z / len2)) : 1.0f;
    const float k = cfg.FadeDistanceModifier * 1.1f / (level + 0.1f);
    const float farDist = fade->maxFade * 0.01f * k;
    const Vec3 eye = m_Camera->frame.position;
    const float d = std::hypot(pos.x - eye.x, pos.y - eye.y);
    if (farDist > d) {
      const float nearDist = fade->minFade * 0.01f * k;
      // Linear between the two distances, height ignored: near 30, far 50 and d 45 give a quarter
      // of x. The divisor is positive, as d lies between the two.
      if (d >= nearDist) x = x * (farDist - d) / (farDist - nearDist);
    } else {
      x = 0;
    }
  }
  r->SetOpacity(x);
  const float o = r->GetFinalOpacity();
  if (o == 0) return false;

  // The preset and shadow bits belong to one frame only; without the mask, last frame's bits would
  // survive.
  std::uint32_t flags = (r->GetFlags() & ~std::uint32_t(RF_PRESET1 | RF_PRESET2 | RF_RECEIVE_SHADOW |
                                                         RF_SHADOW_EXTRA)) | p;
  if (!(p & (RF_PRESET1 | RF_PRESET2)) && (m & 0x4)) flags |= RF_PRESET1;

  // Projected shadows (kind 0) fall only on objects whose state is not marked noshadow.
  if (cfg.Shadowmap && ((m_Shadowmap && m_Shadowmap->GetKind() != 0) || !r->GetStateFlag())) {
    const float dx = pos.x - m_EyeX, dy = pos.y - m_EyeY;
    const float q = dx * dx + dy * dy;
    if (q < m_ShadowRangeSq) {
      flags |= RF_RECEIVE_SHADOW;
      if (m & 0x20000) flags |= RF_SHADOW_EXTRA;
      // 0 at the eye, 1 at the edge of the range: 20 units away with a range of 40 gives 0.25. The
      // object is updated only when this jumps by more than half from the stored ratio.
      const float ratio = q / m_ShadowRangeSq;
      const float old = r->GetShadowDistance();
      r->SetShadowDistance(ratio);
      if (std::fabs(ratio - old) > 0.5f) r->Update();
      // Keeps a distant object out of AddCasterBounds below; whether it is drawn goes by the
      // TEST_VIEW bit instead.
      if (q > m_ShadowBoundsDistSq) r->SetVisible(false);
    }
  }
  r->SetFlags(flags);

  // An object may enter both the shadow queue and a view queue, but its skeleton is updated once
  // per call.
  bool skeletonDone = false;
  if ((flags & RF_RECEIVE_SHADOW) && (f & TEST_SHADOW) && m_ShadowQueue) {
    r->UpdateSkeleton();
    skeletonDone = true;
    r->AddToQueue(*m_ShadowQueue);
    if (m_Shadowmap && r->IsVisible() && !IsParticleObject(*r)) m_Shadowmap->AddCasterBounds(*r, m_Frustum);
  }

  bool queued = false;
  if (f & TEST_VIEW) {
    // In this mode the hook gets the object in place of the queues; with no hook installed it is
    // not drawn.
    if (cfg.ShowBlockPass && r->GetClassId() == kClassGameRenderObj) {
      // Exactly full opacity goes to the opaque queue, anything above 0.01 to the blend queue, and
      // the rest is dropped as too faint.
      if (g_Hook) g_Hook(r, p);
    } else if (o == 1.0f && m_SceneQueue) {
      if (!skeletonDone) r->UpdateSkeleton();
      r->AddToQueue(*m_SceneQueue);
      queued = true;
    } else if (o > 0.01f && m_BlendQueue) {
      if (!skeletonDone) r->UpdateSkeleton();
      r->AddToQueue(*m_BlendQueue);
      queued = true;
    }
    if (queued) r->UpdateOpacity();
  }
  return queued;
}

// Only records the request; FinishFrame carries it out. There is a single slot, so a second
// request before then replaces the first.
void Engine::RequestScreenshot(const char* path, const char* secondPath, const KOB::Box* box) {
  m_Capture.path = path ? path : "";
  m_Capture.secondPath = secondPath ? secondPath : "";
  m_Capture.box = box ? *box : KOB::Box{};
  m_Capture.kind = 0;
  m_Capture.pending = true;
}

void Engine::RequestScreenCapture() {
  m_Capture.kind = 1;
  m_Capture.pending = true;
}

void Engine::BeginUpsampledScreenshot(int scale) {
  if (m_Device) m_Device->BeginTiledCapture(scale);
}

// Each sample needs a finished frame of its own before the next call, or its position is
// overwritten in the single capture slot.
void Engine::AddUpsampledScreenshotSample(int x, int y) {
  m_Capture.sampleX = x;
  m_Capture.sampleY = y;
  m_Capture.kind = 2;
  m_Capture.pending = true;
}

bool Engine::EndUpsampledScreenshot(const char* name) {
  if (!m_Device) return false;
  const std::string path = ScreenshotPathFromScript(name);
  if (path.empty()) {
    KOB_ERROR(KOB::Debug::g_CatDebug, "EndUpsampledScreenshot: \"%s\" is not a screenshot file name",
              name ? name : "");
    // The picture is dropped all the same, as after a failed write.
    m_Device->DropTiledCapture();
    return false;
  }
  return m_Device->SaveTiledCapture(path.c_str());
}

void Engine::CarryOutCapture() {
  // Cleared before the device check, so a request made without a device is dropped rather than
  // retried every frame.
  m_Capture.pending = false;
  if (!m_Device) return;
  switch (m_Capture.kind) {
    case 0: {
      m_Device->SaveScreenshot(m_Capture.path.c_str(), nullptr);
      if (!m_Capture.secondPath.empty()) {
        const KOB::Box& b = m_Capture.box;
        // A box without width and height means none was given, and the second file then gets the
        // whole picture.
        const bool hasBox = b.max.x != b.min.x || b.max.y != b.min.y;
        m_Device->SaveScreenshot(m_Capture.secondPath.c_str(), hasBox ? &b : nullptr);
      }
      break;
    }
    case 1:
      m_Device->CaptureScreen();
      break;
    case 2:
      m_Device->CaptureTile(m_Capture.sampleX, m_Capture.sampleY);
      break;
  }
}

}  // namespace XJ
