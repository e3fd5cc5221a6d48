// The render configuration: the renderer's switches and tuning values from section
// "RenderConfig", the copy last applied (to notice what changed), named boolean switches for
// debugging code and scripts, and the GPU class rule.
#pragma once
#include <cstdint>

#include "KOB/crAtom.h"
#include "KOB/crIni.h"

namespace TAZ {
struct SceneParams;
class GameObject;
}

namespace XJ {

struct RenderConfig {
  bool Shadowmap = false;
  int ShadowmapSize = 0;
  bool ShadowmapBlur = false;
  bool ShowShadowmap = false;
  bool ShadowmapDepth = false;
  bool ShadowOnWater = false;
  bool ShadowFromTerrain = false;
  int ShadowRange = 0;
  float ShadowBias = 0;
  bool ShowFrustum = false;
  bool TerrainAABB = false;
  bool MapObjects = false;
  int terrainPass = 0;
  bool TerrainUseSmartBlur = false;
  bool TerrainGrid = false;
  bool ReloadShaders = false;
  bool TerrainTexture = false;
  bool TerrainRoadBase = false;
  bool TerrainRoadBorder = false;
  bool TerrainCloudsShadow = false;
  bool TerrainDebugDraw = false;
  bool ObjectCull = false;
  bool RenderBSpheres = false;
  bool RenderTerrainCursor = false;
  bool RenderStatistics = false;
  bool DisableDiffuseMaps = false;
  bool ShowBlockPass = false;
  bool ShowSpots = false;
  bool ShowDebugInfo = false;
  bool Wireframe = false;
  bool ReloadTextures = false;
  bool ReloadPostprocess = false;
  bool EnablePostprocess = false;
  KOB::Atom RenderPath;
  KOB::Atom TextureSet;
  KOB::Atom Postprocess;
  bool ReloadRenderConfig = false;
  bool ObjectBlending = false;
  bool UseBakedTerrain = false;
  int BakedSize = 0;
  int BakedBlendStart = 0;
  int BakedBlendEnd = 0;
  bool TerrainNormalMap = false;
  bool MapRenderObjects = false;
  bool RenderParticles = false;
  bool SimulateParticles = false;
  int Antialiasing = 0;
  int Anisotropy = 0;
  bool RenderUnfocused = false;
  // Set when the configuration was changed behind the settings; the game's loop applies the
  // settings again and clears it.
  bool Changed = false;
  bool TerrainLod = false;
  bool SortPatches = false;
  bool ObjectBillboards = false;
  float FadeDistanceModifier = 0;
  float DistanceModifier = 0;
  int MaxInstanceCap = 0;
  bool DisableUILayer = false;
  float ShadowSpheresMul = 0;
  int MaxParticles = 0;
  bool MaxFarZ = false;
  float SunHeightAngle = 0;
  float SunWidthAngle = 0;
  float SunMinHeightAngle = 0;
  float SunMaxHeightAngle = 0;
  float FogStart = 0;
  float FogEnd = 0;
  float NearZ = 0;
  float FarZ = 0;
  float FovAngle = 0;  // radians
  std::uint32_t SunColor = 0;
  std::uint32_t SunBackColor = 0;
  std::uint32_t SkyColor = 0;
  std::uint32_t SkyColorUnits = 0;
  std::uint32_t FogColor = 0;
  int ShadowDarkness = 0;
  KOB::Atom Skybox;

  // Makes the current and the previous copy and reads the current one from the section.
  static void Create(KOB::IIni* settings);
  static void Destroy();
  // The current copy; the copy made by Create (a default one before).
  static RenderConfig& Get();
  static RenderConfig& GetPrevious();
  // Fills the current copy from section "RenderConfig" (settings may be null: all defaults).
  static void Read(KOB::IIni* settings);
  static void Reload(KOB::IIni* settings);
  // Carries out what changed since the last Apply and remembers the current copy.
  static void Apply();
  // Bounds every value to its range; names that are not plain names become empty.
  void Sanitize();
  // The realm's scene parameters as constants from the configuration.
  void FillSceneParams(TAZ::SceneParams& params) const;

  // GPU_DX7, GPU_DX81 or GPU_DX9: the requested class, never above what the device supports.
  static KOB::Atom ResolveGpuClass(const char* requested);
  static KOB::Atom ResolveGpuClass(const char* requested, int pixelShaderVersion);

  // The script mirror: one realm-less game object of class "XJ" whose members carry the values
  // scripts read and change. Made by the first GetRenderConfig (so that it takes no handle ahead
  // of the world's objects); it goes before a load refills the handle table (TAZ::KeptObject)
  // and is made again at the next GetRenderConfig; null when the class is missing; destroyed
  // with the game's classes.
  static TAZ::GameObject* CreateScriptObject();
  static TAZ::GameObject* GetScriptObject();
  static void DestroyScriptObject();
  // The current copy into the object's members, and back (then Sanitize and Apply). Wireframe
  // changes only through ToggleWireframe; members the class lacks are left alone.
  static void TransferToScript(TAZ::GameObject* object);
  static void TransferFromScript(TAZ::GameObject* object);

  // Named switches, case-sensitive; a name asked for first is stored as false.
  static bool GetBool(const char* name);
  static void SetBool(const char* name, bool value);
  static void ToggleBool(const char* name);
  static void ClearBools();
};

// major * 256 + minor of the device's shading model; 0 without a device.
int GetPixelShaderVersion();
// Adapters whose hardware instancing misbehaves: one vendor's three old models.
bool IsLimitedInstancingAdapter(std::uint32_t vendorId, const char* description);
// A name of letters, digits, '_' and '-' only (the texture-set folder).
bool IsPlainName(const char* name);

}  // namespace XJ
