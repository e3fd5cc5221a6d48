// Impostors: far objects of the classes marked "use_billboards" drawn as camera-facing quads
// textured from an atlas of eight views per class. The quads are kept per patch of a 16 x 16
// grid over the map in one shared vertex buffer and rebuilt for the patches whose objects moved.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KOB/crRefCount.h"
#include "XJ/crBWList.h"
#include "XJ/xjSceneMath.h"

namespace KOB {
struct Box;
}
namespace TAZ {
class IMap;
class IClass;
}
namespace Platform::Gfx {
class IDevice;
}

namespace XJ {

class Shader;
class Texture;

// One corner of an impostor quad (24 bytes): position (x, y, z relative to the patch corner,
// w = horizontal offset from the centre), atlas coordinates in 1/8192 with the cos and sin of the
// object's angle, the packed tint, and the squared fade distance.
struct BillboardVertex {
  std::int16_t pos[4];
  std::int16_t tex[4];
  std::uint32_t color;
  std::int16_t fade[2];
};
static_assert(sizeof(BillboardVertex) == 24);

constexpr int kBillboardPatches = 16;   // patches per map side
constexpr int kMaxBillboards = 32;      // atlas rows of two classes
constexpr int kBillboardAtlasSize = 1024;
constexpr int kBillboardCell = 64;
constexpr std::uint32_t kBillboardBackground = 0x007F7F7F;
constexpr std::uint32_t kBillboardMapFlags = 0x10008;

// A colour modifier (ARGB, 100 = unchanged) as the packed tint: each colour byte times 1.28,
// held to 255, alpha 255.
std::uint32_t PackBillboardColor(std::uint32_t argb);
// The squared fade distance in renderer units, held to 65535.
std::uint16_t BillboardFadeValue(int minFadeDistance);

// What one quad is made from: the sphere centre relative to the patch corner (world units), the
// scaled radius, the object's angle in radians, the atlas index, tint and fade value.
struct BillboardSource {
  int x = 0, y = 0, z = 0, radius = 0;
  float angle = 0;
  int index = 0;
  std::uint32_t color = 0xFF808080;
  std::uint16_t fade = 0;
};
void MakeBillboardQuad(const BillboardSource& source, BillboardVertex out[4]);

// The patches a moved box touches (columns c0..c1, rows r0..r1), held to the grid; false for an
// empty box or a patch size below 1.
struct PatchSpan {
  int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
};
bool BillboardPatchSpan(const KOB::Box& box, int patchSize, PatchSpan& out);

// The atlas viewport of view j (0..7) of billboard index n.
void BillboardViewport(int index, int view, int& x, int& y);

// Gives the marked classes (in the class manager's order) their atlas indices: classes that
// cannot be drawn (the predicate says false) are skipped, and those past the last atlas row get
// -1 (logged). Returns the index of each class, -1 for none.
std::vector<int> AssignBillboardIndices(const std::vector<std::string>& classes,
                                        const std::function<bool(const std::string&)>& drawable);

// "textures/billboards.ini" into the entities of the marked classes; an index outside the atlas
// is logged and ignored. False when the file cannot be read.
bool LoadBillboardTable(const char* path);

class Billboards {
 public:
  struct Cell {
    std::uint32_t start = 0, count = 0;
  };
  // What the patches are drawn with; visible tells whether the ground of a patch (column, row)
  // is in view this frame (unset: always).
  struct RenderParams {
    Platform::Gfx::IDevice* device = nullptr;
    Shader* effect = nullptr;
    Texture* atlas = nullptr;
    Vec3 viewDir{0, 1, 0};
    float fadeDistanceModifier = 100.0f;
    std::function<bool(int column, int row)> visible;
  };

  Billboards() = default;
  ~Billboards();
  Billboards(const Billboards&) = delete;
  Billboards& operator=(const Billboards&) = delete;

  // Starts over a map of mapSize world units per side; the device receives the buffers.
  void Init(TAZ::IMap* map, int mapSize, Platform::Gfx::IDevice* device);
  bool IsOn() const { return m_On; }
  // The patches the map's moved box touches are rebuilt.
  void Update();
  void BuildPatch(int column, int row);
  // Draws the patches with quads with the effect's pass 0 and the frame's shader globals.
  void Render(const RenderParams& params);
  void Done();

  const Cell& GetCell(int column, int row) const { return m_Cells[row * kBillboardPatches + column]; }
  const std::vector<BillboardVertex>& GetVertices() const { return m_Vertices; }
  std::uint32_t GetCapacity() const { return m_Alloc ? m_Alloc->GetTotal() : 0; }
  int GetPatchSize() const { return m_MapSize / kBillboardPatches; }
  int GetVertexBuffer() const { return m_VertexBuffer; }

 private:
  bool Reserve(std::uint32_t vertices, std::uint32_t& start);
  void EnsureIndices(std::uint32_t quads);
  void ReleaseBuffers();

  TAZ::IMap* m_Map = nullptr;
  Platform::Gfx::IDevice* m_Device = nullptr;
  int m_MapSize = 0;
  bool m_On = false;
  Cell m_Cells[kBillboardPatches * kBillboardPatches];
  std::unique_ptr<BWList> m_Alloc;
  std::vector<BillboardVertex> m_Vertices;
  int m_VertexBuffer = 0, m_IndexBuffer = 0;
  std::uint32_t m_IndexQuads = 0;
  int m_Declaration = 0;
};

}  // namespace XJ
