// The render configuration's script mirror and the natives that move values between the two.
#include <cstring>

#include "TAZ/geClass.h"
#include "TAZ/geClassInstance.h"
#include "TAZ/geObject.h"
#include "TAZSC/scFuncArgs.h"
#include "TAZSC/scInit.h"
#include "TAZSC/scValueNatives.h"
#include "XJ/xjNatives.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/reRenderDevice.h"

namespace XJ {

namespace {

TAZ::KeptObject g_Mirror;

// Selects which of Member's four field pointers is set and how the value crosses: kBool, kInt and
// kPercent travel as script ints, kName as a string.
enum class Kind { kBool, kInt, kPercent, kName };

// Ties a script member's name to one RenderConfig field. Only the pointer that matches kind is set
// and the other three are null, so reading a field through any of those is undefined. Comparing
// them is fine for every kind, and TransferFromScript relies on that.
struct Member {
  const char* name;
  Kind kind;
  bool RenderConfig::*flag;
  int RenderConfig::*number;
  float RenderConfig::*percent;
  KOB::Atom RenderConfig::*text;
};

// The four makers fill Member by position, so reordering its fields means changing each of them.
constexpr Member B(const char* n, bool RenderConfig::*m) { return {n, Kind::kBool, m, nullptr, nullptr, nullptr}; }
constexpr Member I(const char* n, int RenderConfig::*m) { return {n, Kind::kInt, nullptr, m, nullptr, nullptr}; }
constexpr Member P(const char* n, float RenderConfig::*m) { return {n, Kind::kPercent, nullptr, nullptr, m, nullptr}; }
constexpr Member N(const char* n, KOB::Atom RenderConfig::*m) { return {n, Kind::kName, nullptr, nullptr, nullptr, m}; }

using C = RenderConfig;
// The 56 members, in the order the mirror is written.
const Member kMembers[] = {
    B("Shadowmap", &C::Shadowmap), B("ShowShadowmap", &C::ShowShadowmap),
    B("ShadowmapBlur", &C::ShadowmapBlur), B("ShowFrustum", &C::ShowFrustum),
    B("TerrainAABB", &C::TerrainAABB), B("MapObjects", &C::MapObjects),
    B("TerrainUseSmartBlur", &C::TerrainUseSmartBlur), B("TerrainGrid", &C::TerrainGrid),
    B("TerrainTexture", &C::TerrainTexture), B("TerrainRoadBase", &C::TerrainRoadBase),
    B("TerrainRoadBorder", &C::TerrainRoadBorder), B("TerrainCloudsShadow", &C::TerrainCloudsShadow),
    B("TerrainDebugDraw", &C::TerrainDebugDraw), B("ObjectCull", &C::ObjectCull),
    B("RenderBSpheres", &C::RenderBSpheres), B("RenderTerrainCursor", &C::RenderTerrainCursor),
    B("RenderStatistics", &C::RenderStatistics), B("DisableDiffuseMaps", &C::DisableDiffuseMaps),
    B("ShowBlockPass", &C::ShowBlockPass), B("ReloadShaders", &C::ReloadShaders),
    B("ShowSpots", &C::ShowSpots), B("ShowDebugInfo", &C::ShowDebugInfo),
    N("RenderPath", &C::RenderPath), B("Wireframe", &C::Wireframe),
    N("TextureSet", &C::TextureSet), B("ReloadTextures", &C::ReloadTextures),
    B("EnablePostprocess", &C::EnablePostprocess), B("ReloadPostprocess", &C::ReloadPostprocess),
    N("Postprocess", &C::Postprocess), B("ReloadRenderConfig", &C::ReloadRenderConfig),
    B("ObjectBlending", &C::ObjectBlending), B("UseBakedTerrain", &C::UseBakedTerrain),
    I("BakedSize", &C::BakedSize), I("BakedBlendStart", &C::BakedBlendStart),
    I("BakedBlendEnd", &C::BakedBlendEnd), B("MapRenderObjects", &C::MapRenderObjects),
    B("TerrainNormalMap", &C::TerrainNormalMap), B("RenderParticles", &C::RenderParticles),
    B("SimulateParticles", &C::SimulateParticles), N("Skybox", &C::Skybox),
    I("Anisotropy", &C::Anisotropy), I("Antialiasing", &C::Antialiasing),
    B("RenderUnfocused", &C::RenderUnfocused), B("TerrainLod", &C::TerrainLod),
    B("SortPatches", &C::SortPatches), B("ObjectBillboards", &C::ObjectBillboards),
    P("FadeDistanceModifier", &C::FadeDistanceModifier), P("DistanceModifier", &C::DistanceModifier),
    I("MaxInstanceCap", &C::MaxInstanceCap), I("ShadowRange", &C::ShadowRange),
    B("DisableUILayer", &C::DisableUILayer), I("MaxParticles", &C::MaxParticles),
    B("MaxFarZ", &C::MaxFarZ), B("ShadowmapDepth", &C::ShadowmapDepth),
    B("ShadowOnWater", &C::ShadowOnWater), B("ShadowFromTerrain", &C::ShadowFromTerrain),
};
// Stops the build when an entry is added or dropped without updating the count. It checks the
// number alone: a name paired with the wrong field of the same type still compiles.
static_assert(sizeof kMembers / sizeof kMembers[0] == 56);

}  // namespace

TAZ::GameObject* RenderConfig::CreateScriptObject() { return g_Mirror.Make("XJ"); }

TAZ::GameObject* RenderConfig::GetScriptObject() { return g_Mirror.Get(); }

void RenderConfig::DestroyScriptObject() { g_Mirror.Destroy(); }

void RenderConfig::TransferToScript(TAZ::GameObject* object) {
  if (!object) return;
  TAZ::ClassInstance& o = object->GetClassInstance();
  const RenderConfig& c = Get();
  for (const Member& m : kMembers) {
    const KOB::Atom name(m.name);
    switch (m.kind) {
      case Kind::kBool:
        o.SetMemberInt(name, c.*m.flag ? 1 : 0);
        break;
      case Kind::kInt:
        o.SetMemberInt(name, c.*m.number);
        break;
      case Kind::kPercent:
        // Truncates toward zero: 0.756 is written as 75 and comes back as about 0.75, so finer
        // digits do not survive a round trip.
        o.SetMemberInt(name, int(c.*m.percent * 100));
        break;
      case Kind::kName:
        o.SetMemberString(name, (c.*m.text).GetText());
        break;
    }
  }
}

// Reads the object into the live configuration. A member the object lacks leaves its field as it
// was, so an object carrying only some of the names can be passed.
void RenderConfig::TransferFromScript(TAZ::GameObject* object) {
  if (!object) return;
  TAZ::ClassInstance& o = object->GetClassInstance();
  RenderConfig& c = Get();
  for (const Member& m : kMembers) {
    // Wireframe is written to the object but not taken back, so setting it there has no effect.
    // For entries that are not bools flag is null and the test fails.
    if (m.flag == &C::Wireframe) continue;
    const KOB::Atom name(m.name);
    if (m.kind == Kind::kName) {
      const char* text = o.GetMemberString(name);
      if (!text) continue;
      c.*m.text = m.text == &C::RenderPath ? ResolveGpuClass(text) : KOB::Atom(text);
      continue;
    }
    const KOB::s32 value = o.GetMemberInt(name);
    // A script value that happens to equal kMissingInt is skipped too, as it cannot be told from
    // an absent member.
    if (value == TAZ::kMissingInt) continue;
    if (m.kind == Kind::kBool)
      c.*m.flag = value != 0;
    else if (m.kind == Kind::kInt)
      c.*m.number = value;
    else
      c.*m.percent = float(value) * 0.01f;
  }
  // Comes after the loop so that it overrides the cap the script supplied: on these adapters a
  // request for 8 becomes 1.
  if (RenderDevice* d = GetRenderDevice())
    if (IsLimitedInstancingAdapter(d->GetAdapterId() >> 16, d->GetAdapterDescription()))
      c.MaxInstanceCap = 1;
  // Sanitize has to see the final values, the adapter's cap included, and Apply comes last so that
  // it works from the corrected ones.
  c.Sanitize();
  Apply();
}

namespace {

using TAZSC::CInterpreter;
using TAZSC::kNativeDone;

// Copies the configuration at the moment of the call; later changes do not show in the object
// until another transfer. Without a mirror, TransferToScript ignores the null and the script gets
// handle 0.
KOB::s32 GetRenderConfig(CInterpreter& in) {
  TAZ::GameObject* mirror = RenderConfig::CreateScriptObject();
  RenderConfig::TransferToScript(mirror);
  TAZSC::Args::PushObject(in, mirror ? mirror->GetHandle() : 0);
  return kNativeDone;
}

// Shared body of the two object natives. The handle is popped in either case; one that resolves to
// no object is reported, nothing is transferred, and the native still returns kNativeDone.
template <void (*Transfer)(TAZ::GameObject*)>
KOB::s32 TransferNative(CInterpreter& in, const char* report) {
  TAZ::GameObject* object = TAZ::GameObject::FromHandle(TAZSC::Args::PopHandle(in));
  if (!object)
    TAZSC::ReportScriptError(in, "%s", report);
  else
    Transfer(object);
  return kNativeDone;
}

// The script name speaks from the object's side: the object receives the configuration, which is
// TransferToScript here.
KOB::s32 TransferFromRenderConfig(CInterpreter& in) {
  return TransferNative<&RenderConfig::TransferToScript>(
      in, "Invalid object in function object::TransferFromRenderConfig");
}

KOB::s32 TransferToRenderConfig(CInterpreter& in) {
  return TransferNative<&RenderConfig::TransferFromScript>(
      in, "Invalid object in function object::TransferToRenderConfig");
}

}  // namespace

// Each declaration must agree with the stack work above: GetRenderConfig pushes one object, the
// other two pop one and push nothing.
void RegisterRenderConfigNatives() {
  TAZSC::RegisterNative(GetRenderConfig, "object GetRenderConfig()");
  TAZSC::RegisterNative(TransferFromRenderConfig,
                        "void object::TransferFromRenderConfig(object this)");
  TAZSC::RegisterNative(TransferToRenderConfig, "void object::TransferToRenderConfig(object this)");
}

}  // namespace XJ
