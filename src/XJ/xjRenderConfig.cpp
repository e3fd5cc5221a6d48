/*
 * Turns the settings section into one current set of renderer values and keeps a second copy of
 * what was last applied. Read fills the current copy and ends in Sanitize, so numeric ranges hold
 * before use. Apply compares the two copies, calls the device or raises reload flags for what
 * differs, then makes them equal again. The named switches live in a map of their own that neither
 * Read nor Destroy touches.
 */
#include "XJ/xjRenderConfig.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "KOB/crDebug.h"
#include "XJ/xjLog.h"
#include "TAZ/geSceneParams.h"
#include "XJ/reRenderDevice.h"

namespace XJ {

namespace {

const char* kSection = "RenderConfig";

// Create and Destroy assign into this object instead of replacing it, so a reference from Get
// stays valid and sees the new values.
RenderConfig& Current() {
  static RenderConfig config;
  return config;
}
RenderConfig& Previous() {
  static RenderConfig config;
  return config;
}

std::map<std::string, bool>& Switches() {
  static std::map<std::string, bool> switches;
  return switches;
}

// Defaults of keys that a configuration may leave out.
constexpr int kDefaultShadowRange = 12000;
constexpr int kDefaultShadowmapSize = 1024;
constexpr int kDefaultMaxParticles = 10000;
constexpr int kDefaultBakedBlendStart = 100;
constexpr int kDefaultBakedBlendEnd = 150;
constexpr float kDefaultFogStart = 10.0f;
constexpr float kDefaultFogEnd = 430.0f;
constexpr float kDefaultSunMinHeight = 10.0f;
constexpr float kDefaultSunMaxHeight = 170.0f;
constexpr int kDefaultMaxInstanceCap = 8;
const char* kDefaultSkybox = "terrain/sky/mountain/morning";

bool GetBoolKey(KOB::IIni* ini, const char* key) { return ini && ini->GetInt(kSection, key) != 0; }
int GetIntKey(KOB::IIni* ini, const char* key) { return ini ? ini->GetInt(kSection, key) : 0; }
float GetFloatKey(KOB::IIni* ini, const char* key) { return ini ? ini->GetFloat(kSection, key) : 0.0f; }
// Tells a written 0 from an absent key: MaxParticles = 0 stays 0, while a missing one becomes
// 10000.
bool HasKey(KOB::IIni* ini, const char* key) { return ini && ini->GetString(kSection, key); }
KOB::Atom GetNameKey(KOB::IIni* ini, const char* key) {
  const char* text = ini ? ini->GetString(kSection, key) : nullptr;
  return text ? KOB::Atom(text) : KOB::Atom::Empty();
}
std::uint32_t GetColorKey(KOB::IIni* ini, const char* key) {
  return ini ? ini->GetColor(kSection, key) : 0;
}

// Numbers read from a file may be anything: NaN never passes a range check, so it goes first.
float ClampF(float v, float lo, float hi, float fallback) {
  // Infinities also take the fallback, not the nearest limit. The caller must pass lo no greater
  // than hi, as std::clamp requires.
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, lo, hi);
}

}  // namespace

RenderConfig& RenderConfig::Get() { return Current(); }
RenderConfig& RenderConfig::GetPrevious() { return Previous(); }

void RenderConfig::Create(KOB::IIni* settings) {
  // Clearing first matters for fields Read does not assign, such as Changed, which would otherwise
  // carry over from an earlier run.
  Current() = RenderConfig{};
  Previous() = RenderConfig{};
  Read(settings);
  Previous() = Current();
}

void RenderConfig::Destroy() {
  Current() = RenderConfig{};
  Previous() = RenderConfig{};
}

