// The per-patch data the terrain is drawn from: ground colours (height and normal), water colours
// (height and smoothed depth), water and layer triangles in two shared index lists, splat and road
// maps, the frame's patch list, and the passes that draw them: layers, roads, cloud shadows, the
// baked image for distant patches, water and shadow casters. Rebuilds work patch by patch from
// change boxes.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/crRefCount.h"
#include "KOB/crStatsSender.h"
#include "XJ/crBWList.h"

namespace Platform::Gfx {
class IDevice;
}

namespace TAZ {
class Terrain;
}

namespace XJ {

class Shader;
class ShaderCache;
class Texture;

// Index ranges of many patches in one list: a span allocator over a system-memory copy that grows
// in steps of at least kGrowStep indices, up to a limit. Written ranges are remembered until the
// device copy takes them.
class SharedIndexList {
 public:
  static constexpr std::uint32_t kGrowStep = 10240;
  explicit SharedIndexList(std::uint32_t limit = 0x7FFFFFFF) : m_Limit(limit) {}
  // Room for count indices: first-fit, else the list grows by max(count, kGrowStep) (never past
  // the limit) and tries again. False leaves nothing allocated.
  bool Allocate(std::uint32_t count, std::uint32_t& first);
  void Release(std::uint32_t first) { m_Alloc.Release(first); }
  void Write(std::uint32_t first, const std::uint16_t* indices, std::uint32_t count);
  std::uint32_t GetTotal() const { return m_Alloc.GetTotal(); }
  std::uint32_t GetFree() const { return m_Alloc.GetFree(); }
  int GetUsedCount() const { return m_Alloc.GetUsedCount(); }
  const std::vector<std::uint16_t>& GetCopy() const { return m_Copy; }
  // Ranges written since the last TakePending (first, count).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> TakePending();

 private:
  BWList m_Alloc;
  std::vector<std::uint16_t> m_Copy;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_Pending;
  std::uint32_t m_Limit;
};

class TerrainRenderer : public KOB::StatsSender {
 public:
  static constexpr int kVertsPerSide = 17;
  static constexpr int kVertsPerPatch = 289;
  // Half the diagonal of a 64-unit patch: centre distances are widened by it.
  static constexpr float kPatchRadius = 45.248f;

  struct PatchItem {
    int x, y;
    bool nearEye;
  };

  // Effect passes by index.
  static constexpr int kPassLayer0 = 0;
  static constexpr int kPassLayer = 1;
  static constexpr int kPassRoad = 2;
  static constexpr int kPassClouds = 4;
  static constexpr int kPassWater = 6;
  static constexpr int kPassShadowCaster = 7;
  static constexpr int kPassBaked = 8;
  static constexpr int kPassLayer0Normal = 9;
  static constexpr int kPassLayerNormal = 10;
  static constexpr int kPassRoadNormal = 11;
  static constexpr int kPassVertical = 12;
  static constexpr int kPassWaterFade = 13;
  static constexpr int kPassCloudsImage = 14;
  static constexpr int kPassBakedFar = 15;

  // The index lists a draw takes its triangles from.
  enum class DrawList { Patch, Lod, Layer, Water, Road };
  struct DrawRecord {
    int pass, x, y;
    DrawList list;
    std::uint32_t primCount;
  };

  // One layer's or road's textures: the plain texture, or with a normal map the diffuse and
  // normal textures; tiling 0..40.
  struct TextureSetEntry {
    KOB::RCPtr<Texture> plain, diffuse, normal;
    float tiling = 4.0f;
    bool normalMapped = false;
    bool loaded = false;
  };
  using TextureLookup = std::function<KOB::RCPtr<Texture>(const std::string&)>;

  // A patch's range in a shared index list; state -1 once current. Layer 0 holds {-1, 1, 0}: the
  // whole patch.
  struct IndexRange {
    int state;
    std::uint32_t first, count;
  };

