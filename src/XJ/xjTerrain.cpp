/*
 * Turns a map terrain's height, water, road and type grids into what the renderer needs and keeps
 * that in step with edits. Cull walks a quadtree of patch height ranges, hands visible patches to
 * the renderer and the objects of listed patches to the sink; Render then draws with the eye Cull
 * stored. PollChanges reads the terrain's dirty boxes, updates ranges, renderer and normals, and
 * repaints parts of the overview and baked images when it is given a device. The quadtree has no
 * pointers: the children of node i are 4i + 1 to 4i + 4.
 */
#include "XJ/xjTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "TAZ/geMap.h"
#include "TAZ/geTerrain.h"
#include "XJ/reRenderDevice.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjRenderObj.h"
#include "XJ/xjSceneMath.h"
#include "XJ/xjShader.h"
#include "XJ/xjShaderGlobals.h"
#include "XJ/xjTerrainRenderer.h"
#include "XJ/xjTexture.h"

namespace XJ {

using KOB::u16;

// ---- quadtree ---------------------------------------------------------------------------------

Terrain::PatchGrid::PatchGrid(TAZ::Terrain* terrain)
    : m_Terrain(terrain), m_Samples(terrain->GetSamples()), m_N(terrain->GetSamples() / kPatchCells) {
  // One node for each square on each level, from the whole map down to single patches: 4 patches a
  // side need 1 + 4 + 16 = 21. This relies on m_N being a power of two, which IsDrawableSize
  // demands.
  int nodes = 0;
  for (int side = 1; side <= m_N; side *= 2) {
    nodes += side * side;
    ++m_Levels;
  }
  m_Ranges.assign(size_t(nodes), Range{0, 0});
  m_IndexMap.assign(size_t(m_N) * size_t(m_N), -1);
  // A patch is listed at most once per cull, so this room is enough for the largest list.
  m_Listed.reserve(size_t(m_N) * size_t(m_N));
  BuildRanges();
}

// Both loops include the far edge, as neighbouring patches share their border samples and a peak
// there belongs to both. Water can raise the max but has no part in the min. Heights are stored in
// hundredths: 1250 becomes 12.5.
Terrain::PatchGrid::Range Terrain::PatchGrid::LeafRange(int x0, int y0) const {
  const u16* h = m_Terrain->GetHeights();
  const u16* w = m_Terrain->GetWater();
  int lo = 0xFFFF, hi = 0;
  for (int y = y0; y <= y0 + kPatchCells; ++y)
    for (int x = x0; x <= x0 + kPatchCells; ++x) {
      const size_t i = size_t(y) * size_t(m_Samples) + size_t(x);
      lo = std::min<int>(lo, h[i]);
      hi = std::max<int>(hi, std::max(h[i], w[i]));
    }
  return {float(lo) / 100.0f, float(hi) / 100.0f};
}

void Terrain::PatchGrid::BuildRanges() {
  if (m_N > 0) BuildNode(0, 0, 0, m_N * kPatchCells);
}

// Children are built before their parent, whose range is the union of theirs. Their numbering, x
// first and then y, is the one LeafIndex counts on.
void Terrain::PatchGrid::BuildNode(int node, int x0, int y0, int span) {
  Range& r = m_Ranges[size_t(node)];
  if (span == kPatchCells) {
    r = LeafRange(x0, y0);
    return;
  }
  const int half = span / 2;
  BuildNode(4 * node + 1, x0, y0, half);
  BuildNode(4 * node + 2, x0 + half, y0, half);
  BuildNode(4 * node + 3, x0, y0 + half, half);
  BuildNode(4 * node + 4, x0 + half, y0 + half, half);
  r = m_Ranges[size_t(4 * node + 1)];
  for (int c = 2; c <= 4; ++c) {
    r.min = std::min(r.min, m_Ranges[size_t(4 * node + c)].min);
    r.max = std::max(r.max, m_Ranges[size_t(4 * node + c)].max);
  }
}

// The box is in world units. Its min side rounds down and its max side up to whole samples: a box
// from 1.5 to 2.5 lattice steps covers samples 1 to 3.
void Terrain::PatchGrid::UpdateRanges(const KOB::Box& box) {
  if (m_N <= 0) return;
  const int last = m_Samples - 1;
  const int x0 = std::max(box.min.x, 0) / TAZ::Terrain::kLattice;
  const int y0 = std::max(box.min.y, 0) / TAZ::Terrain::kLattice;
  const int x1 = std::min((box.max.x + TAZ::Terrain::kLattice - 1) / TAZ::Terrain::kLattice, last);
  const int y1 = std::min((box.max.y + TAZ::Terrain::kLattice - 1) / TAZ::Terrain::kLattice, last);
  if (x1 < x0 || y1 < y0) return;
  UpdateNode(0, 0, 0, m_N * kPatchCells, x0, y0, x1, y1);
}

void Terrain::PatchGrid::UpdateNode(int node, int x0, int y0, int span, int bx0, int by0, int bx1,
                                    int by1) {
  // Touching counts as overlap: a sample on the border of two patches belongs to both, and both
  // ranges must take it in.
  if (bx1 < x0 || by1 < y0 || bx0 > x0 + span || by0 > y0 + span) return;
  Range& r = m_Ranges[size_t(node)];
  if (span == kPatchCells) {
    const u16* h = m_Terrain->GetHeights();
    const u16* w = m_Terrain->GetWater();
    // Starts from the old range and reads only the samples of the box. A hill that has been
    // levelled therefore still counts in the max, and the patch's box stays larger than its
    // ground.
    int lo = int(r.min * 100.0f), hi = int(r.max * 100.0f);
    for (int y = std::max(y0, by0); y <= std::min(y0 + span, by1); ++y)
      for (int x = std::max(x0, bx0); x <= std::min(x0 + span, bx1); ++x) {
        const size_t i = size_t(y) * size_t(m_Samples) + size_t(x);
        lo = std::min<int>(lo, h[i]);
        hi = std::max<int>(hi, std::max(h[i], w[i]));
      }
    r = {float(lo) / 100.0f, float(hi) / 100.0f};
    return;
  }
  const int half = span / 2;
  UpdateNode(4 * node + 1, x0, y0, half, bx0, by0, bx1, by1);
  UpdateNode(4 * node + 2, x0 + half, y0, half, bx0, by0, bx1, by1);
  UpdateNode(4 * node + 3, x0, y0 + half, half, bx0, by0, bx1, by1);
  UpdateNode(4 * node + 4, x0 + half, y0 + half, half, bx0, by0, bx1, by1);
  // The parent is joined anew from all four children; those the box missed returned early and
  // still hold their ranges.
  r = m_Ranges[size_t(4 * node + 1)];
  for (int c = 2; c <= 4; ++c) {
    r.min = std::min(r.min, m_Ranges[size_t(4 * node + c)].min);
    r.max = std::max(r.max, m_Ranges[size_t(4 * node + c)].max);
  }
}

// Walks down from the root, taking one bit of x and y per level, highest first. With 4 patches a
// side, patch (2, 1) goes to node 2 and then to 4 * 2 + 1 + 0 + 2 = 11.
int Terrain::PatchGrid::LeafIndex(int x, int y) const {
  int node = 0;
  for (int half = m_N / 2; half >= 1; half /= 2) {
    const int hx = (x & half) ? 1 : 0, hy = (y & half) ? 1 : 0;
    node = 4 * node + 1 + hx + 2 * hy;
  }
  return node;
}

// Has to run before each Walk, since AddListedPatch takes any slot that is not -1 as already
// listed. The near distance is kept squared, so the patches can be compared without a square root.
void Terrain::PatchGrid::BeginCull(float eyeX, float eyeY, float nearDistance) {
  m_Listed.clear();
  std::fill(m_IndexMap.begin(), m_IndexMap.end(), -1);
  m_EyeX = int(eyeX);
  m_EyeY = int(eyeY);
  m_NearSq = std::int64_t(nearDistance * nearDistance);
}

void Terrain::PatchGrid::Walk(const Frustum& frustum) {
  if (m_N <= 0) return;
  // The world size is in hundredths like the heights; the boxes tested against the frustum are
  // not.
  const float size = float(m_Terrain->GetWorldSize()) / 100.0f;
  VisitNode(frustum, 0, 0, 0, size, size, 0, 0, m_N * kPatchCells, kAllPlanes);
}

void Terrain::PatchGrid::VisitNode(const Frustum& frustum, int node, float bx0, float by0, float bx1,
                                   float by1, int x0, int y0, int span, std::uint32_t mask) {
  const Range& r = m_Ranges[size_t(node)];
  Box box;
  box.min = {bx0, by0, r.min};
  box.max = {bx1, by1, r.max};
  // The mask returned for a node is the one its children are tested with, and at a leaf it becomes
  // the patch's planeMask.
  const std::uint32_t result = frustum.TestBox(box, mask);
  if (result == Frustum::kOutside) return;
  if (span == kPatchCells) {
    AddListedPatch(x0 / kPatchCells, y0 / kPatchCells, result);
    return;
  }
  // The float box and the sample square are halved side by side, so that each child's box goes
  // with the height range of its own node.
  const float mx = (bx0 + bx1) * 0.5f, my = (by0 + by1) * 0.5f;
  const int half = span / 2;
  VisitNode(frustum, 4 * node + 1, bx0, by0, mx, my, x0, y0, half, result);
  VisitNode(frustum, 4 * node + 2, mx, by0, bx1, my, x0 + half, y0, half, result);
  VisitNode(frustum, 4 * node + 4, mx, my, bx1, by1, x0 + half, y0 + half, half, result);
  VisitNode(frustum, 4 * node + 3, bx0, my, mx, by1, x0, y0 + half, half, result);
}

// Lists the patch together with its up to eight neighbours. Objects are filed by their centre, so
// one filed just outside the view can still reach into it. Neighbours start as not visible and
// with all planes to test, because their own boxes may not have passed.
void Terrain::PatchGrid::AddListedPatch(int x, int y, std::uint32_t planeMask) {
  for (int py = std::max(y - 1, 0); py <= std::min(y + 1, m_N - 1); ++py)
    for (int px = std::max(x - 1, 0); px <= std::min(x + 1, m_N - 1); ++px) {
      int& slot = m_IndexMap[size_t(py * m_N + px)];
      if (slot >= 0) continue;
      slot = int(m_Listed.size());
      m_Listed.push_back({px, py, kAllPlanes, false, false});
    }
  // The patch may have been listed before as a neighbour; now it becomes visible and takes its own
  // plane mask.
  ListedPatch& p = m_Listed[size_t(m_IndexMap[size_t(y * m_N + x)])];
  p.visible = true;
  p.planeMask = planeMask;
  std::int64_t d2 = 0;
  // Squared distance from the eye to the patch's square of 64 units, 0 on an axis where the eye is
  // within it. Patch x = 2 spans 128 to 192; an eye at 100 gives |160 - 100| - 32 = 28 and adds
  // 784.
  for (const auto& [centre, eye] : {std::pair{64 * x + 32, m_EyeX}, std::pair{64 * y + 32, m_EyeY}}) {
    const std::int64_t d = std::int64_t(std::abs(centre - eye)) - 32;
    if (d > 0) d2 += d * d;
  }
  p.nearEye = d2 < m_NearSq;
}

bool Terrain::PatchGrid::IsListed(int x, int y) const {
  // Outside the grid nothing is listed. Inside, neighbours of visible patches count as well as the
  // visible ones.
  if (x < 0 || y < 0 || x >= m_N || y >= m_N) return false;
  return m_IndexMap[size_t(y * m_N + x)] >= 0;
}

// ---- terrain ----------------------------------------------------------------------------------

std::uint32_t TerrainNormalTexel(int h00, int h10, int h01, int h11, bool underWater) {
  // The same value that level ground gives below: 128, 128 and 255 for x, y and z.
  if (underWater) return 0x008080FFu;
  // Each slope sums the height differences along the cell's two opposite edges. With h10 = h11 =
  // 400 and h00 = h01 = 0, gx is 1 and gy is 0, and the result is 0xB980F1.
  const float gx = 0.00125f * float(h11 - h00 + h10 - h01);
  const float gy = 0.00125f * float(h11 - h00 + h01 - h10);
  const float l = std::sqrt(1.0f + gx * gx + gy * gy);
  // The extra 0.7 on z bends the normal towards straight up, so slopes are shaded more softly than
  // they are steep.
  const Vec3 n = Normalize({gx / l, gy / l, 1.0f / l + 0.7f});
  const auto channel = [](float c) { return std::uint32_t(int(c * 127.0f + 128.0f)) & 0xFF; };
  return channel(n.x) << 16 | channel(n.y) << 8 | channel(n.z);
}

bool Terrain::IsDrawableSize(int samples) {
  // The size must be a whole number of patches plus the closing row of samples, with a power of
  // two patches a side so that the quadtree can halve down to single ones. The first test below
  // rules out n = 0, which the power-of-two test alone would let through.
  const int n = (samples - 1) / kPatchCells;
  return samples > kPatchCells && samples == kPatchCells * n + 1 && (n & (n - 1)) == 0;
}

namespace {
TAZ::Terrain* CheckedSize(TAZ::Terrain* terrain) {
  // Called from the initialiser of m_Terrain, so that a null or badly sized terrain throws before
  // the grid and the renderer are built from it. This needs m_Terrain to be declared ahead of
  // them.
  if (!terrain || !Terrain::IsDrawableSize(terrain->GetSamples()))
    KOB_THROW(Terrain::ExBadSize, terrain ? terrain->GetSamples() : 0);
  return terrain;
}
}  // namespace

Terrain::Terrain(TAZ::Terrain* terrain, TAZ::IMap* map, int layers)
    : m_Terrain(CheckedSize(terrain)),
      m_Map(map),
      m_Grid(std::make_unique<PatchGrid>(terrain)),
      m_Renderer(std::make_unique<TerrainRenderer>(terrain, layers)),
      m_OverviewBox(TAZ::Terrain::EmptyBox()),
      m_BakedBox(TAZ::Terrain::EmptyBox()) {
  const int side = std::max(terrain->GetSamples() - 1, 0);
  // One texel per cell and not per sample, hence one less a side. The texels are 0 until a poll
  // computes them.
  m_Normals.assign(size_t(side) * size_t(side), 0);
  const int n = m_Grid->PatchesPerSide();
  m_Cells.resize(size_t(n) * size_t(n));
  // The renderer was just built from the grids as they stand: roads and types marked changed
  // before (a load, a new world) are in it already. The heights stay marked: the normal texture
  // is made from them on the first poll.
  terrain->ClearDirtyRoads();
  terrain->ClearDirtyTypes();
}

// Hands the map objects of a box to the sink with the flags of the cull in progress.
class Terrain::MapVisitor : public TAZ::IMapEnum {
 public:
  MapVisitor(const ObjectSink& sink, std::uint32_t flags) : m_Sink(sink), m_Flags(flags) {}
  int Visit(TAZ::IMapObject* object) override {
    m_Sink.mapObject(object, m_Flags);
    return kGoOn;
  }
  // No flag is required and all are accepted, so objects are not filtered by their flags here.
  KOB::u32 GetRequiredFlags() override { return 0; }
  KOB::u32 GetAcceptedFlags() override { return 0xFFFFFFFF; }