// Reload flags are cleared along the way, so a request still pending is dropped; Apply raises it
// again only if the value differs from the previous copy.
void RenderConfig::Read(KOB::IIni* ini) {
  RenderConfig& c = Current();
  c.Shadowmap = GetBoolKey(ini, "Shadowmap");
  c.ShadowmapSize = HasKey(ini, "ShadowmapSize") ? GetIntKey(ini, "ShadowmapSize") : kDefaultShadowmapSize;
  c.ShadowmapBlur = GetBoolKey(ini, "ShadowmapBlur");
  c.ShowShadowmap = GetBoolKey(ini, "ShowShadowmap");
  c.ShadowmapDepth = GetBoolKey(ini, "ShadowmapDepth");
  c.ShadowOnWater = GetBoolKey(ini, "ShadowOnWater");
  c.ShadowFromTerrain = GetBoolKey(ini, "ShadowFromTerrain");
  const int range = GetIntKey(ini, "ShadowRange");
  // The file counts in hundreds: 50 gives 5000, and 0 or a missing key gives 12000. Multiplying as
  // long long keeps a huge value from overflowing before it is held to 10000000.
  c.ShadowRange = range ? int(std::clamp<long long>(range * 100LL, 100, 10000000)) : kDefaultShadowRange;
  c.ShadowBias = GetFloatKey(ini, "ShadowBias");
  c.ShowFrustum = GetBoolKey(ini, "ShowFrustum");
  c.TerrainAABB = GetBoolKey(ini, "TerrainAABB");
  c.MapObjects = GetBoolKey(ini, "MapObjects");
  c.terrainPass = 0;
  c.TerrainUseSmartBlur = GetBoolKey(ini, "TerrainUseSmartBlur");
  c.TerrainGrid = GetBoolKey(ini, "TerrainGrid");
  c.ReloadShaders = false;
  c.TerrainTexture = GetBoolKey(ini, "TerrainTexture");
  c.TerrainRoadBase = GetBoolKey(ini, "TerrainRoadBase");
  c.TerrainRoadBorder = GetBoolKey(ini, "TerrainRoadBorder");
  c.TerrainCloudsShadow = GetBoolKey(ini, "TerrainCloudsShadow");
  c.TerrainDebugDraw = GetBoolKey(ini, "TerrainDebugDraw");
  c.ObjectCull = GetBoolKey(ini, "ObjectCull");
  c.RenderBSpheres = GetBoolKey(ini, "RenderBSpheres");
  c.RenderTerrainCursor = GetBoolKey(ini, "RenderTerrainCursor");
  c.RenderStatistics = GetBoolKey(ini, "RenderStatistics");
  c.DisableDiffuseMaps = GetBoolKey(ini, "DisableDiffuseMaps");
  c.ShowBlockPass = GetBoolKey(ini, "ShowBlockPass");
  c.ShowSpots = GetBoolKey(ini, "ShowSpots");
  c.ShowDebugInfo = GetBoolKey(ini, "ShowDebugInfo");
  c.Wireframe = GetBoolKey(ini, "Wireframe");
  c.ReloadTextures = false;
  c.ReloadPostprocess = false;
  c.EnablePostprocess = GetBoolKey(ini, "EnablePostprocess");
  // Stores the resolved class, not the requested text, so Apply asks for a shader reload only when
  // the effective class changes.
  c.RenderPath = ResolveGpuClass(GetNameKey(ini, "RenderPath").GetText());
  c.TextureSet = GetNameKey(ini, "TextureSet");
  c.Postprocess = GetNameKey(ini, "Postprocess");
  c.ReloadRenderConfig = false;
  c.ObjectBlending = GetBoolKey(ini, "ObjectBlending");
  c.UseBakedTerrain = GetBoolKey(ini, "UseBakedTerrain");
  c.BakedSize = GetIntKey(ini, "BakedSize");
  c.BakedBlendStart = HasKey(ini, "BakedBlendStart") ? GetIntKey(ini, "BakedBlendStart") : kDefaultBakedBlendStart;
  c.BakedBlendEnd = HasKey(ini, "BakedBlendEnd") ? GetIntKey(ini, "BakedBlendEnd") : kDefaultBakedBlendEnd;
  c.TerrainNormalMap = GetBoolKey(ini, "TerrainNormalMap");
  c.MapRenderObjects = GetBoolKey(ini, "MapRenderObjects");
  c.RenderParticles = GetBoolKey(ini, "RenderParticles");
  c.SimulateParticles = GetBoolKey(ini, "SimulateParticles");
  c.Antialiasing = GetIntKey(ini, "Antialiasing");
  c.Anisotropy = GetIntKey(ini, "Anisotropy");
  c.RenderUnfocused = GetBoolKey(ini, "RenderUnfocused");
  c.TerrainLod = GetBoolKey(ini, "TerrainLod");
  c.SortPatches = GetBoolKey(ini, "SortPatches");
  c.ObjectBillboards = GetBoolKey(ini, "ObjectBillboards");
  // A missing modifier leaves distances as they are (100 %).
  c.FadeDistanceModifier = HasKey(ini, "FadeDistanceModifier") ? GetIntKey(ini, "FadeDistanceModifier") * 0.01f : 1.0f;
  // Percent becomes a factor: 50 gives 0.5. A written 0 is raised to 0.01 by Sanitize.
  c.DistanceModifier = HasKey(ini, "DistanceModifier") ? GetIntKey(ini, "DistanceModifier") * 0.01f : 1.0f;
  c.MaxInstanceCap = GetIntKey(ini, "MaxInstanceCap");
  if (c.MaxInstanceCap < 1) c.MaxInstanceCap = kDefaultMaxInstanceCap;
  // Must follow the default above, so that the adapter limit of 1 wins over both the setting and
  // the default. The vendor is the upper half of the adapter id.
  if (RenderDevice* d = GetRenderDevice())
    if (IsLimitedInstancingAdapter(d->GetAdapterId() >> 16, d->GetAdapterDescription()))
      c.MaxInstanceCap = 1;
  c.DisableUILayer = false;
  c.ShadowSpheresMul = GetFloatKey(ini, "ShadowSpheresMul");
  // Written as a negated test so that NaN, which fails every comparison, also ends as 1.
  if (!(c.ShadowSpheresMul >= 1.0f)) c.ShadowSpheresMul = 1.0f;
  c.MaxParticles = HasKey(ini, "MaxParticles") ? GetIntKey(ini, "MaxParticles") : kDefaultMaxParticles;
  c.MaxFarZ = GetBoolKey(ini, "MaxFarZ");

  // The sun: a missing limit takes its default, limits given the wrong way round are swapped,
  // and the height stays between them.
  c.SunWidthAngle = ClampF(GetFloatKey(ini, "SunWidthAngle"), 0, 360, 0);
  float lo = HasKey(ini, "SunMinHeightAngle") ? GetFloatKey(ini, "SunMinHeightAngle") : kDefaultSunMinHeight;
  float hi = HasKey(ini, "SunMaxHeightAngle") ? GetFloatKey(ini, "SunMaxHeightAngle") : kDefaultSunMaxHeight;
  lo = ClampF(lo, 0, 180, kDefaultSunMinHeight);
  hi = ClampF(hi, 0, 180, kDefaultSunMaxHeight);
  // Limits of 120 and 60 become 60 and 120. The next two lines then keep the lower limit at 10 or
  // more and the upper at 170 or less.
  if (hi < lo) std::swap(lo, hi);
  if (!(lo > 10)) lo = 10;
  if (!(hi < 170)) hi = 170;
  // Two limits beyond the same end would now be crossed: 2 and 5 have become 10 and 5, and this
  // makes them 10 and 10, a valid range for the height below.
  if (hi < lo) hi = lo;
  c.SunMinHeightAngle = lo;
  c.SunMaxHeightAngle = hi;
  c.SunHeightAngle = HasKey(ini, "SunHeightAngle") ? GetFloatKey(ini, "SunHeightAngle") : 90.0f;
  c.SunHeightAngle = ClampF(c.SunHeightAngle, lo, hi, 90.0f);

  c.FogStart = HasKey(ini, "FogStart") ? GetFloatKey(ini, "FogStart") : kDefaultFogStart;
  c.FogEnd = HasKey(ini, "FogEnd") ? GetFloatKey(ini, "FogEnd") : kDefaultFogEnd;
  c.NearZ = GetFloatKey(ini, "NearZ");
  if (c.NearZ == 0) c.NearZ = 1.0f;
  c.FarZ = GetFloatKey(ini, "FarZ");
  if (c.FarZ == 0) c.FarZ = 1000.0f;
  float fov = GetFloatKey(ini, "FovAngle");
  if (fov == 0) fov = 90.0f;
  // Degrees to radians, the factor being pi / 180: the default of 90 is stored as about 1.5708.
  c.FovAngle = fov * 0.017453292519943278f;
  c.SunColor = GetColorKey(ini, "SunColor");
  c.SunBackColor = GetColorKey(ini, "SunBackColor");
  c.SkyColor = GetColorKey(ini, "SkyColor");
  // Without a key of its own, this colour follows SkyColor.
  c.SkyColorUnits = GetColorKey(ini, HasKey(ini, "SkyColorUnits") ? "SkyColorUnits" : "SkyColor");
  c.FogColor = GetColorKey(ini, "FogColor");
  const float darkness = GetFloatKey(ini, "ShadowDarkness");
  // Bounded before the cast because converting an out-of-range float to int is undefined. The
  // fraction is cut, so 45.9 gives 45, and Sanitize narrows the result to 0..100.
  c.ShadowDarkness = std::isfinite(darkness) ? int(std::clamp(darkness, -1e6f, 1e6f)) : 0;
  c.Skybox = HasKey(ini, "Skybox") ? GetNameKey(ini, "Skybox") : KOB::Atom(kDefaultSkybox);
  c.Sanitize();
}