  // layers: the terrain types drawn (the texture table's count when below 1, at least 1).
  explicit TerrainRenderer(TAZ::Terrain* terrain, int layers = 0);
  ~TerrainRenderer() override;
  TerrainRenderer(const TerrainRenderer&) = delete;
  TerrainRenderer& operator=(const TerrainRenderer&) = delete;

  // The counters are kept but not reported.
  char* Report(char* out, char* end, float seconds, int frames) override;

  // The effect variant the terrain draws with: "terrain.fx", followed with an active shadow map
  // by "|SHADOW_ON_WATER" when shadowOnWater is on and then by "|SHADOW".
  static std::string ShaderName(bool shadowActive, bool shadowOnWater);
  // The effect of the frame, fetched from the cache (as ShaderName with the render
  // configuration's "ShadowOnWater") when none is held yet, when the cache has reloaded its
  // shaders since the last fetch, or when "ShadowOnWater" or the shadow map's state changed. Null
  // while the cache cannot give it.
  Shader* LoadShader(ShaderCache& cache, bool shadowActive);
  // The name of the effect last fetched, and how many fetches there were.
  const std::string& GetShaderName() const { return m_ShaderName; }
  int GetShaderLoads() const { return m_ShaderLoads; }

  // Draws the listed patches' layers, roads and cloud shadows, and the baked image for distant
  // ones. fullDetail: every patch with every layer (also when "UseBakedTerrain" is off);
  // imagePass: drawing the overview or baked image. Device buffers are made on first use;
  // rebuilt patches are sent again. Without a device or effect nothing is drawn.
  void Render(Platform::Gfx::IDevice* device, Shader* effect, bool fullDetail = false, bool imagePass = false);
  // now: game time in ms, for the reflection's cross-fade and the bump frames.
  void RenderWater(Platform::Gfx::IDevice* device, Shader* effect, std::int32_t now = 0);
  // The listed near patches into the shadow map with that cull mode ("TerrainTexture" only).
  void RenderShadowCasters(Platform::Gfx::IDevice* device, Shader* effect, std::uint32_t cullMode);
  // The eye (renderer units) for the distance limit, sorting and the baked pass; the fog end
  // (renderer units, the distance modifier applied) past which baked patches draw with pass 15.
  void SetEye(float eyeX, float eyeY) { m_EyeX = eyeX, m_EyeY = eyeY; }
  void SetFogEnd(float fogEnd) { m_FogEnd = fogEnd; }
  // The render target holding the baked image (-1: none).
  void SetBakedTarget(int target) { m_BakedTarget = target; }
  // Draws of the frame so far, emptied by EndFrame.
  const std::vector<DrawRecord>& GetDraws() const { return m_Draws; }

