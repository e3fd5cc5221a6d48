// The game object's render object: state, placement, colour and fade follow-up around the
// wrapped mesh render object.
#include "XJ/xjGameRenderObj.h"

#include <cmath>
#include <cstdio>

#include "KOB/crDebug.h"
#include "TAZ/geEntity.h"
#include "TAZ/geObject.h"
#include "TAZ/geRandom.h"
#include "TAZ/geTimeManager.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjEngine.h"
#include "XJ/xjEntity.h"
#include "XJ/xjLog.h"
#include "XJ/xjMaterial.h"
#include "XJ/xjParRenderer.h"
#include "XJ/xjParticles.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderObjGC.h"
#include "XJ/xjShader.h"
#include "XJ/xjTexture.h"

namespace XJ {

// Puts a game object on screen by wrapping a mesh render object, or a particle one when the object
// has no entity, and keeping it in step with the game object. Update compares state, colour,
// position, orientation and scale with what was last applied and passes on the differences; a new
// state goes through SetState, which swaps only the resources that differ. ApplyMaterial then
// picks the shader from the render flags. At draw time the wrapped object calls back into
// SetParams for colours, blending, culling and water. Most methods must cope with no wrapped
// object being present.
KOB::Debug::Category g_CatGameRenderObject("GameRenderObjectDbg", true, 1);

namespace {

WaterTextureSource g_WaterSource = nullptr;
// Shared by all water materials, filled on the first draw that needs them and kept from then on.
KOB::RCPtr<Texture> g_WaterBump[64];
bool g_WaterBumpLoaded = false;

// The record of the state (with fallback); hold receives it when the entity does not keep it.
StateRenderData* Fetch(TAZ::Entity* entity, int state, std::unique_ptr<StateRenderData>& hold) {
  StateRenderData* d = GetStateRenderData(entity, state, true);
  // The same test by which GetStateRenderData leaves a record unattached, so hold frees exactly
  // those. The returned pointer is then valid only as long as hold is.
  if (d && state != -1 && !entity->HasState(state)) hold.reset(d);
  return d;
}

std::int32_t AnimClockMs() {
  TAZ::IThreadManager* m = TAZ::GetThreadManager(TAZ::kAnimTime);
  return m ? m->GetTime() : 0;
}

}  // namespace

void SetWaterTextureSource(WaterTextureSource source) { g_WaterSource = source; }

// Runs from 0 to 1 across the fade: start 1000, end 3000 and now 1500 give 500 / 2000 = 0.25. An
// empty or reversed span counts as finished, which also avoids dividing by zero.
float WaterFadeBlend(std::int64_t now, std::int64_t start, std::int64_t end) {
  if (end <= start || now >= end) return 1.0f;
  if (now <= start) return 0.0f;
  return float(double(now - start) / double(end - start));
}

// Scales the time since the state began: 150 percent at time 3000 with start 1000 gives 150 * 2000
// / 100 = 3000. The product is formed in 64 bits so that it can't overflow, and the result keeps
// the low 32 bits.
std::int32_t AnimationTime(std::int32_t speedPercent, std::int32_t time, std::int32_t stateStart) {
  const std::int64_t t = std::int64_t(speedPercent) * (std::int64_t(time) - stateStart) / 100;
  return std::int32_t(std::uint32_t(std::uint64_t(t)));
}

// Each channel is a percentage, so 100 leaves a colour unchanged and 255 gives 2.55. 0xFF64C832
// becomes 1.0, 2.0 and 0.5; the alpha byte is ignored.
Vec4 ColorModifierFactors(std::uint32_t argb) {
  return {float((argb >> 16) & 0xFF) / 100.0f, float((argb >> 8) & 0xFF) / 100.0f,
          float(argb & 0xFF) / 100.0f, 0.0f};
}

// Repeats one byte in the three colour channels: 1.0 gives 0xFFFFFF and 0.5 gives int(127.999) =
// 127, so 0x7F7F7F. Opacity has to lie between 0 and 1, or the byte would spill into its
// neighbours.
std::uint32_t OpacityBlendFactor(float opacity) {
  return std::uint32_t(int(opacity * 255.0f + 0.499f)) * 0x010101u;
}

// Each frame lasts 64 ms and the cycle 4096 ms: 5000 / 64 = 78, and 78 % 64 = 14. The remainder of
// a negative time is negative, so -100 gives -1 and is moved to 63.
int WaterBumpFrame(std::int32_t animTimeMs) {
  const std::int32_t f = (animTimeMs / 64) % 64;
  return f < 0 ? f + 64 : f;
}

// Returns an index into the choices array in ApplyMaterial, so the two must keep the same order.
// RF_PRESET2 wins over RF_PRESET1, and RF_SHADOW_EXTRA does not matter beside it.
int ChooseMaterialShader(std::uint32_t flags) {
  if (flags & RF_PRESET2) return 4;
  if (flags & RF_PRESET1) return (flags & RF_SHADOW_EXTRA) ? 2 : 3;
  return (flags & RF_SHADOW_EXTRA) ? 0 : 1;
}

GameRenderObj::GameRenderObj(TAZ::GameObject* object, std::int32_t time)
    : m_Object(object), m_Time(time) {
  // The const is cast away because fetching a record may attach it to the entity.
  m_Entity = const_cast<TAZ::Entity*>(object->GetEntity());
  if (m_Entity) {
    m_State = object->GetState();
    std::unique_ptr<StateRenderData> hold;
    StateRenderData* d = Fetch(m_Entity, m_State, hold);
    // Mesh and material are both required; the animation may be null. m_HasAnimation is set before
    // SetTime, which uses it to choose the time scale.
    if (d && d->mesh && d->material) {
      m_Wrapped = d->mesh->CreateRenderObj();
      m_Wrapped->SetMesh(d->mesh.Get());
      m_Wrapped->SetMaterial(d->material.Get());
      AddParams();
      m_Wrapped->SetAnimation(d->anim.Get());
      m_HasAnimation = bool(d->anim);
      ApplyMaterial(m_State, false);
      SetTime(time);
    } else if (!d) {
      KOB::Debug::Error(g_CatXJ, "Failed GetStateRenderData for entity %s, state %s (%d)",
                        m_Entity->GetName().GetText(), TAZ::GetStateName(m_State), m_State);
    }
  } else if (Particles::HasSystem(object->GetParticles())) {
    m_Wrapped = new ParRenderObj(object->GetParticles(), object->GetAnimTimeAtCreation());
  }
  // Installs the callback, places the wrapped object and fills the colour values that AddParams
  // registered by address.
  Refresh();
  Engine* engine = GetEngine();
  if (engine && engine->GetRenderObjGC()) engine->GetRenderObjGC()->AddObject(object, this);
  // The random offset spreads the last-use times of objects created at the same moment.
  SetLastUse((engine ? engine->GetClockMs() : 0) + TAZ::AsyncRandom(200));
  m_ShadowCoef = {1, 1, 1, 1};
  Update();
}

// Leaves the collector's list before the wrapped object, which is owned here, is deleted.
GameRenderObj::~GameRenderObj() {
  Engine* engine = GetEngine();
  if (engine && engine->GetRenderObjGC()) engine->GetRenderObjGC()->RemoveObjectOf(m_Object, this);
  delete m_Wrapped;
}

// Hands over the addresses of members, so these have to outlive the registration. Each newly
// created mesh render object needs this call again.
void GameRenderObj::AddParams() {
  m_Wrapped->AddInstanceParam(KOB::Atom("ColorModifier"), InstanceShaderParam::kVector, &m_ColorFactors);
  m_Wrapped->AddInstanceParam(KOB::Atom("Opacity"), InstanceShaderParam::kFloat, &m_OpacityValue);
  m_Wrapped->AddInstanceParam(KOB::Atom("ShadowCoef"), InstanceShaderParam::kVector, &m_ShadowCoef);
}

// Ownership passes to the caller, and this object carries on without a wrapped one. Null is
// returned when there was none.
IRenderObj* GameRenderObj::DetachWrapped() {
  IRenderObj* w = m_Wrapped;
  m_Wrapped = nullptr;
  // The callback and the instance parameters point into this object, which may go first.
  if (w) {
    w->SetInstShParamsCallback(nullptr);
    w->ClearInstanceParams();
  }
  return w;
}

void GameRenderObj::SetInstShParamsCallback(IInstShParamsCallback* callback) {
  if (m_Wrapped) m_Wrapped->SetInstShParamsCallback(callback);
}
void GameRenderObj::AddToQueue(IRenderQueue& queue) {
  if (m_Wrapped) m_Wrapped->AddToQueue(queue);
}
void GameRenderObj::UpdateOpacity() { m_OpacityValue = m_Wrapped ? m_Wrapped->GetFinalOpacity() : 1.0f; }
void GameRenderObj::UpdateSkeleton() {
  if (m_Wrapped) m_Wrapped->UpdateSkeleton();
}
// Chooses the shader again and also rebinds the instance parameters to it, which the ordinary
// calls of ApplyMaterial leave out.
void GameRenderObj::Reload() { ApplyMaterial(m_State, true); }

bool GameRenderObj::GetStateFlag() const {
  if (!m_Entity) return true;
  // A state with no record on the entity is judged by the flags of the default state.
  const int s = m_Entity->GetStateRenderData(m_State) ? m_State : -1;
  return (m_Entity->GetStateFlags(s) & 1) != 0;
}

Sphere GameRenderObj::GetBoundingSphere() const { return m_Wrapped ? m_Wrapped->GetBoundingSphere() : Sphere{}; }
Box GameRenderObj::GetBoundingBox() const { return m_Wrapped ? m_Wrapped->GetBoundingBox() : Box{}; }

void GameRenderObj::SetFlags(std::uint32_t flags) {
  if (m_Wrapped) m_Wrapped->SetFlags(flags);
  IRenderObj::SetFlags(flags);
  // The shader depends on the flags, so it is chosen again, but only on a real change, as
  // ApplyMaterial fetches the record and queries the shader.
  if (flags != m_RenderFlags) {
    m_RenderFlags = flags;
    ApplyMaterial(m_State, false);
  }
}

int GameRenderObj::FindBone(const char* name) const { return m_Wrapped ? m_Wrapped->FindBone(name) : -1; }
void GameRenderObj::GetBoneMatrix(int bone, Matrix& out) const {
  if (m_Wrapped) m_Wrapped->GetBoneMatrix(bone, out);
}

// Passed on to attached objects as well; a child that is itself a GameRenderObj hands it to its
// own children in turn.
void GameRenderObj::SetOpacity(float opacity) {
  IRenderObj::SetOpacity(opacity);
  if (m_Wrapped) m_Wrapped->SetOpacity(opacity);
  for (TAZ::s32 i = 0; i < m_Object->GetAttachCount(); ++i) {
    TAZ::GameObject* child = m_Object->GetAttach(i);
    if (auto* r = child ? dynamic_cast<IRenderObj*>(child->GetRenderObj()) : nullptr) r->SetOpacity(opacity);
  }
}
float GameRenderObj::GetOpacity() const { return m_Wrapped ? m_Wrapped->GetOpacity() : 0.0f; }
float GameRenderObj::GetFinalOpacity() const { return m_Wrapped ? m_Wrapped->GetFinalOpacity() : 0.0f; }
void GameRenderObj::SetGridIndex(int index) {
  if (m_Wrapped) m_Wrapped->SetGridIndex(index);
}

// With an animation the wrapped object gets the time since the state began, scaled by speed;
// without one it gets the plain time. m_Time keeps the unscaled value for later calls.
void GameRenderObj::SetTime(std::int32_t ms) {
  m_Time = ms;
  if (!m_Wrapped) return;
  m_Wrapped->SetTime(m_HasAnimation ? AnimationTime(m_Object->GetAnimSpeedModifier(), ms,
                                                    m_Object->GetStateStartTime())
                                    : ms);
}

void GameRenderObj::UpdateColorModifier() {
  m_ColorModifier = m_Object->GetColorModifier();
  m_ColorFactors = ColorModifierFactors(m_ColorModifier);
}

// Brings a new wrapped object up to date. The change flags have to be set before Update, which
// reads the pending changes and clears the position and orientation flags once applied.
void GameRenderObj::Refresh() {
  if (m_Entity && m_Wrapped) m_Wrapped->SetInstShParamsCallback(this);
  m_Object->SetChangeFlags(7);
  Update();
  UpdateWorldBounds();
  UpdateColorModifier();
}

// Chooses the shader for the state's material from the render flags. The state is a parameter
// because SetState calls this before m_State has changed.
void GameRenderObj::ApplyMaterial(int state, bool rebind) {
  if (!m_Entity || !m_Wrapped) return;
  std::unique_ptr<StateRenderData> hold;
  StateRenderData* d = Fetch(m_Entity, state, hold);
  if (!d || !d->material) return;
  Material* m = d->material.Get();
  Shader* choices[5] = {m->shadowShader.Get(), m->noShadowShader.Get(), m->baseShadowShader.Get(),
                        m->baseNoShadowShader.Get(), m->highlightShader.Get()};
  // A value with all bits set is treated as no flags and gives index 1. Taken literally it would
  // match RF_PRESET2 and select the highlight shader.
  Shader* shader = choices[ChooseMaterialShader(m_RenderFlags == 0xFFFFFFFFu ? 0 : m_RenderFlags)];
  if (!shader) shader = m->shadowShader.Get();
  m_Wrapped->SetShader(shader);
  if (rebind) m_Wrapped->BindInstanceParams(shader);
  // Noted once per shader so that SetParams sets only the colour masks the shader has.
  m_ColorMaskBits = 0;
  if (shader && shader->HasParam("ColorMask1", PK_VECTOR)) m_ColorMaskBits |= 1;
  if (shader && shader->HasParam("ColorMask2", PK_VECTOR)) m_ColorMaskBits |= 2;
}

// Compares the records of the old and new state and replaces only what differs, so states sharing
// a mesh keep the wrapped object. A state the entity lacks changes nothing.
void GameRenderObj::SetState(int state) {
  if (!m_Entity || !m_Entity->HasState(state)) return;
  // Both holders live to the end of the method, so records the entity does not keep stay valid
  // while they are compared.
  std::unique_ptr<StateRenderData> holdNew, holdOld;
  StateRenderData* next = Fetch(m_Entity, state, holdNew);
  StateRenderData* old = m_State != -1 ? Fetch(m_Entity, m_State, holdOld) : nullptr;
  if (!next) return;
  const bool first = !old;
  bool meshChange = false;
  // Records share resources by pointer, so equal pointers mean the same mesh. A new wrapped object
  // starts empty, hence a mesh change also forces material and animation to be set below.
  if (first || !m_Wrapped || old->mesh != next->mesh) {
    delete m_Wrapped;
    m_Wrapped = next->mesh ? next->mesh->CreateRenderObj() : nullptr;
    meshChange = true;
    if (m_Wrapped) {
      m_Wrapped->SetMesh(next->mesh.Get());
      m_Object->SetChangeFlags(~0u);
      m_Wrapped->SetInstShParamsCallback(this);
      AddParams();
    }
  }
  if (m_Wrapped && (first || meshChange || old->material != next->material)) {
    m_Wrapped->SetMaterial(next->material.Get());
    ApplyMaterial(state, false);
  }
  if (m_Wrapped && (first || meshChange || old->anim != next->anim)) {
    m_Wrapped->SetAnimation(next->anim.Get());
    m_Wrapped->SetTime(m_Time);
    m_HasAnimation = bool(next->anim);
  }
  // Bone indices belong to one mesh, so children that follow a bone look theirs up again by name.
  // A child whose bone is missing is released from it and the failure is logged.
  for (TAZ::s32 i = 0; m_Wrapped && i < m_Object->GetAttachCount(); ++i) {
    TAZ::GameObject* child = m_Object->GetAttach(i);
    auto* r = child && child->FollowsBone() ? dynamic_cast<GameRenderObj*>(child->GetRenderObj()) : nullptr;
    if (!r) continue;
    const KOB::Atom& bone = m_Entity->GetSpotBoneName(child->GetAttachSpot());
    r->m_BoneIndex = m_Wrapped->FindBone(bone.GetText());
    if (r->m_BoneIndex == -1) {
      child->ClearBoneAttach();
      KOB::Debug::ErrorEx(g_CatGameRenderObject, 1,
                          "Spot '%s' for '%s'(state: '%s') can't find bone '%s' in the mesh '%s'!",
                          m_Entity->GetSpotName(child->GetAttachSpot()).GetText(),
                          m_Entity->GetName().GetText(), TAZ::GetStateName(state), bone.GetText(),
                          m_Entity->GetStateMeshName(state));
    }
  }
  // Must come before Refresh: that calls Update, which compares the object's state with m_State
  // and would otherwise enter SetState again.
  m_State = state;
  if (meshChange) Refresh();
  // Replaces the plain time set with the animation by the one scaled for the new state.
  SetTime(m_Time);
}

// Looks in the parent's mesh for the bone of the spot this object hangs on. With no parent render
// object or entity it just gives -1, while a bone missing from the mesh also ends the attachment.
int GameRenderObj::FindSpotBone() {
  TAZ::GameObject* parent = m_Object->GetParent();
  auto* pr = parent ? dynamic_cast<IRenderObj*>(parent->GetRenderObj()) : nullptr;
  if (!pr || !parent->GetEntity()) return -1;
  const TAZ::Entity* pe = parent->GetEntity();
  const KOB::Atom& bone = pe->GetSpotBoneName(m_Object->GetAttachSpot());
  const int index = pr->FindBone(bone.GetText());
  if (index == -1) {
    m_Object->ClearBoneAttach();
    KOB::Debug::ErrorEx(g_CatGameRenderObject, 1,
                        "Spot '%s' for '%s'(state: '%s') can't find bone '%s' in the mesh '%s'!",
                        pe->GetSpotName(m_Object->GetAttachSpot()).GetText(), pe->GetName().GetText(),
                        TAZ::GetStateName(parent->GetState()), bone.GetText(),
                        pe->GetStateMeshName(parent->GetState()));
  }
  return index;
}

void GameRenderObj::Update() {
  // State comes first, since it may replace the wrapped object that the rest of this method
  // places.
  if (m_Object->GetState() != m_State) SetState(m_Object->GetState());
  if (m_Object->GetColorModifier() != m_ColorModifier) UpdateColorModifier();
  bool changed = false;
  Frame& frame = GetFrame();
  if (m_Wrapped) {
    UpdateOpacity();
    const float scale = float(m_Object->GetWorldScale());
    if (m_Object->FollowsBone() && m_Object->GetParent()) {
      TAZ::GameObject* parent = m_Object->GetParent();
      auto* pr = dynamic_cast<IRenderObj*>(parent->GetRenderObj());
      // Without a render object the parent has no bones to follow, so this object keeps its last
      // placement.
      if (!pr) return;
      if (m_BoneIndex == -1) m_BoneIndex = FindSpotBone();
      if (m_BoneIndex != -1) {
        Matrix bone;
        pr->GetBoneMatrix(m_BoneIndex, bone);
        Matrix b4 = Matrix::Identity();
        // Turns the 3x4 bone matrix into a 4x4 one with rows and columns swapped: the offset in
        // bone.m[0][3] lands in b4.m[3][0], the bottom row, as the multiplication below expects.
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 4; ++c) b4.m[c][r] = bone.m[r][c];
        Matrix spot;
        parent->GetEntity()->GetSpotMatrix(m_Object->GetAttachSpot(), spot.m);
        // Factors apply from left to right: the spot's offset within the bone, then the bone, then
        // the parent's place in the world.
        Matrix world = spot * b4 * pr->GetFrame().GetMatrix();
        // Scale is a percentage, so 150 gives 1.5. Multiplying from the left scales the object
        // about its own origin and leaves its offset from the bone alone.
        if (scale != 100.0f) {
          Matrix s = Matrix::Identity();
          s.m[0][0] = s.m[1][1] = s.m[2][2] = scale / 100.0f;
          world = s * world;
        }
        frame.SetFromMatrix(world);
      }
      // Set on each pass, because the parent or its bone may have moved without any change flag on
      // this object.
      changed = true;
    } else {
      if (m_Object->IsPosChanging()) {
        const KOB::Point p = m_Object->GetPosAt(m_Time);
        // Game positions are hundredths of the renderer's unit: 250 becomes 2.5. The flag is
        // cleared afterwards so that an unchanged position isn't applied again.
        frame.SetPosition({p.x * 0.01f, p.y * 0.01f, p.z * 0.01f});
        m_Object->ClearChangeFlags(TAZ::GameObject::kChangedPos);
        changed = true;
      }
      if (m_Object->IsOrientationChanging()) {
        // The orientation is in degrees and is turned into radians: 90 becomes about 1.5708.
        frame.SetRotation(MatrixRotationZ(float(m_Object->GetOrientationAt(m_Time)) * 3.14159265f / 180.0f));
        m_Object->ClearChangeFlags(TAZ::GameObject::kChangedOrientation);
        changed = true;
      }
      if (scale != m_LastScale) {
        m_LastScale = scale;
        frame.SetScale(scale / 100.0f);
        changed = true;
      }
    }
  }
  const float ratio = GetShadowDistance();
  m_ShadowCoef = {ratio, ratio, ratio, ratio};
  // A mesh object gets the frame only when something changed. Without an entity the frame is
  // copied and the wrapped object updated on each call.
  if (m_Wrapped && (changed || !m_Entity)) {
    m_Wrapped->GetFrame() = frame;
    if (!m_Entity) m_Wrapped->Update();
  }
  // The wrapped object goes first, because the bounding sphere and box reported here are its own.
  if (m_Wrapped) m_Wrapped->UpdateWorldBounds();
  UpdateWorldBounds();
}