// Apply runs this again because the fields are public and may have been changed since Read. Order
// matters where one bound depends on another field: the start or near value is settled before its
// partner.
void RenderConfig::Sanitize() {
  ShadowmapSize = std::clamp(ShadowmapSize, 128, 4096);
  ShadowRange = std::clamp(ShadowRange, 100, 10000000);
  BakedSize = std::clamp(BakedSize, 0, 4096);
  BakedBlendStart = std::clamp(BakedBlendStart, 0, 1000000);
  // The end stays at least 1 past the start: 200 and 150 become 200 and 201. The upper limit is
  // one above that of the start, so the range is valid even at 1000000.
  BakedBlendEnd = std::clamp(BakedBlendEnd, BakedBlendStart + 1, 1000001);
  Antialiasing = std::clamp(Antialiasing, 0, 2);
  Anisotropy = std::clamp(Anisotropy, 0, 2);
  MaxInstanceCap = std::clamp(MaxInstanceCap, 1, 256);
  MaxParticles = std::clamp(MaxParticles, 0, 1000000);
  FadeDistanceModifier = ClampF(FadeDistanceModifier, 0.01f, 100.0f, 1.0f);
  DistanceModifier = ClampF(DistanceModifier, 0.01f, 100.0f, 1.0f);
  ShadowSpheresMul = ClampF(ShadowSpheresMul, 1.0f, 100.0f, 1.0f);
  ShadowBias = ClampF(ShadowBias, -1.0f, 1.0f, 0.0f);
  NearZ = ClampF(NearZ, 0.01f, 1000.0f, 1.0f);
  // Uses the NearZ bounded just above, keeping the far plane at least one unit behind it and the
  // depth range from collapsing to zero.
  FarZ = ClampF(FarZ, NearZ + 1.0f, 100000.0f, 1000.0f);
  // Limits of 1 and 179 degrees keep clear of 0 and 180, where the tangent of half the angle is
  // zero or unbounded and no perspective projection exists.
  FovAngle = ClampF(FovAngle, 1 * 0.017453292519943278f, 179 * 0.017453292519943278f,
                    90 * 0.017453292519943278f);
  FogStart = ClampF(FogStart, 0.0f, 100000.0f, kDefaultFogStart);
  // Fog may end where it starts but not before: a start of 500 with an end of 430 gives 500 for
  // both.
  FogEnd = ClampF(FogEnd, FogStart, 100000.0f, kDefaultFogEnd);
  ShadowDarkness = std::clamp(ShadowDarkness, 0, 100);
  terrainPass = std::max(terrainPass, 0);
  // An empty name passes the test, so once a bad name has been replaced, later calls do not log it
  // again.
  if (!IsPlainName(TextureSet.GetText())) {
    KOB_ERROR(g_CatXJ, "TextureSet \"%s\" is not a plain folder name; the default set is used",
              TextureSet.GetText());
    TextureSet = KOB::Atom::Empty();
  }
}