  // Texture set. A layer's plain texture and tiling (clamped to 0..40); with normal maps its
  // diffuse and normal textures.
  void SetLayerTexture(int layer, KOB::RCPtr<Texture> texture, float tiling);
  void SetLayerTexture(KOB::RCPtr<Texture> texture, float tiling);
  void SetLayerNormalMaps(int layer, KOB::RCPtr<Texture> diffuse, KOB::RCPtr<Texture> normal, float tiling);
  // An entry from the table's paths: normal-mapped when bump is not empty and "TerrainNormalMap"
  // is on. Nothing happens when the entry is loaded with that choice already.
  static void SetEntryTextures(TextureSetEntry& entry, const char* texture, const char* diffuse, const char* bump,
                               float tiling, const TextureLookup& get);
  // The whole set from the terrain texture table; road kind j's base and border entries, the
  // cloud entry once. Also remembers get for the water bump images and the white image.
  void UpdateTextures(const TextureLookup& get);
  TextureSetEntry& GetLayerEntry(int layer) { return m_LayerEntries[size_t(layer)]; }
  TextureSetEntry& GetRoadEntry(int kind, int border) { return m_RoadEntries[kind][border]; }
  TextureSetEntry& GetCloudEntry() { return m_CloudEntry; }
  // Bound in place of the plain textures with "DisableDiffuseMaps".
  void SetWhiteTexture(KOB::RCPtr<Texture> white);
  // A new reflection image; with a fade time the old one fades out from now over that time.
  void SetWaterTexture(KOB::RCPtr<Texture> texture, std::int32_t fadeMs = 0, std::int32_t now = 0);
  const KOB::RCPtr<Texture>& GetWaterTexture() const { return m_WaterTexture; }
  const KOB::RCPtr<Texture>& GetPreviousWaterTexture() const { return m_PreviousWater; }
  // The old image's weight in the water pass: 1 at the start of a fade falling to 0 at its end;
  // a fade whose end has come is over (the old image is released) and gives 0.
  float AdvanceWaterFade(std::int32_t now);
  // For water materials of objects: the new image's weight, 0 at the start of a fade rising
  // towards 1; 0 with no previous image when no fade runs.
  float GetWaterTextures(std::int32_t now, Texture*& current, Texture*& previous) const;
  // Device buffers go; the next draw makes them again (device loss, tests).
  void ReleaseDeviceData();

  // Rebuilds of the patches a box touches (world units, already clipped to the map): patch
  // columns min.x / 6400 to (max.x - 1) / 6400, rows likewise.
  void RebuildHeights(const KOB::Box& box);

  void AddPatch(int x, int y, bool nearEye) { m_List.push_back({x, y, nearEye}); }
  // Orders the frame's patches front to back from the eye (renderer units, truncated): by
  // (64 y - ey)^2 + (64 x - ex)^2, ties keeping their order.
  void SortPatches(float eyeX, float eyeY);
  void EndFrame();
  const std::vector<PatchItem>& GetPatchList() const { return m_List; }
  std::uint64_t GetListedTotal() const { return m_ListedTotal; }
  std::uint64_t GetNearTotal() const { return m_NearTotal; }
  std::uint64_t GetBakedTotal() const { return m_BakedTotal; }
  // Whether the detailed passes draw the patch: always with full detail, else when its centre
  // lies within BakedBlendEnd + kPatchRadius of the eye (2-D).
  bool WithinDistanceLimit(const PatchItem& p, bool fullDetail) const;

  int PatchesPerSide() const { return m_N; }
  // The 289 colours of a patch, vertex k = 17 * row + column.
  const std::uint32_t* GroundColours(int x, int y) const;
  const std::uint32_t* WaterColours(int x, int y) const;
  // Water triangles of a patch (16-bit vertex indices into its 289); empty without water.
  std::vector<std::uint16_t> WaterIndices(int x, int y) const;
  const IndexRange& WaterRange(int x, int y) const { return m_WaterRanges[size_t(y * m_N + x)]; }
  const IndexRange& RoadRange(int x, int y, int map) const {
    return m_RoadRanges[size_t(y * m_N + x) * 4 + size_t(map)];
  }
  const IndexRange& LayerRange(int x, int y, int layer) const {
    return m_LayerRanges[size_t(y * m_N + x) * size_t(m_Layers) + size_t(layer)];
  }
  const SharedIndexList& GetWaterList() const { return m_WaterList; }
  const SharedIndexList& GetLayerList() const { return m_LayerList; }
  const SharedIndexList& GetRoadList() const { return m_RoadList; }
  // How many times a patch's vertex data was built.
  std::uint32_t PatchBuilds(int x, int y) const { return m_Builds[size_t(y * m_N + x)]; }
  // How many times a patch's road maps were computed.
  std::uint32_t RoadBuilds(int x, int y) const { return m_RoadBuilds[size_t(y * m_N + x)]; }