// Called back with the shader about to draw. Colour masks are set for each shader; blending,
// culling and water are left out for shadow map shaders.
void GameRenderObj::SetParams(Shader* shader) {
  if (!shader) return;
  if (m_ColorMaskBits & 1) {
    const Vec4 c = ColorToVector(m_Object->GetColor1());
    shader->SetVector("ColorMask1", &c.x);
  }
  if (m_ColorMaskBits & 2) {
    const Vec4 c = ColorToVector(m_Object->GetColor2());
    shader->SetVector("ColorMask2", &c.x);
  }
  if (shader->isShadowmapShader || !m_Wrapped) return;
  Engine* engine = GetEngine();
  RenderDevice* device = engine ? engine->GetDevice() : nullptr;
  const float opacity = m_Wrapped->GetFinalOpacity();
  Material* material = m_Wrapped->GetMaterial();
  if (device) {
    // The blend factor matters only for a partly transparent object, whereas culling is set each
    // time because the device keeps the value of the previous draw.
    if (opacity < 1.0f) device->SetRenderState(Gfx::ST_BLENDFACTOR, OpacityBlendFactor(opacity));
    // One-sided materials cull as their effect's pass says: the effects name the winding the
    // sample meshes are built with.
    device->SetRenderState(Gfx::ST_CULL, material && material->twoSided ? Gfx::CULL_NONE : shader->GetPassCull());
  }
  if (!material || !material->water) return;
  const WaterTextures w = g_WaterSource ? g_WaterSource() : WaterTextures{};
  Shader::TextureSource refl, refl2;
  refl.texture = w.current;
  // With no previous reflection the current one fills both slots, so blending between them changes
  // nothing.
  refl2.texture = w.previous ? w.previous : w.current;
  shader->SetTextureSource("WaterRefl", refl);
  shader->SetTextureSource("WaterRefl2", refl2);
  static const KOB::Atom kDX7("GPU_DX7");
  // This path takes the blend as a single float and uses no bump frames, so they aren't loaded for
  // it.
  if (RenderConfig::Get().RenderPath == kDX7) {
    shader->SetFloat("WaterBlendFactor", w.blend);
    return;
  }
  if (!g_WaterBumpLoaded && engine && engine->GetTextureCache()) {
    // Set before the loop, so the 64 files, frame00 to frame63, are requested once even if some
    // fail to load.
    g_WaterBumpLoaded = true;
    char name[64];
    for (int i = 0; i < 64; ++i) {
      std::snprintf(name, sizeof name, "Textures/water/ps11waterbump/frame%02i.dds", i);
      g_WaterBump[i] = engine->GetTextureCache()->GetTexture(name);
    }
  }
  Shader::TextureSource bump;
  bump.texture = g_WaterBump[WaterBumpFrame(AnimClockMs())].Get();
  shader->SetTextureSource("WaterBump", bump);
  const float blend[4] = {w.blend, w.blend, w.blend, w.blend};
  shader->SetVector("WaterBlend", blend);
}

// The caller receives a new object to own, or null when there is no game object.
TAZ::IRenderObj* CreateGameRenderObj(TAZ::GameObject* object) {
  return object ? new GameRenderObj(object, TAZ::GameObject::GetTime()) : nullptr;
}

}  // namespace XJ
