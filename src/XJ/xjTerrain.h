// The renderer's view of the realm's terrain: a quadtree of patch height ranges for frustum
// culling, the per-frame list of patches in view with their neighbours, the change boxes polled
// each frame, and the normal texture of the whole map. Drawing is done by TerrainRenderer.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <functional>
#include <string>

#include "KOB/crException.h"
#include "KOB/crGeometry.h"
#include "KOB/crRefCount.h"
#include "XJ/xjSceneMath.h"

namespace TAZ {
class Terrain;
class IMap;
class IMapObject;
}

namespace Platform::Gfx {
class IDevice;
}

namespace XJ {

class Frustum;
class IRenderObj;
class RenderDevice;
class Shader;
class ShaderGlobals;
class TerrainRenderer;
class Texture;

class Terrain {
 public:
  // A height grid the patches cannot tile: N must be 16 n + 1 with n a power of two.
  class ExBadSize : public KOB::Exception {
   public:
    explicit ExBadSize(int samples) : samples(samples) {}
    int samples;
  };
  static bool IsDrawableSize(int samples);

  static constexpr int kPatchCells = 16;          // height cells per patch side
  static constexpr int kPatchWorld = 6400;        // world units per patch side
  static constexpr float kPatchSize = 64.0f;      // renderer units per patch side
  static constexpr std::uint32_t kAllPlanes = 0x0FFFFFFF;
  static constexpr std::uint32_t kCullToRenderer = 4;

  struct ListedPatch {
    int x, y;
    std::uint32_t planeMask;
    bool visible;
    bool nearEye;
  };

  // Quadtree over the height field: node 0 the root, children of i at 4i+1 (low x, low y),
  // 4i+2 (high x, low y), 4i+3 (low x, high y), 4i+4 (high x, high y); leaves are patches.
  class PatchGrid {
   public:
    struct Range {
      float min, max;  // renderer units
    };
    explicit PatchGrid(TAZ::Terrain* terrain);

    // Ground minimum and ground-or-water maximum of every leaf, inner nodes from their children.
    void BuildRanges();
    // Widens (never narrows) the leaves touching a box in world units, clipped to the map.
    void UpdateRanges(const KOB::Box& box);

    void BeginCull(float eyeX, float eyeY, float nearDistance);
    void Walk(const Frustum& frustum);
    void AddListedPatch(int x, int y, std::uint32_t planeMask);

    int PatchesPerSide() const { return m_N; }
    int NodeCount() const { return int(m_Ranges.size()); }
    int LevelCount() const { return m_Levels; }
    const Range& NodeRange(int i) const { return m_Ranges[size_t(i)]; }
    // The leaf of patch (x, y).
    int LeafIndex(int x, int y) const;
    const std::vector<ListedPatch>& Listed() const { return m_Listed; }
    bool IsListed(int x, int y) const;

   private:
    Range LeafRange(int x0, int y0) const;
    void BuildNode(int node, int x0, int y0, int span);
    void UpdateNode(int node, int x0, int y0, int span, int bx0, int by0, int bx1, int by1);
    void VisitNode(const Frustum& frustum, int node, float bx0, float by0, float bx1, float by1,
                   int x0, int y0, int span, std::uint32_t mask);

    TAZ::Terrain* m_Terrain;
    int m_Samples = 0;  // N
    int m_N = 0;        // patches per side
    int m_Levels = 0;
    std::vector<Range> m_Ranges;
    std::vector<ListedPatch> m_Listed;
    std::vector<int> m_IndexMap;  // n*n: position in m_Listed or -1
    int m_EyeX = 0, m_EyeY = 0;
    std::int64_t m_NearSq = 0;
  };

  // Where the frame's objects go. Each listed patch first hands its plane mask to cullMask (the
  // mask the object tests start from: the patch's own, all planes for a neighbour); then, with
  // the map and the "MapObjects" switch, mapObject receives every map object on the patch, and
  // with the "MapRenderObjects" switch, renderObject the stand-alone objects of its cell (their
  // world bounds brought up to date). Unset members are skipped.
  struct ObjectSink {
    std::function<void(std::uint32_t mask)> cullMask;
    std::function<void(TAZ::IMapObject* object, std::uint32_t flags)> mapObject;
    std::function<void(IRenderObj* object, std::uint32_t flags)> renderObject;
  };
  // A patch cell holds at most this many stand-alone objects; more are refused.
  static constexpr int kMaxCellObjects = 65534;

  // Builds every patch's data from the terrain (ExBadSize for a size it cannot tile); the normal texture is filled by the first poll
  // after the terrain marks its heights changed.
  // layers: as for TerrainRenderer (0: the texture table's count).
  explicit Terrain(TAZ::Terrain* terrain, TAZ::IMap* map = nullptr, int layers = 0);
  ~Terrain();
  Terrain(const Terrain&) = delete;
  Terrain& operator=(const Terrain&) = delete;