  // Splat maps: one T x T weight map per layer for the whole world, 4-bit weights in the alpha
  // half of DXT3 blocks (16 bytes per 4 x 4 texels, alpha first, row-major, low nibble first);
  // the colour half stays zero.
  int GetLayerCount() const { return m_Layers; }
  const std::vector<std::uint8_t>& GetSplatBlocks(int layer) const;
  // The 4-bit weight of a texel of a layer's map.
  int GetSplatWeight(int layer, int tx, int ty) const;
  // A layer's triangles over a patch: the quads where it has weight (layer 0: none listed, it
  // draws the whole patch).
  std::vector<std::uint16_t> LayerIndices(int x, int y, int layer) const;
  // Rebuilds the splat maps and layer lists of the patches a box touches (types changed).
  void RebuildTypes(const KOB::Box& box);
  void UpdatePatchSplat(int x, int y);

  // Road maps: four DXT3 alpha maps per patch with roads (o x o texels: road 0, road 1, border
  // 0, border 1), none for a patch without roads.
  void RebuildRoads(const KOB::Box& box);
  void UpdatePatchRoads(int x, int y);
  std::uint32_t GetRoadMask(int x, int y) const { return m_RoadMask[size_t(y * m_N + x)]; }
  bool HasRoadMaps(int x, int y) const { return !m_RoadBlocks[size_t(y * m_N + x)][0].empty(); }
  int GetRoadWeight(int x, int y, int map, int tx, int ty) const;
  // A road map's triangles over a patch: the quads where bilinear reads of the map can give weight
  // (every other quad would blend nothing in); empty without weight. A patch whose quads are
  // smaller than a texel, or whose list found no room, draws whole (RoadListed false).
  std::vector<std::uint16_t> RoadIndices(int x, int y, int map) const;
  bool RoadListed(int x, int y, int map) const { return RoadRange(x, y, map).state == -1; }
  // Road kind 0 or 1: its base and border textures with their tiling.
  void SetRoadTextures(int kind, KOB::RCPtr<Texture> base, float baseTiling, KOB::RCPtr<Texture> border,
                       float borderTiling);

  void UpdatePatchVertices(int x, int y);
  void UpdatePatchWaterVertices(int x, int y);
  void UpdatePatchWaterIndices(int x, int y);

 private:
  void ListRoadQuads(size_t patch, int map);
  TAZ::Terrain* m_Terrain;
  int m_Samples = 0;
  int m_N = 0;
  std::vector<std::uint32_t> m_Ground;
  std::vector<std::uint32_t> m_Water;
  std::vector<std::vector<std::uint16_t>> m_WaterIndices;
  std::vector<std::uint32_t> m_Builds;
  std::vector<std::uint32_t> m_RoadBuilds;
  std::vector<PatchItem> m_List;
  std::uint64_t m_ListedTotal = 0, m_NearTotal = 0;

  std::uint64_t m_BakedTotal = 0;
  std::vector<IndexRange> m_WaterRanges;
  SharedIndexList m_WaterList;

  int m_Layers = 1;
  int m_TypeSize = 0;  // T
  std::vector<std::vector<std::uint8_t>> m_Splat;
  std::vector<IndexRange> m_LayerRanges;  // (patch * layers + layer)
  SharedIndexList m_LayerList;
  std::vector<KOB::RCPtr<Texture>> m_SplatTextures;
  std::vector<TextureSetEntry> m_LayerEntries;
  TextureSetEntry m_RoadEntries[2][2];  // kind, base/border
  TextureSetEntry m_CloudEntry;
  KOB::RCPtr<Texture> m_White;
  TextureLookup m_Lookup;
  KOB::RCPtr<Texture> m_WaterBump;
  std::vector<KOB::RCPtr<Texture>> m_WaterBumpFrames;

  int m_RoadSize = 0;  // o
  std::vector<std::uint32_t> m_RoadMask;
  // (patch * 4 + map): the map's quads in the road list (state -1), or state 0: the whole patch.
  std::vector<IndexRange> m_RoadRanges;
  SharedIndexList m_RoadList;
  std::vector<std::array<std::vector<std::uint8_t>, 4>> m_RoadBlocks;
  std::vector<std::array<KOB::RCPtr<Texture>, 4>> m_RoadTextures;