 private:
  // A reference, not a copy: the visitor lives on Cull's stack, and m_Sink must not be replaced
  // while it is in use.
  const ObjectSink& m_Sink;
  std::uint32_t m_Flags;
};

void Terrain::SetObjectSink(ObjectSink sink) { m_Sink = std::move(sink); }

// The coordinates are not checked: both must lie in 0 to PatchesPerSide() - 1.
const std::vector<IRenderObj*>& Terrain::GetCellObjects(int x, int y) const {
  return m_Cells[size_t(y * m_Grid->PatchesPerSide() + x)];
}

// Files the object under the patch that holds its sphere's centre. The object carries its place in
// its grid index, -1 meaning none. Calling this again after a move takes it out of the old cell
// first.
void Terrain::AddRenderObj(IRenderObj* object) {
  const int n = m_Grid->PatchesPerSide();
  if (!object || n <= 0) return;
  const Sphere& s = object->GetWorldSphere();
  // Scene units times 100 are world units. Centres beyond the map are drawn in to the border
  // cells, so objects off the edge are still found.
  const auto cell = [n](float v) {
    const float c = v * 100.0f / float(kPatchWorld);
    return c >= float(n - 1) ? n - 1 : c <= 0.0f ? 0 : int(c);
  };
  const int column = cell(s.x), row = cell(s.y);
  const int index = object->GetGridIndex();
  if (index != -1) {
    if ((index & 0xFF) == row && (index >> 8 & 0xFF) == column) return;
    RemoveRenderObj(object);
  }
  std::vector<IRenderObj*>& list = m_Cells[size_t(row * n + column)];
  // A full cell takes no more: the object is left out, and Cull will not report it.
  if (list.size() >= size_t(kMaxCellObjects)) return;
  object->SetGridIndex(GridIndex(row, column, int(list.size())));
  list.push_back(object);
}

void Terrain::RemoveRenderObj(IRenderObj* object) {
  if (!object) return;
  const int index = object->GetGridIndex();
  if (index == -1) return;
  const int n = m_Grid->PatchesPerSide();
  // The index packs the row in the low byte, the column in the next and the list position above
  // them: 0x00020503 is row 3, column 5, position 2. Unsigned, so that the shift cannot bring in a
  // sign.
  const std::uint32_t word = std::uint32_t(index);
  const int row = int(word & 0xFF), column = int(word >> 8 & 0xFF), position = int(word >> 16);
  if (row >= n || column >= n) return;
  std::vector<IRenderObj*>& list = m_Cells[size_t(row * n + column)];
  // The index could come from another terrain's lists. Only an entry that really is this object is
  // removed.
  if (position >= int(list.size()) || list[size_t(position)] != object) return;
  // The last object fills the gap and takes over the removed one's index, since row, column and
  // position are now the same. Removal needs no search, but the order within a cell is not kept.
  if (position + 1 < int(list.size())) {
    list[size_t(position)] = list.back();
    list[size_t(position)]->SetGridIndex(index);
  }
  list.pop_back();
  object->SetGridIndex(-1);
}

// Held objects keep their grid index: a later terrain checks an index against its own lists.
Terrain::~Terrain() { ReleaseTargets(); }

// Forgets both images and leaves the ids at -1, which PollChanges and RenderBaked take as a
// request to create them again. The renderer is told too, so that it does not keep a deleted
// target.
void Terrain::ReleaseTargets() {
  // Targets of a device that has gone went with it.
  if (m_Targets && m_Targets == GetRenderDevice()) {
    for (int t : {m_OverviewTarget, m_BakedTarget})
      if (t > 0) m_Targets->DeleteRenderTarget(t);
  }
  m_Targets = nullptr;
  m_OverviewTarget = m_BakedTarget = -1;
  m_Renderer->SetBakedTarget(-1);
}

// The flags decide what the pass is for: without kCullToRenderer no patches are queued and only
// objects are reported. The sink gets the same flags with each object.
void Terrain::Cull(const Frustum& frustum, float eyeX, float eyeY, float /*eyeZ*/,
                   float nearDistance, std::uint32_t flags) {
  m_Grid->BeginCull(eyeX, eyeY, nearDistance);
  m_Grid->Walk(frustum);
  m_CullFlags = flags;
  const RenderConfig& cfg = RenderConfig::Get();
  const bool mapObjects = cfg.MapObjects && m_Map && m_Sink.mapObject;
  const bool cellObjects = cfg.MapRenderObjects && m_Sink.renderObject;
  MapVisitor visitor(m_Sink, flags);
  m_EyeX = eyeX;
  m_EyeY = eyeY;
  m_Renderer->SetEye(eyeX, eyeY);
  const int n = m_Grid->PatchesPerSide();
  for (const ListedPatch& p : m_Grid->Listed()) {
    // Only visible patches are drawn, while the objects of listed neighbours are reported as well.
    if (p.visible && (flags & kCullToRenderer)) m_Renderer->AddPatch(p.x, p.y, p.nearEye);
    if (!mapObjects && !cellObjects) continue;
    // Given before the patch's objects, so that the sink can test them against just the planes
    // this patch still needs.
    if (m_Sink.cullMask) m_Sink.cullMask(p.planeMask);
    if (mapObjects)
      m_Map->EnumerateBox(kPatchWorld * p.x, kPatchWorld * p.y, KOB::kNoHeight, kPatchWorld * (p.x + 1),
                          kPatchWorld * (p.y + 1), KOB::kNoHeight, &visitor);
    // The list is walked in place: neither the bounds update nor the sink may add objects to this
    // cell or remove them during the loop.
    if (cellObjects)
      for (IRenderObj* o : m_Cells[size_t(p.y * n + p.x)]) {
        o->UpdateWorldBounds();
        m_Sink.renderObject(o, flags);
      }
  }
}

void Terrain::SetSkyWater(const std::string& skyName, std::int32_t fadeMs, std::int32_t now,
                          const TextureLookup& get) {
  m_Renderer->SetWaterTexture(get(skyName + ".water.dds"), fadeMs, now);
}

void Terrain::Render(Platform::Gfx::IDevice* device, Shader* effect) {
  m_Renderer->SetEye(m_EyeX, m_EyeY);
  m_Renderer->Render(device, effect, false, false);
}

void Terrain::RenderShadowCasters(Platform::Gfx::IDevice* device, Shader* effect, std::uint32_t cullMode) {
  m_Renderer->RenderShadowCasters(device, effect, cullMode);
}

void Terrain::UpdateTextures(const std::function<KOB::RCPtr<Texture>(const std::string&)>& get) {
  m_Renderer->UpdateTextures(get);
}

Matrix Terrain::OverviewView(float s, float t) {
  Matrix m = Matrix::Identity();
  m.m[0][0] = -2.0f / s;
  m.m[1][1] = 2.0f / s;
  m.m[2][2] = -1.0f / 650.0f;
  m.m[3][0] = 1.0f - 1.0f / t;
  m.m[3][1] = 1.0f / t - 1.0f;
  m.m[3][2] = 1.0f;
  m.m[3][3] = 1.0f;
  return m;
}

bool Terrain::SaveBakedTerrain(const char* path) {
  // Fails when no baked image exists or when the device it was made on is no longer the current
  // one.
  if (!m_Targets || m_Targets != GetRenderDevice() || m_BakedTarget <= 0) return false;
  return m_Targets->SaveRenderTarget(m_BakedTarget, path);
}

// Paints the patches a box touches into the target, seen from straight above. It borrows the
// frame's target, camera matrices, light colours and device states and puts them back at the end,
// so anything newly changed here has to be restored as well. The patches go through the same
// renderer that Cull fills.
void Terrain::RenderImage(const ImageContext& images, const KOB::Box& box, int target, bool baked) {
  RenderDevice* device = images.device;
  ShaderGlobals* globals = images.globals;
  Platform::Gfx::IDevice* gfx = device->GetGfx();
  if (!gfx || !globals || !images.effect) return;
  int width = 0, height = 0;
  device->GetRenderTargetSize(target, width, height);
  const int previous = device->GetCurrentRenderTarget();
  device->SetRenderTarget(target);
  // The baked target is created without depth, so there is none to clear.
  if (!baked) gfx->Clear(Platform::Gfx::CLEAR_DEPTH, 0, 1.0f);
  const float s = float(m_Terrain->GetWorldSize()) / 100.0f;
  // The frame's camera matrices are already set when the images are drawn: kept and put back.
  const Matrix view = globals->GetMatrix(ShaderGlobals::View), projection = globals->GetMatrix(ShaderGlobals::Projection);
  globals->SetMatrix(ShaderGlobals::Projection, Matrix::Identity());
  globals->SetMatrix(ShaderGlobals::View, OverviewView(s, float(std::max(width, 1))));
  const int n = m_Grid->PatchesPerSide();
  const int per = m_Terrain->GetWorldSize() / std::max(n, 1);
  if (per > 0) {
    // max is exclusive, hence the - 1: a box ending exactly on a patch border does not pull in the
    // next patch. The whole map gives 0 to n - 1. The clamp lets a box reach past the map.
    const int x0 = std::clamp(box.min.x / per, 0, n - 1), x1 = std::clamp((box.max.x - 1) / per, 0, n - 1);
    const int y0 = std::clamp(box.min.y / per, 0, n - 1), y1 = std::clamp((box.max.y - 1) / per, 0, n - 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) m_Renderer->AddPatch(x, y, false);
  }
  const Vec4 sun = globals->GetVector(ShaderGlobals::SunColor), sky = globals->GetVector(ShaderGlobals::SkyColor);
  const Vec4 back = globals->GetVector(ShaderGlobals::SunBackColor);
  // The baked image is lit by a sun of half strength and a white sky. The overview holds the
  // ground's own colours under the white sky alone, whatever the frame's sun: the minimap lights
  // it with the frame's sun itself, and a part painted again matches the first painting.
  globals->SetVector(ShaderGlobals::SunColor, baked ? Vec4{0.5f, 0.5f, 0.5f, 0} : Vec4{0, 0, 0, 0});
  if (!baked) globals->SetVector(ShaderGlobals::SunBackColor, {0, 0, 0, 0});
  globals->SetVector(ShaderGlobals::SkyColor, {1, 1, 1, 0});
  // Baked images hold no depth: drawn in order, later layers over earlier ones.
  Platform::Gfx::StateBlock states;
  gfx->CaptureStates(states);
  m_Renderer->Render(gfx, images.effect, true, true);
  // Only the overview shows water; the baked image holds the ground alone.
  if (!baked) m_Renderer->RenderWater(gfx, images.effect, images.now);
  m_Renderer->EndFrame();
  gfx->ApplyStates(states);
  globals->SetVector(ShaderGlobals::SunColor, sun);
  globals->SetVector(ShaderGlobals::SunBackColor, back);
  globals->SetVector(ShaderGlobals::SkyColor, sky);
  globals->SetMatrix(ShaderGlobals::View, view);
  globals->SetMatrix(ShaderGlobals::Projection, projection);
  device->SetRenderTarget(previous);
  // Made after the drawing is finished and the target is no longer set, since the smaller levels
  // come from the full picture.
  if (baked) device->GenerateRenderTargetMips(target);
}

// Creates the image on first use and again whenever the configured size changes; a size of 0 means
// 512.
void Terrain::RenderBaked(const ImageContext& images, const KOB::Box& box) {
  RenderDevice* device = images.device;
  const int size = RenderConfig::Get().BakedSize ? RenderConfig::Get().BakedSize : 512;
  if (m_BakedTarget > 0) {
    int w = 0, h = 0;
    device->GetRenderTargetSize(m_BakedTarget, w, h);
    if (w != size) {
      device->DeleteRenderTarget(m_BakedTarget);
      m_BakedTarget = -1;
    }
  }
  if (m_BakedTarget < 0) {
    RenderTargetDesc desc;
    desc.width = desc.height = size;
    desc.kind = 2;
    desc.depthKind = 0;
    desc.format = Platform::Gfx::FMT_R5G6B5;
    desc.depthFormat = Platform::Gfx::FMT_D16;
    m_BakedTarget = device->CreateRenderTarget(desc);
    // Also passes on a failed creation, so the renderer does not go on using a target deleted
    // above.
    m_Renderer->SetBakedTarget(m_BakedTarget);
    // Not marked filled: the next poll draws the whole map into it.
    if (m_BakedTarget < 0) return;
  }
  RenderImage(images, box, m_BakedTarget, true);
}

void Terrain::RenderWater(Platform::Gfx::IDevice* device, Shader* effect, std::int32_t now) {
  m_Renderer->RenderWater(device, effect, now);
}

void Terrain::EndFrame() { m_Renderer->EndFrame(); }

void Terrain::ClearOverviewBox() { m_OverviewBox = TAZ::Terrain::EmptyBox(); }

// Without images nothing is painted, but ranges, renderer and normals are updated. The overview
// and baked boxes go on growing and are painted by a later poll that has a device.
void Terrain::PollChanges() { PollChanges(ImageContext()); }

// First makes sure the image targets exist, then takes in the height, road and type changes, and
// paints last, so that the images show the grids as they are after this poll.
void Terrain::PollChanges(const ImageContext& images) {
  const bool drawImages = images.device && images.device->GetGfx() && images.globals && images.effect;
  const bool useBaked = RenderConfig::Get().UseBakedTerrain;
  if (drawImages) {
    // Target ids mean something only on the device that made them, so another device starts with
    // none.
    if (m_Targets != images.device) {
      ReleaseTargets();
      m_Targets = images.device;
    }
    if (m_OverviewTarget < 0) {
      RenderTargetDesc desc;
      desc.width = desc.height = 256;
      desc.kind = 1;
      desc.depthKind = 1;
      desc.format = Platform::Gfx::FMT_R5G6B5;
      desc.depthFormat = Platform::Gfx::FMT_D16;
      m_OverviewTarget = images.device->CreateRenderTarget(desc);
    }
    const KOB::Box whole = {{0, 0, KOB::kNoHeight}, {m_Terrain->GetWorldSize(), m_Terrain->GetWorldSize(), KOB::kNoHeight}};
    // A target not marked filled has no picture yet, so the whole map is due. It can be marked
    // here because the painting follows in this same call.
    if (m_OverviewTarget > 0 && !images.device->IsRenderTargetFilled(m_OverviewTarget)) {
      m_OverviewBox = whole;
      images.device->SetRenderTargetFilled(m_OverviewTarget);
    }
    if (useBaked && (m_BakedTarget <= 0 || !images.device->IsRenderTargetFilled(m_BakedTarget))) {
      m_BakedBox = whole;
      if (m_BakedTarget > 0) images.device->SetRenderTargetFilled(m_BakedTarget);
    }
  }
  KOB::Box box;
  m_Terrain->GetDirtyHeights(box);
  if (!box.IsEmpty()) {
    // Cleared before clipping, so marks that lie wholly off the map go away too and do not come
    // back with each poll.
    m_Terrain->ClearDirtyHeights();
    if (m_Terrain->ClipBox(box)) {
      // Ranges, the renderer's heights and the normals all derive from the height grid, so an edit
      // has to reach all three.
      m_Grid->UpdateRanges(box);
      m_Renderer->RebuildHeights(box);
      UpdateNormalTexture(box);
      // The minimap's picture shows the water and the shore: it follows height edits too.
      if (m_OverviewBox.IsEmpty())
        m_OverviewBox = box;
      else
        m_OverviewBox.Union(box);
    }
  }
  // Roads and types take the same steps, so one loop runs over pairs of member functions; the
  // getter also tells which rebuild to call.
  for (auto [get, clear] : {std::pair{&TAZ::Terrain::GetDirtyRoads, &TAZ::Terrain::ClearDirtyRoads},
                            std::pair{&TAZ::Terrain::GetDirtyTypes, &TAZ::Terrain::ClearDirtyTypes}}) {
    (m_Terrain->*get)(box);
    if (box.IsEmpty()) continue;
    (m_Terrain->*clear)();
    KOB::Box clipped = box;
    if (m_Terrain->ClipBox(clipped)) {
      if (get == &TAZ::Terrain::GetDirtyTypes)
        m_Renderer->RebuildTypes(clipped);
      else
        m_Renderer->RebuildRoads(clipped);
    }
    // Road and type edits show in both images, whereas height edits above are added to the
    // overview only. The box goes in unclipped, as RenderImage limits it to existing patches.
    for (KOB::Box* image : {&m_OverviewBox, &m_BakedBox}) {
      if (image->IsEmpty())
        *image = box;
      else
        image->Union(box);
    }
  }
  // Passability is not used here, yet its marks are cleared; anything else that reads them has to
  // do so before this poll.
  m_Terrain->ClearDirtyPassability();
  if (!drawImages) return;
  if (!m_OverviewBox.IsEmpty() && m_OverviewTarget > 0) {
    RenderImage(images, m_OverviewBox, m_OverviewTarget, false);
    ClearOverviewBox();
  }
  // While baked terrain is switched off the box is kept, so edits made meanwhile are painted once
  // it is on. It can be emptied even if no target could be made: the next poll then asks for the
  // whole map again.
  if (!m_BakedBox.IsEmpty() && useBaked) {
    RenderBaked(images, m_BakedBox);
    m_BakedBox = TAZ::Terrain::EmptyBox();
  }
}

// Made on the first request from the texels as they stand, with a single level. Later calls return
// the same object, which UpdateNormalTexture rewrites in place, so holders see edits without
// asking again.
KOB::RCPtr<Texture> Terrain::GetNormalTexture() {
  if (!m_NormalTexture) {
    const int side = std::max(m_Terrain->GetSamples() - 1, 0);
    TexData data;
    data.width = data.height = side;
    data.levels = 1;
    ImageLevel level;
    level.width = level.height = side;
    level.data.resize(m_Normals.size() * 4);
    // ARGB words in memory order are blue, green, red, alpha.
    std::memcpy(level.data.data(), m_Normals.data(), level.data.size());
    data.images.push_back(std::move(level));
    m_NormalTexture = KOB::RCPtr<Texture>(new Texture);
    m_NormalTexture->Set("terrain normals", new TexImage(std::move(data)));
  }
  return m_NormalTexture;
}

void Terrain::UpdateNormalTexture(const KOB::Box& input) {
  KOB::Box box = input;
  const int side = m_Terrain->GetSamples() - 1;
  if (side <= 0 || !m_Terrain->ClipBox(box)) return;
  constexpr int L = TAZ::Terrain::kLattice;
  const int x0 = box.min.x / L, y0 = box.min.y / L;
  // These are cells, not samples: they stop before side, so that h[i + 1] and h[i + n + 1] still
  // exist for the last column and row.
  const int x1 = std::min((box.max.x + L - 1) / L, side), y1 = std::min((box.max.y + L - 1) / L, side);
  const u16* h = m_Terrain->GetHeights();
  const u16* w = m_Terrain->GetWater();
  const size_t n = size_t(side + 1);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      // The two grids differ in width: heights have side + 1 samples a row, normals have side
      // texels.
      const size_t i = size_t(y) * n + size_t(x);
      m_Normals[size_t(y) * size_t(side) + size_t(x)] =
          TerrainNormalTexel(h[i], h[i + 1], h[i + n], h[i + n + 1], w[i] >= h[i]);
    }
    // Counts rows worked on, not texels or calls.
    ++m_NormalUpdates;
  }
  if (m_NormalTexture) {
    TexImage* image = m_NormalTexture->image.Get();
    // Copies the full array even for a small box. The image was sized from the same m_Normals, so
    // the lengths agree; the raised version marks the contents as new.
    std::memcpy(image->image.images[0].data.data(), m_Normals.data(), m_Normals.size() * 4);
    ++image->version;
  }
}

}  // namespace XJ