void RenderConfig::Reload(KOB::IIni* settings) {
  // Unlike in Create, the previous copy is left alone here, so that Apply can find what the new
  // settings changed.
  Read(settings);
  Apply();
}

void RenderConfig::Apply() {
  RenderConfig& c = Current();
  const RenderConfig& p = Previous();
  // Bounding comes before comparing: an Anisotropy of 5 becomes 2, and if 2 was already applied
  // the device is not called.
  c.Sanitize();
  if (c.Anisotropy != p.Anisotropy)
    if (RenderDevice* d = GetRenderDevice()) d->SetAnisotropy(c.Anisotropy);
  // The flags are only raised here, so one set by other code before Apply is kept.
  if (c.RenderPath != p.RenderPath) c.ReloadShaders = c.ReloadPostprocess = true;
  if (c.TextureSet != p.TextureSet) c.ReloadTextures = true;
  if (c.Postprocess != p.Postprocess) c.ReloadPostprocess = true;
  // Has to come last, because p refers to this same object and the comparisons above need the old
  // values.
  Previous() = c;
}

void RenderConfig::FillSceneParams(TAZ::SceneParams& params) const {
  // The fraction is cut before scaling, so a FogEnd of 430.7 gives 43000. Distances are scaled by
  // 100 and the sun angles below by 1000.
  params.fogStart.SetConstant(int(FogStart) * 100);
  params.fogEnd.SetConstant(int(FogEnd) * 100);
  params.farPlane.SetConstant(int(FarZ) * 100);
  params.shadowDarkness.SetConstant(ShadowDarkness);
  params.fogColor.SetConstant(FogColor);
  params.sunColor.SetConstant(SunColor);
  params.skyColor.SetConstant(SkyColor);
  params.skyColorUnits.SetConstant(SkyColorUnits);
  params.sunWidthAngle.SetConstant(int(SunWidthAngle) * 1000);
  params.sunHeightAngle.SetConstant(int(SunHeightAngle) * 1000);
  params.skyName = Skybox.GetText();
  params.set = true;
}