  struct DeviceData;
  struct Drawer;
  bool PrepareDevice(Platform::Gfx::IDevice* device);
  void RenderSplatLayers(Drawer& d, bool fullDetail);
  void RenderRoads(Drawer& d, bool fullDetail);
  void RenderCloudShadows(Drawer& d, bool fullDetail, bool imagePass);
  void RenderBaked(Drawer& d);
  Texture* RoadMap(size_t patch, int map);
  DeviceData* m_Dev = nullptr;
  std::vector<std::uint8_t> m_Dirty;  // per patch: colours changed since they were sent
  KOB::RCPtr<Texture> m_WaterTexture, m_PreviousWater;
  std::int32_t m_WaterFadeStart = 0, m_WaterFadeEnd = 0;
  float m_EyeX = 0, m_EyeY = 0, m_FogEnd = 0;
  int m_BakedTarget = -1;
  std::vector<DrawRecord> m_Draws;
  // The effect and what it was fetched under.
  KOB::RCPtr<Shader> m_Shader;
  const ShaderCache* m_ShaderCache = nullptr;
  std::string m_ShaderName;
  int m_ShaderReloads = 0, m_ShaderLoads = 0;
  bool m_ShaderOnWater = false, m_ShaderShadow = false;
};

// The terrain-pass selector: with s = counter mod (layers + 5), layer i draws when s is 0 or
// i + 1; item layers + 1 is the road base, layers + 2 the road border.
bool TerrainPassAllowed(int counter, int layers, int item);
// The pass of splat layer i.
int SelectLayerPass(int layer, bool normalMapped, bool vertical, bool lowGpu);

// The reduced index list of a distant patch: 190 triangles over the 289 vertices, full
// resolution at the edges' corners and steps, 2 x 2 cells inside.
std::vector<std::uint16_t> BuildLodIndices();

// Widens road edges along roads: m marks road cells, v receives the ramps (see the smart blur
// rule in the road maps); both width x height, row-major.
void SmartBlurRoads(const std::vector<std::uint8_t>& m, std::vector<std::uint16_t>& v, int width, int height);

// The road weights of one patch before they are quantised: the patch's o x o pass cells and one
// more on each side where a neighbouring patch exists. Arrays 0 and 1 hold road classes 0 and 1
// (blurred), 2 and 3 their borders; mask bit c is set when road class c occurs.
struct RoadArrays {
  int x0 = 0, y0 = 0, width = 0, height = 0;  // region in pass cells
  std::vector<std::uint16_t> values[4];
  std::uint32_t mask = 0;
  int At(int array, int cx, int cy) const { return values[array][size_t((cy - y0) * width + cx - x0)]; }
};
// smartBlur: each array then gets the smart blur with its unblurred content as the road mask.
RoadArrays ComputeRoadArrays(TAZ::Terrain& terrain, int x, int y, bool smartBlur = false);

// How the baked pass treats a listed patch at squared centre distance d2 from the eye.
enum class BakedClass { Skip, Blend, Baked, BakedFar };
BakedClass ClassifyBakedPatch(float d2, float blendStart, float blendEnd, float farDistance);

// The "BakedData" vector's blend terms: weight = distance * scale + offset, 0 at blendStart and 1
// at blendEnd. A zone narrower than one unit (equal or crossed bounds) becomes a one-unit ramp
// from blendStart, so the weight stays finite.
struct BakedBlend {
  float scale, offset;
};
BakedBlend ComputeBakedBlend(float blendStart, float blendEnd);

// The packed ground colour of a vertex from its own and neighbouring heights (world units).
std::uint32_t TerrainGroundColour(int height, int left, int right, int above, int below);

}  // namespace XJ
