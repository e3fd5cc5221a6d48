// The per-patch data the terrain is drawn from: ground colours (height and normal), water colours
// (height and smoothed depth) and water triangles, the frame's patch list, and the distance
// classes of the baked pass. Rebuilds work patch by patch from change boxes.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "KOB/crGeometry.h"
#include "KOB/crRefCount.h"

namespace Platform::Gfx {
class IDevice;
}

namespace TAZ {
class Terrain;
}

namespace XJ {

class Shader;
class Texture;

class TerrainRenderer {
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
  static constexpr int kPassWater = 6;
  static constexpr int kPassWaterFade = 13;

  // layers: the terrain types drawn (the texture table's count when below 1, at least 1).
  explicit TerrainRenderer(TAZ::Terrain* terrain, int layers = 0);
  ~TerrainRenderer();
  TerrainRenderer(const TerrainRenderer&) = delete;
  TerrainRenderer& operator=(const TerrainRenderer&) = delete;

  // Draws the listed patches' ground with the effect's base-layer pass, and their water with its
  // water pass. Device buffers are made on first use; rebuilt patches are sent again. Without a
  // device or effect nothing is drawn.
  void Render(Platform::Gfx::IDevice* device, Shader* effect);
  // now: game time in ms, for the reflection's cross-fade.
  void RenderWater(Platform::Gfx::IDevice* device, Shader* effect, std::int32_t now = 0);
  // The base layer's texture and tiling (clamped to 0..40), and the water's reflection image.
  void SetLayerTexture(int layer, KOB::RCPtr<Texture> texture, float tiling);
  void SetLayerTexture(KOB::RCPtr<Texture> texture, float tiling);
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

  int PatchesPerSide() const { return m_N; }
  // The 289 colours of a patch, vertex k = 17 * row + column.
  const std::uint32_t* GroundColours(int x, int y) const;
  const std::uint32_t* WaterColours(int x, int y) const;
  // Water triangles of a patch (16-bit vertex indices into its 289); empty without water.
  const std::vector<std::uint16_t>& WaterIndices(int x, int y) const;
  // How many times a patch's vertex data was built.
  std::uint32_t PatchBuilds(int x, int y) const { return m_Builds[size_t(y * m_N + x)]; }

  // Splat maps: one T x T weight map per layer for the whole world, 4-bit weights in the alpha
  // half of DXT3 blocks (16 bytes per 4 x 4 texels, alpha first, row-major, low nibble first);
  // the colour half stays zero.
  int GetLayerCount() const { return m_Layers; }
  const std::vector<std::uint8_t>& GetSplatBlocks(int layer) const;
  // The 4-bit weight of a texel of a layer's map.
  int GetSplatWeight(int layer, int tx, int ty) const;
  // A layer's triangles over a patch: the quads where it has weight (layer 0: the whole patch).
  const std::vector<std::uint16_t>& LayerIndices(int x, int y, int layer) const;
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
  // Road kind 0 or 1: its base and border textures with their tiling.
  void SetRoadTextures(int kind, KOB::RCPtr<Texture> base, float baseTiling, KOB::RCPtr<Texture> border,
                       float borderTiling);

  void UpdatePatchVertices(int x, int y);
  void UpdatePatchWaterVertices(int x, int y);
  void UpdatePatchWaterIndices(int x, int y);

 private:
  TAZ::Terrain* m_Terrain;
  int m_Samples = 0;
  int m_N = 0;
  std::vector<std::uint32_t> m_Ground;
  std::vector<std::uint32_t> m_Water;
  std::vector<std::vector<std::uint16_t>> m_WaterIndices;
  std::vector<std::uint32_t> m_Builds;
  std::vector<PatchItem> m_List;
  std::uint64_t m_ListedTotal = 0, m_NearTotal = 0;

  int m_Layers = 1;
  int m_TypeSize = 0;  // T
  std::vector<std::vector<std::uint8_t>> m_Splat;
  std::vector<std::vector<std::uint16_t>> m_LayerIndices;  // (patch * layers + layer)
  std::vector<KOB::RCPtr<Texture>> m_SplatTextures;
  std::vector<KOB::RCPtr<Texture>> m_LayerTextures;
  std::vector<float> m_LayerTiling;

  struct RoadItem {
    KOB::RCPtr<Texture> texture[2];  // base, border
    float tiling[2] = {4.0f, 4.0f};
  };
  int m_RoadSize = 0;  // o
  std::vector<std::uint32_t> m_RoadMask;
  std::vector<std::array<std::vector<std::uint8_t>, 4>> m_RoadBlocks;
  std::vector<std::array<KOB::RCPtr<Texture>, 4>> m_RoadTextures;
  RoadItem m_RoadItems[2];

  struct DeviceData;
  bool PrepareDevice(Platform::Gfx::IDevice* device);
  void DrawPatches(Platform::Gfx::IDevice* device, Shader* effect, bool water, std::int32_t now);
  DeviceData* m_Dev = nullptr;
  std::vector<std::uint8_t> m_Dirty;  // per patch: colours changed since they were sent
  KOB::RCPtr<Texture> m_WaterTexture, m_PreviousWater;
  std::int32_t m_WaterFadeStart = 0, m_WaterFadeEnd = 0;
};

// The road weights of one patch before they are quantised: the patch's o x o pass cells and one
// more on each side where a neighbouring patch exists. Arrays 0 and 1 hold road classes 0 and 1
// (blurred), 2 and 3 their borders; mask bit c is set when road class c occurs.
struct RoadArrays {
  int x0 = 0, y0 = 0, width = 0, height = 0;  // region in pass cells
  std::vector<std::uint16_t> values[4];
  std::uint32_t mask = 0;
  int At(int array, int cx, int cy) const { return values[array][size_t((cy - y0) * width + cx - x0)]; }
};
RoadArrays ComputeRoadArrays(TAZ::Terrain& terrain, int x, int y);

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