KOB::Atom RenderConfig::ResolveGpuClass(const char* requested) {
  return ResolveGpuClass(requested, GetPixelShaderVersion());
}

// The device's limit is tested together with the request, lowest class first: GPU_DX9 asked for at
// version 0x104 gives GPU_DX81, while GPU_DX7 at 0x300 stays GPU_DX7. A null or unknown name gets
// the best class the version allows.
KOB::Atom RenderConfig::ResolveGpuClass(const char* requested, int version) {
  const std::string r = requested ? requested : "";
  if (version == 0 || r == "GPU_DX7") return KOB::Atom("GPU_DX7");
  if (version < 0x200 || r == "GPU_DX81") return KOB::Atom("GPU_DX81");
  return KOB::Atom("GPU_DX9");
}

bool RenderConfig::GetBool(const char* name) {
  // An existing entry is left untouched, so asking never resets a switch. A null name shares the
  // entry of the empty string.
  return Switches().try_emplace(name ? name : "", false).first->second;
}

void RenderConfig::SetBool(const char* name, bool value) { Switches()[name ? name : ""] = value; }

void RenderConfig::ToggleBool(const char* name) {
  // A name not seen before starts as false and therefore comes out of its first toggle as true.
  bool& v = Switches().try_emplace(name ? name : "", false).first->second;
  v = !v;
}

void RenderConfig::ClearBools() { Switches().clear(); }

int GetPixelShaderVersion() {
  // The device layer takes the modern paths on every back end.
  if (RenderDevice* d = GetRenderDevice())
    if (d->GetGfx()) return d->GetGfx()->GetShaderModel();
  // Also the answer while no device exists, so a configuration read that early resolves to GPU_DX9
  // unless a lower class is requested.
  return 0x300;
}

bool IsLimitedInstancingAdapter(std::uint32_t vendorId, const char* description) {
  // The vendor is checked first because the model numbers are matched anywhere in the description
  // and could occur in another vendor's names.
  if (vendorId != 0x1002 || !description) return false;
  return std::strstr(description, "9250") || std::strstr(description, "9200") ||
         std::strstr(description, "9000");
}

bool IsPlainName(const char* name) {
  // Null and empty names count as plain and stand for no choice. Dots and slashes are refused
  // below, so an accepted name cannot lead to another folder.
  if (!name) return true;
  for (const char* p = name; *p; ++p) {
    // std::isalnum is undefined for negative values, which a plain char can hold for bytes above
    // 127.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  }
  return std::strlen(name) <= 64;
}

}  // namespace XJ