  // Lists this frame's patches: eye in renderer units; patches within nearDistance of the eye
  // are near. Visible patches go to the renderer's list when flags has kCullToRenderer.
  void Cull(const Frustum& frustum, float eyeX, float eyeY, float eyeZ, float nearDistance,
            std::uint32_t flags);
  // What the overview and baked images are drawn with: the device's render targets, the shader
  // globals (View, Projection, SunColor and SkyColor are set while drawing) and the effect.
  struct ImageContext {
    RenderDevice* device = nullptr;
    ShaderGlobals* globals = nullptr;
    Shader* effect = nullptr;
    std::int32_t now = 0;  // game time in ms, for the water's cross-fade
  };
  // Takes the terrain's change boxes and rebuilds what depends on them, patch by patch. With a
  // context, the overview image (and the baked one with "UseBakedTerrain") is redrawn over the
  // road and type boxes, or whole when its target does not hold its picture.
  void PollChanges();
  void PollChanges(const ImageContext& images);
  // Draws the frame's ground (front to back with the "SortPatches" switch) and its water.
  void Render(Platform::Gfx::IDevice* device, Shader* effect);
  void RenderWater(Platform::Gfx::IDevice* device, Shader* effect, std::int32_t now);
  // The listed near patches into the shadow map.
  void RenderShadowCasters(Platform::Gfx::IDevice* device, Shader* effect, std::uint32_t cullMode);
  void EndFrame();
  // Re-applies the terrain texture table to the renderer's texture set (every frame).
  void UpdateTextures(const std::function<KOB::RCPtr<Texture>(const std::string&)>& get);

  // The 256 x 256 top-down overview and the baked image (BakedSize, 512 when 0) as render-target
  // indices of the image context's device; -1 while none exists.
  int GetOverviewTarget() const { return m_OverviewTarget; }
  int GetBakedTarget() const { return m_BakedTarget; }
  // Writes the baked image (format by extension); false without one.
  bool SaveBakedTerrain(const char* path);
  // The orthographic top-down view of the images: map x = 0 at the image's right edge, y = 0 at
  // its bottom, heights 0 to 650 renderer units at depth 1 down to 0 (s: world size / 100).
  static Matrix OverviewView(float s, float t);
  void SetObjectSink(ObjectSink sink);

  // Render objects that outlive their game object, kept by the patch cell of their world centre;
  // the grid index word holds the row in bits 0-7, the column in bits 8-15 and the position in
  // the cell's list in bits 16-31 (at most 65534 objects, so no index is -1). Adding to the cell
  // an object is in does nothing; adding to another moves it.
  void AddRenderObj(IRenderObj* object);
  void RemoveRenderObj(IRenderObj* object);
  const std::vector<IRenderObj*>& GetCellObjects(int x, int y) const;
  static int GridIndex(int row, int column, int position) {
    return int((std::uint32_t(row) & 0xFF) | (std::uint32_t(column) & 0xFF) << 8 | std::uint32_t(position) << 16);
  }

  bool IsPatchListed(int x, int y) const { return m_Grid->IsListed(x, y); }
  // The water reflects the sky: its image is the sky name followed by ".water.dds", through get
  // (which yields a default image for a missing file); with a fade time the old image fades out.
  using TextureLookup = std::function<KOB::RCPtr<Texture>(const std::string&)>;
  void SetSkyWater(const std::string& skyName, std::int32_t fadeMs, std::int32_t now,
                   const TextureLookup& get);

  TAZ::Terrain* GetTerrainData() const { return m_Terrain; }
  PatchGrid& GetPatchGrid() { return *m_Grid; }
  TerrainRenderer& GetRenderer() { return *m_Renderer; }
  // (N-1) x (N-1) ARGB texels, row-major; alpha is never written (0).
  const std::vector<std::uint32_t>& GetNormalTexels() const { return m_Normals; }
  // The normal texels as a texture image (made on first use, refreshed by every update).
  KOB::RCPtr<Texture> GetNormalTexture();
  // Counts of texel rows written by normal-texture updates (for change tracking).
  std::uint32_t GetNormalUpdates() const { return m_NormalUpdates; }
  // The change boxes of the overview and baked images gathered since the last clear.
  const KOB::Box& GetOverviewBox() const { return m_OverviewBox; }
  void ClearOverviewBox();

  // The normal texels of a box in world units; the box is clipped to the map first, so no
  // texel outside the texture is written.
  void UpdateNormalTexture(const KOB::Box& box);

 private:
  class MapVisitor;
  TAZ::Terrain* m_Terrain;
  TAZ::IMap* m_Map;
  ObjectSink m_Sink;
  std::vector<std::vector<IRenderObj*>> m_Cells;
  std::unique_ptr<PatchGrid> m_Grid;
  std::unique_ptr<TerrainRenderer> m_Renderer;
  std::vector<std::uint32_t> m_Normals;
  KOB::RCPtr<Texture> m_NormalTexture;
  std::uint32_t m_NormalUpdates = 0;
  std::uint32_t m_CullFlags = 0;
  float m_EyeX = 0, m_EyeY = 0;
  KOB::Box m_OverviewBox;
  KOB::Box m_BakedBox;
  RenderDevice* m_Targets = nullptr;  // the device owning the two targets
  int m_OverviewTarget = -1, m_BakedTarget = -1;
  void RenderImage(const ImageContext& images, const KOB::Box& box, int target, bool baked);
  void RenderBaked(const ImageContext& images, const KOB::Box& box);
  void ReleaseTargets();
};

// The texel of a ground normal from the four height samples of a cell (world units), the flat
// normal when the water covers the cell.
std::uint32_t TerrainNormalTexel(int h00, int h10, int h01, int h11, bool underWater);

}  // namespace XJ
