/*
 * Turns a terrain's type, pass, height and water grids into drawable patches of 16 x 16 quads and
 * draws the listed ones through passes of one effect. The Update methods fill CPU copies of vertex
 * colours, 4-bit weight maps and index ranges; PrepareDevice later brings the device buffers in
 * step, so edits need no device. Render draws layers, roads, cloud shadows and, unless full detail
 * is on, the baked ground, in that order because each blends over the former. Water and shadow
 * casters have entry points of their own. All walk the same patch list, which stays until EndFrame
 * clears it.
 */
#include "XJ/xjTerrainRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "KOB/crMath.h"
#include "KOB/crTypes.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
#include "XJ/xjRenderConfig.h"
#include "XJ/xjSceneMath.h"
#include "XJ/xjShader.h"
#include "XJ/xjTexture.h"
#include "platform/plGfx.h"

namespace XJ {

using KOB::u16;
using KOB::u8;

namespace {
// Writes value >> 4 (value clamped to 255) as the 4-bit alpha of texel (tx, ty) of DXT3 blocks
// bw blocks wide.
void PutAlpha(std::vector<std::uint8_t>& blocks, int bw, int tx, int ty, int value) {
  // A DXT3 block covers 4 x 4 texels in 16 bytes, and its first 8 bytes hold the alpha, two texels
  // a byte with the even one in the low half. Texel (5, 2) is in block 1, has i = 9 there and so
  // takes the high half of byte 4. The other half of the byte must survive, hence the mask.
  std::uint8_t* block = &blocks[(size_t(ty / 4) * size_t(bw) + size_t(tx / 4)) * 16];
  const int i = (ty % 4) * 4 + tx % 4, shift = (i % 2) * 4;
  const int v = std::min(255, value) >> 4;
  block[i / 2] = std::uint8_t((block[i / 2] & ~(0xF << shift)) | v << shift);
}
// Reads back what PutAlpha stored, in 0 to 15. The low four bits of the value are gone: 80 comes
// back as 5, and anything under 16 as 0.
int GetAlpha(const std::vector<std::uint8_t>& blocks, int bw, int tx, int ty) {
  const std::uint8_t* block = &blocks[(size_t(ty / 4) * size_t(bw) + size_t(tx / 4)) * 16];
  const int i = (ty % 4) * 4 + tx % 4;
  return (block[i / 2] >> ((i % 2) * 4)) & 0xF;
}
// Boxes come in units of which 100 make one unit of the drawn world, where a patch is 64 wide.
constexpr int kPatchWorld = 6400;

// The inclusive patch range a box touches on one axis.
void PatchSpan(int lo, int hi, int n, int& first, int& last) {
  // The upper bound is exclusive, so a box from 6400 to 12800 touches patch 1 alone. Clamping
  // sends a box beyond the map to the nearest edge patch, so the range holds at least one patch.
  first = std::clamp(lo / kPatchWorld, 0, n - 1);
  last = std::clamp((hi - 1) / kPatchWorld, 0, n - 1);
}
}  // namespace

// Hands out a run of count indices, growing the list when no run fits. A request for 0 fails,
// which lets owners use a zero count to mean that they hold nothing. On failure the list keeps its
// size and first is of no use.
bool SharedIndexList::Allocate(std::uint32_t count, std::uint32_t& first) {
  if (count == 0) return false;
  if (m_Alloc.Allocate(count, first)) return true;
  const std::uint32_t total = m_Alloc.GetTotal();
  // The step is at least the request, so a run larger than kGrowStep still fits the added span.
  // The limit is compared by subtraction because total + grow could wrap. With a limit of 1000, a
  // total of 900, a step of 200 and a request of 60, the full step does not fit and the remaining
  // 100 are added.
  const std::uint32_t grow = std::max(count, kGrowStep);
  if (total >= m_Limit || grow > m_Limit - total) {
    // The last step may be smaller, as long as it still holds the request.
    if (total >= m_Limit || count > m_Limit - total) return false;
    m_Alloc.AddSpan(m_Limit - total, false);
  } else {
    m_Alloc.AddSpan(grow, false);
  }
  // The copy must be as long as the allocator's total before a run in the new span is handed out,
  // since Write drops ranges that reach past its end.
  m_Copy.resize(m_Alloc.GetTotal(), 0);
  return m_Alloc.Allocate(count, first);
}

// Stores indices in the CPU copy and notes the range for SyncIndexList, which reads the data from
// the copy at that later time. Ranges outside the copy are ignored, and the test subtracts so that
// first + count cannot wrap.
void SharedIndexList::Write(std::uint32_t first, const std::uint16_t* indices, std::uint32_t count) {
  if (!count || first > m_Copy.size() || count > m_Copy.size() - first) return;
  std::copy(indices, indices + count, m_Copy.begin() + first);
  m_Pending.emplace_back(first, count);
}

// Swapping with an empty vector hands over the ranges and clears them in one step, so each range
// is uploaded once.
std::vector<std::pair<std::uint32_t, std::uint32_t>> SharedIndexList::TakePending() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  out.swap(m_Pending);
  return out;
}

// Steps through the terrain's draws by a counter. The second remainder brings negative counters
// into 0 to layers + 4. At 0 every item may draw, otherwise just item s - 1, where items are the
// layers followed by road bases and road borders. With 4 layers the cycle is 9 long: counter 10
// gives 1 and shows layer 0, while counters 7 and 8 show neither a layer nor a road.
bool TerrainPassAllowed(int counter, int layers, int item) {
  const int s = int((std::int64_t(counter) % (layers + 5) + layers + 5) % (layers + 5));
  return s == 0 || s == item + 1;
}

// Layer 0 has passes of its own. For the others a normal map outranks the vertical flag, and the
// low GPU path falls back from the vertical pass to the plain one.
int SelectLayerPass(int layer, bool normalMapped, bool vertical, bool lowGpu) {
  if (layer == 0) return normalMapped ? TerrainRenderer::kPassLayer0Normal : TerrainRenderer::kPassLayer0;
  if (normalMapped) return TerrainRenderer::kPassLayerNormal;
  return !lowGpu && vertical ? TerrainRenderer::kPassVertical : TerrainRenderer::kPassLayer;
}

// Builds the coarse list for a patch: full steps along its rim, double steps inside. The full rim
// puts the same vertices on a border as a neighbour drawn whole has, so no cracks open between
// them. It comes to 8 corner, 84 edge and 98 inner triangles, 190 in all; kLodPrims and the
// reserve of 570 indices must follow any change here.
std::vector<std::uint16_t> BuildLodIndices() {
  std::vector<std::uint16_t> out;
  out.reserve(570);
  const auto v = [&](int c, int r) { out.push_back(std::uint16_t(17 * r + c)); };
  const auto tri = [&](int c0, int r0, int c1, int r1, int c2, int r2) {
    v(c0, r0);
    v(c1, r1);
    v(c2, r2);
  };
  // The four corner cells at full resolution.
  tri(0, 0, 1, 0, 0, 1), tri(0, 1, 1, 0, 1, 1);
  tri(15, 0, 16, 0, 15, 1), tri(15, 1, 16, 0, 16, 1);
  tri(0, 15, 1, 15, 0, 16), tri(0, 16, 1, 15, 1, 16);
  tri(15, 15, 16, 15, 15, 16), tri(15, 16, 16, 15, 16, 16);
  // Edge steps joining the full-resolution edge to the 2 x 2 inside.
  for (int k = 0; k < 7; ++k) {
    const int c = 1 + 2 * k, r = 1 + 2 * k;
    // Top edge: three triangles span two cells and skip vertex (c + 1, 1), as the inside has no
    // vertex in use there. The next three lines do the same for the bottom, left and right edges.
    tri(c, 0, c + 1, 0, c, 1), tri(c + 1, 0, c + 2, 1, c, 1), tri(c + 2, 1, c + 1, 0, c + 2, 0);
    tri(c, 15, c + 1, 16, c, 16), tri(c, 15, c + 2, 15, c + 1, 16), tri(c + 1, 16, c + 2, 15, c + 2, 16);
    tri(0, r, 1, r, 0, r + 1), tri(0, r + 1, 1, r + 2, 0, r + 2), tri(0, r + 1, 1, r, 1, r + 2);
    tri(15, r, 16, r, 16, r + 1), tri(16, r + 1, 16, r + 2, 15, r + 2), tri(15, r, 16, r + 1, 15, r + 2);
  }
  for (int a = 0; a < 7; ++a)
    for (int b = 0; b < 7; ++b) {
      const int x = 1 + 2 * b, y = 1 + 2 * a;
      tri(x, y, x + 2, y, x, y + 2), tri(x + 2, y, x + 2, y + 2, x, y + 2);
    }
  return out;
}

// Smooths the stair steps of diagonal road edges by laying ramps into the cells beside them. It
// reads only the mask m and writes only v, and raise keeps the larger value, so the order of the
// scans and overlapping runs do not affect the result.
void SmartBlurRoads(const std::vector<std::uint8_t>& m, std::vector<std::uint16_t>& v, int width, int height) {
  const auto road = [&](int x, int y) { return m[size_t(y) * size_t(width) + size_t(x)] != 0; };
  const auto raise = [&](int x, int y, int value) {
    std::uint16_t& cell = v[size_t(y) * size_t(width) + size_t(x)];
    cell = std::uint16_t(std::max<int>(cell, value));
  };
  // A run starts on a non-road cell that follows a road cell in the scan direction and lies
  // beside a road cell of the edge line; it ends where the edge stops being road, the line turns
  // road, or the line ends. Ramps fall from 191 at the run's start to 0 at its end.
  // Rows: edges above and below.
  for (int y = 0; y < height; ++y)
    for (int e : {y - 1, y + 1}) {
      if (e < 0 || e >= height) continue;
      for (bool forward : {true, false}) {
        const int step = forward ? 1 : -1;
        // The scan begins one cell in from the end, because a run is recognised by the cell before
        // it.
        int i = forward ? 1 : width - 2;
        while (forward ? i < width : i >= 0) {
          if (!road(i, y) && road(i - step, y) && road(i, e)) {
            const int s = i;
            int j = s;
            while ((forward ? j + 1 < width : j - 1 >= 0) && road(j + step, e) && !road(j + step, y)) j += step;
            // A run of one or two cells is too short for a ramp and gets a single half-strength
            // cell. This also keeps the divisor of the ramp below at 2 or more.
            if (std::abs(j - s) + 1 < 3) {
              raise(s, y, 127);
            } else {
              for (int k = s;; k += step) {
                // A run of four cells gets 191, 127, 63 and 0.
                raise(k, y, 191 * std::abs(j - k) / std::abs(j - s));
                if (k == j) break;
              }
            }
            // The cells up to j belong to this run and cannot start another one in this direction.
            i = j + step;
          } else {
            i += step;
          }
        }
      }
    }
  // Columns: edges left and right; short runs change nothing.
  for (int x = 0; x < width; ++x)
    for (int e : {x - 1, x + 1}) {
      if (e < 0 || e >= width) continue;
      for (bool forward : {true, false}) {
        const int step = forward ? 1 : -1;
        int i = forward ? 1 : height - 2;
        while (forward ? i < height : i >= 0) {
          if (!road(x, i) && road(x, i - step) && road(e, i)) {
            const int s = i;
            int j = s;
            while ((forward ? j + 1 < height : j - 1 >= 0) && road(e, j + step) && !road(x, j + step)) j += step;
            if (std::abs(j - s) + 1 >= 3) {
              for (int k = s;; k += step) {
                raise(x, k, 191 * std::abs(j - k) / std::abs(j - s));
                if (k == j) break;
              }
            }
            i = j + step;
          } else {
            i += step;
          }
        }
      }
    }
}

// Packs a vertex's height and slope into a colour: low height byte in alpha, slopes in red and
// green, high height byte in blue. Slopes are x and y of a unit normal, moved from -1..1 to
// 0..255. Flat ground at height 0x1234 gives 127 for both and thus 0x347F7F12.
std::uint32_t TerrainGroundColour(int height, int left, int right, int above, int below) {
  const float gx = float(left - right) / 100.0f, gy = float(above - below) / 100.0f;
  // The added 4 is the square of a fixed upward part of 2. It keeps the length above zero on flat
  // ground and the quotients within -1 to 1.
  const float l = std::sqrt(gx * gx + gy * gy + 4.0f);
  const auto r = std::uint32_t((gx / l + 1.0f) * 127.5f);
  const auto g = std::uint32_t((gy / l + 1.0f) * 127.5f);
  const auto h = std::uint32_t(height) & 0xFFFF;
  return (h & 0xFF) << 24 | r << 16 | g << 8 | h >> 8;
}

// Sizes every per-patch array first and then builds each patch, as the Update methods index
// straight into those arrays. Nothing here touches a device. The samples must number 16 * m_N + 1
// a side, for instance 257 for 16 patches, because neighbouring patches share their border
// samples.
TerrainRenderer::TerrainRenderer(TAZ::Terrain* terrain, int layers)
    : KOB::StatsSender(500), m_Terrain(terrain), m_Samples(terrain->GetSamples()), m_N(terrain->GetSamples() / 16) {
  const size_t patches = size_t(m_N) * size_t(m_N);
  // A layer count of 0 or less means the table's own count. At least one layer always exists, so
  // the base layer's entries can be indexed.
  m_Layers = std::max(layers > 0 ? layers : TAZ::TerrainTextures::GetTerrainCount(), 1);
  m_TypeSize = terrain->GetTypeSize();
  const size_t blocks = size_t((m_TypeSize + 3) / 4) * size_t((m_TypeSize + 3) / 4);
  m_Splat.assign(size_t(m_Layers), std::vector<std::uint8_t>(blocks * 16, 0));
  m_SplatTextures.resize(size_t(m_Layers));
  m_LayerEntries.resize(size_t(m_Layers));
  m_LayerRanges.assign(patches * size_t(m_Layers), IndexRange{-1, 0, 0});
  // Layer 0 covers the whole patch and owns no run in the list. Its first of 1 only keeps it from
  // looking like the empty range that RenderSplatLayers skips, and its count of 0 keeps it from
  // being released.
  for (size_t p = 0; p < patches; ++p) m_LayerRanges[p * size_t(m_Layers)] = {-1, 1, 0};
  m_WaterRanges.assign(patches, IndexRange{0, 0, 0});
  m_RoadSize = m_N > 0 ? terrain->GetPassSize() / m_N : 0;
  m_RoadMask.assign(patches, 0);
  // A road range of state 0 stands for drawing the patch whole, and state -1 for drawing just the
  // listed quads. The mask decides first whether there is a road at all.
  m_RoadRanges.assign(patches * 4, IndexRange{0, 0, 0});
  m_RoadBlocks.resize(patches);
  m_RoadTextures.resize(patches);
  m_Ground.assign(patches * kVertsPerPatch, 0);
  m_Water.assign(patches * kVertsPerPatch, 0);
  m_Builds.assign(patches, 0);
  m_RoadBuilds.assign(patches, 0);
  // All patches start dirty, so the first PrepareDevice uploads all vertex colours.
  m_Dirty.assign(patches, 1);
  m_List.reserve(patches);
  for (int y = 0; y < m_N; ++y)
    for (int x = 0; x < m_N; ++x) {
      UpdatePatchSplat(x, y);
      UpdatePatchVertices(x, y);
      UpdatePatchRoads(x, y);
      UpdatePatchWaterVertices(x, y);
      UpdatePatchWaterIndices(x, y);
    }
}

// Adds nothing to the report: it ends the text where it stands, if there is room, and returns the
// same position.
char* TerrainRenderer::Report(char* out, char* end, float, int) {
  if (out < end) *out = 0;
  return out;
}

// Water shadows are part of the name only while shadows are active.
std::string TerrainRenderer::ShaderName(bool shadowActive, bool shadowOnWater) {
  if (!shadowActive) return "terrain.fx";
  return shadowOnWater ? "terrain.fx|SHADOW_ON_WATER|SHADOW" : "terrain.fx|SHADOW";
}

// Returns the effect variant for the current shadow state, asking the cache again only when the
// cache, its reload count or one of the two settings differs from the last call. A null result is
// not kept as an answer, so the next call asks again. The pointer belongs to m_Shader and should
// not be held across calls.
Shader* TerrainRenderer::LoadShader(ShaderCache& cache, bool shadowActive) {
  const bool onWater = RenderConfig::Get().ShadowOnWater;
  // The shadow map's state counts as well: a variant that reads a shadow map no longer drawn, or
  // one that ignores the map just switched on, would show the wrong ground.
  if (m_Shader && m_ShaderCache == &cache && m_ShaderReloads == cache.GetReloadCount() &&
      m_ShaderOnWater == onWater && m_ShaderShadow == shadowActive)
    return m_Shader.Get();
  m_ShaderName = ShaderName(shadowActive, onWater);
  m_Shader = cache.GetShader(m_ShaderName.c_str());
  m_ShaderCache = &cache;
  m_ShaderReloads = cache.GetReloadCount();
  m_ShaderOnWater = onWater;
  m_ShaderShadow = shadowActive;
  ++m_ShaderLoads;
  return m_Shader.Get();
}

const std::vector<std::uint8_t>& TerrainRenderer::GetSplatBlocks(int layer) const { return m_Splat[size_t(layer)]; }

// Returns 0 to 15 for a texel of the type grid; neither the layer nor the position is checked.
int TerrainRenderer::GetSplatWeight(int layer, int tx, int ty) const {
  return GetAlpha(m_Splat[size_t(layer)], (m_TypeSize + 3) / 4, tx, ty);
}

// Gives a copy of the patch's indices. Layer 0 yields an empty vector although it is drawn, since
// it uses the whole-patch list.
std::vector<std::uint16_t> TerrainRenderer::LayerIndices(int x, int y, int layer) const {
  const IndexRange& r = LayerRange(x, y, layer);
  if (layer == 0 || !r.count) return {};
  const auto& copy = m_LayerList.GetCopy();
  return {copy.begin() + r.first, copy.begin() + r.first + r.count};
}

// Rebuilds the patches the box touches, and no others. A type cell on a patch border also feeds
// the weights of the patch next to it, so a box must reach into that patch for both to follow the
// change.
void TerrainRenderer::RebuildTypes(const KOB::Box& box) {
  int x0, x1, y0, y1;
  PatchSpan(box.min.x, box.max.x, m_N, x0, x1);
  PatchSpan(box.min.y, box.max.y, m_N, y0, y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) UpdatePatchSplat(x, y);
}

// Spreads the patch's type cells into one weight map per layer, then lists for each layer above 0
// the quads it shows on. A cell gives its own layer 255 and adds 48 to each side neighbour and 16
// to each diagonal one. Beside a straight border that makes 48 + 16 + 16 = 80, stored as 5 of 15;
// two cells away it is 0.
void TerrainRenderer::UpdatePatchSplat(int x, int y) {
  if (m_N <= 0 || m_TypeSize < m_N) return;
  const int c = m_TypeSize / m_N;
  const u8* types = m_Terrain->GetTypes();
  // The patch's cells and one more on each side where a neighbouring patch exists.
  const int rx0 = c * x - (x > 0 ? 1 : 0), ry0 = c * y - (y > 0 ? 1 : 0);
  const int rx1 = c * x + c + (x < m_N - 1 ? 1 : 0), ry1 = c * y + c + (y < m_N - 1 ? 1 : 0);
  const int w = rx1 - rx0, h = ry1 - ry0;
  std::vector<std::vector<std::uint16_t>> weight(size_t(m_Layers), std::vector<std::uint16_t>(size_t(w * h), 0));
  for (int cy = 0; cy < h; ++cy)
    for (int cx = 0; cx < w; ++cx) {
      const int t = types[size_t(ry0 + cy) * size_t(m_TypeSize) + size_t(rx0 + cx)];
      if (t >= m_Layers) continue;  // a type the table lacks has no layer
      std::vector<std::uint16_t>& wt = weight[size_t(t)];
      // This overwrites what earlier neighbours added. The stored weight does not suffer, because
      // PutAlpha clamps to 255 and a layer's own cell is full either way.
      wt[size_t(cy * w + cx)] = 255;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = cx + dx, ny = cy + dy;
          if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          wt[size_t(ny * w + nx)] = std::uint16_t(wt[size_t(ny * w + nx)] + (dx && dy ? 16 : 48));
        }
    }
  const int bw = (m_TypeSize + 3) / 4;
  for (int layer = 0; layer < m_Layers; ++layer) {
    std::vector<std::uint8_t>& map = m_Splat[size_t(layer)];
    // Only the patch's own cells are written; the extra ones around them belong to the neighbours'
    // part of the shared map.
    for (int ty = c * y; ty < c * y + c; ++ty)
      for (int tx = c * x; tx < c * x + c; ++tx) {
        PutAlpha(map, bw, tx, ty, weight[size_t(layer)][size_t((ty - ry0) * w + tx - rx0)]);
      }
    // The texture has its own copy of the blocks, so it needs the new ones too, with a raised
    // version to mark the change. A layer not drawn so far has no texture yet and gets the current
    // blocks when RenderSplatLayers makes it.
    if (m_SplatTextures[size_t(layer)]) {
      TexImage* image = m_SplatTextures[size_t(layer)]->image.Get();
      image->image.images[0].data = map;
      ++image->version;
    }
  }
  // Layer lists: the quads where a layer has weight in any of the quad's type cells, in the
  // shared layer list.
  const int cellsPerQuad = c / 16;
  std::vector<std::uint16_t> out;
  for (int layer = 1; layer < m_Layers; ++layer) {
    IndexRange& range = m_LayerRanges[size_t(y * m_N + x) * size_t(m_Layers) + size_t(layer)];
    // The old run goes back before the new one is requested, so the list can reuse its space. The
    // range is emptied at once, as a later failure must not leave it pointing at a released run.
    if (range.count) m_LayerList.Release(range.first);
    range = {-1, 0, 0};
    if (cellsPerQuad <= 0) continue;
    out.clear();
    const std::vector<std::uint16_t>& wt = weight[size_t(layer)];
    for (int a = 0; a < 16; ++a)
      for (int b = 0; b < 16; ++b) {
        bool any = false;
        for (int j = 0; j < cellsPerQuad && !any; ++j)
          for (int i = 0; i < cellsPerQuad && !any; ++i)
            any = wt[size_t((c * y + cellsPerQuad * a + j - ry0) * w + c * x + cellsPerQuad * b + i - rx0)] != 0;
        if (!any) continue;
        const auto tl = std::uint16_t(kVertsPerSide * a + b);
        const auto tr = std::uint16_t(tl + 1), bl = std::uint16_t(tl + 17), br = std::uint16_t(tl + 18);
        // Two triangles with the same winding and diagonal as the whole-patch list. Passes laid
        // over each other thus have the same surface and do not fight for depth. Indices count
        // within the patch, 0 to 288.
        out.insert(out.end(), {bl, tl, br, br, tl, tr});
      }
    std::uint32_t first = 0;
    // A list that cannot grow leaves the layer without triangles here until the next change.
    if (out.empty() || !m_LayerList.Allocate(std::uint32_t(out.size()), first)) continue;
    m_LayerList.Write(first, out.data(), std::uint32_t(out.size()));
    range = {-1, first, std::uint32_t(out.size())};
  }
}

// Works out four weight arrays for a patch and the one-cell rim around it: roads of classes 0 and
// 1 in arrays 0 and 1, their borders in 2 and 3. The steps depend on their order: borders need the
// unblurred roads, and the smart blur needs masks taken before the plain blur. A grid too small
// for the patches returns empty arrays, a patch without roads returns zeros and mask 0.
RoadArrays ComputeRoadArrays(TAZ::Terrain& terrain, int x, int y, bool smartBlur) {
  RoadArrays r;
  const int n = terrain.GetSamples() / 16, p = terrain.GetPassSize();
  if (n <= 0 || p < n) return r;
  const int o = p / n;
  // The rim lets a neighbouring patch's roads blur into this one. With 64 cells a patch, patch 1
  // starts at cell 63 and is 66 wide; patch 0 starts at 0 and is 65 wide.
  r.x0 = o * x - (x > 0 ? 1 : 0);
  r.y0 = o * y - (y > 0 ? 1 : 0);
  r.width = o * x + o + (x < n - 1 ? 1 : 0) - r.x0;
  r.height = o * y + o + (y < n - 1 ? 1 : 0) - r.y0;
  const int w = r.width, h = r.height;
  for (auto& a : r.values) a.assign(size_t(w * h), 0);
  const u8* pass = terrain.GetPassGrid();
  const u8* overlay = terrain.GetPreviewFlag() ? terrain.GetRoadPreview() : nullptr;
  const auto nibble = [p](const u8* grid, int cx, int cy) {
    // Two cells share a byte, the even one in the low half. In each half, bit 2 marks a road and
    // bits 0 and 1 give its class.
    const u8 b = grid[size_t(cy) * size_t(p / 2) + size_t(cx / 2)];
    return (cx & 1) ? b >> 4 : b & 15;
  };
  // Most patches have no road: their bytes, each two cells, tell that at once (a byte at either
  // end may hold a cell beside the region, which only sends the patch through the cell loop).
  const auto anyRoad = [&](const u8* grid) {
    if (!grid) return false;
    const size_t b0 = size_t(r.x0 / 2), b1 = size_t((r.x0 + w - 1) / 2);
    for (int cy = 0; cy < h; ++cy) {
      const u8* row = grid + size_t(r.y0 + cy) * size_t(p / 2);
      u8 any = 0;
      for (size_t b = b0; b <= b1; ++b) any |= row[b];
      // 0x44 is the road bit of both halves, so one test covers two cells.
      if (any & 0x44) return true;
    }
    return false;
  };
  if (!anyRoad(pass) && !anyRoad(overlay)) return r;
  for (int cy = 0; cy < h; ++cy)
    for (int cx = 0; cx < w; ++cx) {
      const int v = nibble(pass, r.x0 + cx, r.y0 + cy);
      const int u = overlay ? nibble(overlay, r.x0 + cx, r.y0 + cy) : 0;
      if (!((v | u) & 4)) continue;
      // The preview can add a road cell, but the class comes from the pass grid in either case.
      // Cells of class 2 or 3 land in the arrays that also take the borders.
      r.values[v & 3][size_t(cy * w + cx)] = 255;
      r.mask |= 1u << (v & 3);
    }
  if (!r.mask) return r;
  // Borders around the roads of classes 0 and 1, where neither road lies; a class without a
  // cell here has neither border nor anything to blur.
  for (int k = 0; k < 2; ++k)
    for (int cy = 0; cy < h && (r.mask & (1u << k)); ++cy)
      for (int cx = 0; cx < w; ++cx) {
        if (r.values[k][size_t(cy * w + cx)] != 255) continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const size_t i = size_t(ny * w + nx);
            // Arrays 0 and 1 still hold just 0 and 255 here, so being under 255 means that no road
            // of that class lies in the cell.
            if (r.values[0][i] < 255 && r.values[1][i] < 255) r.values[2 + k][i] = 255;
          }
      }
  // Arrays 0 and 1 blurred from their unblurred content; road cells stay 255.
  std::vector<std::uint8_t> masks[4];
  if (smartBlur)
    for (int k = 0; k < 4; ++k) {
      masks[k].resize(size_t(w * h));
      for (size_t i = 0; i < masks[k].size(); ++i) masks[k][i] = r.values[k][i] == 255;
    }
  for (int k = 0; k < 2; ++k) {
    if (!(r.mask & (1u << k))) continue;
    // The blur reads a copy, as averaging in place would let cells already blurred spread further
    // along the scan.
    const std::vector<std::uint16_t> src = r.values[k];
    const auto at = [&](int cx, int cy) { return cx < 0 || cy < 0 || cx >= w || cy >= h ? 0 : int(src[size_t(cy * w + cx)]); };
    for (int cy = 0; cy < h; ++cy)
      for (int cx = 0; cx < w; ++cx) {
        if (src[size_t(cy * w + cx)] == 255) continue;
        const int edges = at(cx - 1, cy) + at(cx + 1, cy) + at(cx, cy - 1) + at(cx, cy + 1);
        // A diagonal neighbour counts two thirds of a side one. Beside a straight road edge the
        // sum is 255 + 170 + 170 = 595, which gives 74. Even a cell ringed by road reaches only
        // 1700 / 8 = 212, so 255 still means road.
        const int corners = 2 * at(cx - 1, cy - 1) / 3 + 2 * at(cx + 1, cy - 1) / 3 + 2 * at(cx - 1, cy + 1) / 3 +
                            2 * at(cx + 1, cy + 1) / 3;
        r.values[k][size_t(cy * w + cx)] = std::uint16_t((edges + corners) / 8);
      }
  }
  // Runs last, since it only raises values: its ramps win where they are stronger than the plain
  // blur.
  if (smartBlur)
    for (int k = 0; k < 4; ++k) SmartBlurRoads(masks[k], r.values[k], w, h);
  return r;
}

// Rebuilds the roads of the patches the box touches. Each patch also reads one cell of its
// neighbours, so the neighbour across a border follows a change only if the box reaches into it.
void TerrainRenderer::RebuildRoads(const KOB::Box& box) {
  int x0, x1, y0, y1;
  PatchSpan(box.min.x, box.max.x, m_N, x0, x1);
  PatchSpan(box.min.y, box.max.y, m_N, y0, y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) UpdatePatchRoads(x, y);
}

// Replaces the patch's four road maps, its quad lists and any textures already made from the maps.
// The road settings of RenderConfig are read at this moment, so changing the smart blur shows only
// after a rebuild.
void TerrainRenderer::UpdatePatchRoads(int x, int y) {
  const size_t patch = size_t(y * m_N + x);
  const RoadArrays r = ComputeRoadArrays(*m_Terrain, x, y, RenderConfig::Get().TerrainUseSmartBlur);
  ++m_RoadBuilds[patch];
  m_RoadMask[patch] = r.mask;
  for (int k = 0; k < 4; ++k) {
    IndexRange& range = m_RoadRanges[patch * 4 + size_t(k)];
    if (range.count) m_RoadList.Release(range.first);
    // State 0 is the fallback of drawing the patch whole. ListRoadQuads replaces it where it can,
    // so a full index list costs speed and loses no road.
    range = {0, 0, 0};
  }
  if (!r.mask) {
    // Swapping with an empty vector gives the memory back, which clear would not do. GetRoadWeight
    // takes empty blocks as weight 0, and RenderRoads passes over the patch by its mask before
    // asking for a texture.
    for (auto& b : m_RoadBlocks[patch]) std::vector<std::uint8_t>().swap(b);
    for (auto& t : m_RoadTextures[patch]) t = nullptr;
    return;
  }
  const int o = m_RoadSize, bw = (o + 3) / 4;
  const int ox = o * x, oy = o * y;
  for (int k = 0; k < 4; ++k) {
    std::vector<std::uint8_t>& blocks = m_RoadBlocks[patch][size_t(k)];
    blocks.assign(size_t(bw) * size_t(bw) * 16, 0);
    // The blocks start at 0: only weights of a step or more change them.
    for (int ty = 0; ty < o; ++ty)
      for (int tx = 0; tx < o; ++tx)
        if (const int v = r.At(k, ox + tx, oy + ty); v >= 16) PutAlpha(blocks, bw, tx, ty, v);
    if (KOB::RCPtr<Texture>& t = m_RoadTextures[patch][size_t(k)]) {
      t->image->image.images[0].data = blocks;
      ++t->image->version;
    }
    // The list is made from the stored 4-bit weights, so the blocks must be complete by now.
    ListRoadQuads(patch, k);
  }
}

void TerrainRenderer::ListRoadQuads(size_t patch, int map) {
  // A road is a narrow band across its patches: drawn whole, a patch would blend its road
  // textures with zero weight over all the ground beside the road, a software renderer paying
  // for every such pixel. Quad q of a row spans texels [q c, (q + 1) c) of the map; bilinear
  // reads inside it reach one texel further on each side.
  const int o = m_RoadSize, c = o / 16, bw = (o + 3) / 4;
  // With fewer than 16 texels a patch a quad has no texel of its own, and the range stays at
  // drawing the patch whole.
  if (c <= 0) return;
  const std::vector<std::uint8_t>& blocks = m_RoadBlocks[patch][size_t(map)];
  std::vector<std::uint16_t> out;
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) {
      bool any = false;
      // With 4 texels a quad, quad 1 checks texels 3 to 8. At the map's edges the reach is
      // clamped.
      const int ty1 = std::min(c * a + c, o - 1), tx1 = std::min(c * b + c, o - 1);
      for (int ty = std::max(c * a - 1, 0); ty <= ty1 && !any; ++ty)
        for (int tx = std::max(c * b - 1, 0); tx <= tx1 && !any; ++tx) any = GetAlpha(blocks, bw, tx, ty) != 0;
      if (!any) continue;
      const auto tl = std::uint16_t(kVertsPerSide * a + b);
      const auto tr = std::uint16_t(tl + 1), bl = std::uint16_t(tl + 17), br = std::uint16_t(tl + 18);
      out.insert(out.end(), {bl, tl, br, br, tl, tr});
    }
  IndexRange& range = m_RoadRanges[patch * 4 + size_t(map)];
  std::uint32_t first = 0;
  if (out.empty()) {
    // State -1 with no quads means that nothing is visible, and RenderRoads skips the patch. That
    // differs from state 0, which is left standing when the list cannot grow.
    range = {-1, 0, 0};
  } else if (m_RoadList.Allocate(std::uint32_t(out.size()), first)) {
    m_RoadList.Write(first, out.data(), std::uint32_t(out.size()));
    range = {-1, first, std::uint32_t(out.size())};
  }
}

// Empty both when no quad shows the road and when the patch is drawn whole; the state of the range
// tells the two apart.
std::vector<std::uint16_t> TerrainRenderer::RoadIndices(int x, int y, int map) const {
  const IndexRange& r = RoadRange(x, y, map);
  if (!r.count) return {};
  const auto& copy = m_RoadList.GetCopy();
  return {copy.begin() + r.first, copy.begin() + r.first + r.count};
}

int TerrainRenderer::GetRoadWeight(int x, int y, int map, int tx, int ty) const {
  const auto& blocks = m_RoadBlocks[size_t(y * m_N + x)][size_t(map)];
  if (blocks.empty()) return 0;
  return GetAlpha(blocks, (m_RoadSize + 3) / 4, tx, ty);
}

// Sets the base and border textures of road kind 0 or 1 and ignores other kinds. A null texture
// leaves its entry not loaded: RenderRoads then skips it, and UpdateTextures may fill it from the
// table.
void TerrainRenderer::SetRoadTextures(int kind, KOB::RCPtr<Texture> base, float baseTiling, KOB::RCPtr<Texture> border,
                                      float borderTiling) {
  if (kind < 0 || kind > 1) return;
  for (int e = 0; e < 2; ++e) {
    TextureSetEntry& entry = m_RoadEntries[kind][e];
    entry.plain = e ? std::move(border) : std::move(base);
    entry.tiling = std::clamp(e ? borderTiling : baseTiling, 0.0f, 40.0f);
    entry.normalMapped = false;
    // Tests the entry, because base and border have been moved from by now.
    entry.loaded = bool(entry.plain);
  }
}

const std::uint32_t* TerrainRenderer::GroundColours(int x, int y) const {
  return &m_Ground[size_t(y * m_N + x) * kVertsPerPatch];
}

const std::uint32_t* TerrainRenderer::WaterColours(int x, int y) const {
  return &m_Water[size_t(y * m_N + x) * kVertsPerPatch];
}

std::vector<std::uint16_t> TerrainRenderer::WaterIndices(int x, int y) const {
  const IndexRange& r = WaterRange(x, y);
  if (!r.count) return {};
  const auto& copy = m_WaterList.GetCopy();
  return {copy.begin() + r.first, copy.begin() + r.first + r.count};
}

// Fills the 17 x 17 ground colours of a patch. Border vertices read samples beyond the patch, so
// both patches at a border compute equal colours and meet without a seam. At the map's edge the
// missing neighbour is replaced by the sample itself, which halves the slope there.
void TerrainRenderer::UpdatePatchVertices(int x, int y) {
  const u16* h = m_Terrain->GetHeights();
  const int n = m_Samples;
  std::uint32_t* out = &m_Ground[size_t(y * m_N + x) * kVertsPerPatch];
  for (int r = 0; r < kVertsPerSide; ++r)
    for (int c = 0; c < kVertsPerSide; ++c) {
      const int sx = 16 * x + c, sy = 16 * y + r;
      const auto at = [&](int px, int py) { return int(h[size_t(py) * size_t(n) + size_t(px)]); };
      const int left = at(std::max(sx - 1, 0), sy), right = at(std::min(sx + 1, n - 1), sy);
      const int above = at(sx, std::max(sy - 1, 0)), below = at(sx, std::min(sy + 1, n - 1));
      out[r * kVertsPerSide + c] = TerrainGroundColour(at(sx, sy), left, right, above, below);
    }
  ++m_Builds[size_t(y * m_N + x)];
  // The dirty mark covers the water colours as well. UpdatePatchWaterVertices sets none, so new
  // water colours reach the device only if this method runs for the patch too.
  m_Dirty[size_t(y * m_N + x)] = 1;
}

// Packs the water level and a smoothed depth for each vertex. The depth is a weighted mean over
// the 5 x 5 samples around it, in which samples with ground above the water do not count, so the
// shore does not pull in negative depths.
void TerrainRenderer::UpdatePatchWaterVertices(int x, int y) {
  const u16* h = m_Terrain->GetHeights();
  const u16* w = m_Terrain->GetWater();
  const int n = m_Samples;
  std::uint32_t* out = &m_Water[size_t(y * m_N + x) * kVertsPerPatch];
  for (int r = 0; r < kVertsPerSide; ++r)
    for (int c = 0; c < kVertsPerSide; ++c) {
      const int sx = 16 * x + c, sy = 16 * y + r;
      std::int64_t sumW = 0, sumWD = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int px = sx + dx, py = sy + dy;
          if (px < 0 || py < 0 || px >= n || py >= n) continue;
          const size_t i = size_t(py) * size_t(n) + size_t(px);
          int d = int(w[i]) - int(h[i]);
          if (d < 0) continue;
          d = std::min(d, 1000);
          const int s = int(KOB::ISqrt(std::uint32_t(16 * (dx * dx + dy * dy))));
          // Deeper and nearer samples weigh more, and the added 10 lets a sample of depth 0 still
          // count. If just the vertex at depth 100 and a side neighbour at depth 0 count, the
          // weights are 110 * 68 = 7480 and 10 * 64 = 640, and the mean is 748000 / 8120 = 92.
          const std::int64_t weight = std::int64_t(d + 10) * (68 - s);
          sumW += weight;
          sumWD += weight * d;
        }
      // No weight at all means that every sample near is dry; the depth is then 0 and nothing is
      // divided by zero.
      const auto depth = std::uint32_t(sumW ? sumWD / sumW : 0);
      const std::uint32_t level = w[size_t(sy) * size_t(n) + size_t(sx)];
      // Low bytes go to alpha and red, high bytes to blue and green. The cap of 1000 keeps the
      // depth within two bytes: 300 is stored as red 0x2C and green 0x01.
      out[r * kVertsPerSide + c] =
          (level & 0xFF) << 24 | (depth & 0xFF) << 16 | (depth >> 8 & 0xFF) << 8 | level >> 8;
    }
}

// Lists the triangles that need water. One wet corner is enough, so the surface runs on into the
// bank and the ground cuts it off at the shoreline. Level water and ground count as dry.
void TerrainRenderer::UpdatePatchWaterIndices(int x, int y) {
  const u16* h = m_Terrain->GetHeights();
  const u16* w = m_Terrain->GetWater();
  const int n = m_Samples;
  const auto wet = [&](int k) {
    const size_t i = size_t(16 * y + k / kVertsPerSide) * size_t(n) + size_t(16 * x + k % kVertsPerSide);
    return h[i] < w[i];
  };
  std::vector<std::uint16_t> out;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      const int tl = kVertsPerSide * r + c, tr = tl + 1, bl = tl + 17, br = tl + 18;
      if (wet(bl) || wet(tl) || wet(br)) out.insert(out.end(), {std::uint16_t(bl), std::uint16_t(tl), std::uint16_t(br)});
      if (wet(br) || wet(tl) || wet(tr)) out.insert(out.end(), {std::uint16_t(br), std::uint16_t(tl), std::uint16_t(tr)});
    }
  IndexRange& range = m_WaterRanges[size_t(y * m_N + x)];
  if (range.count) m_WaterList.Release(range.first);
  // The count doubles as the mark of ownership: it goes back to 0 when the request fails, as a
  // later Release would otherwise return a run never received.
  range = {-1, 0, std::uint32_t(out.size())};
  if (out.empty()) return;
  // A list that cannot grow leaves the patch dry until its next change.
  if (!m_WaterList.Allocate(range.count, range.first)) {
    range.count = 0;
    return;
  }
  m_WaterList.Write(range.first, out.data(), range.count);
}

// Rebuilds everything that depends on heights or water levels. Slopes read one sample beyond a
// patch, depths two, and border samples belong to both sides, so the box must take in the
// neighbours a change can reach.
void TerrainRenderer::RebuildHeights(const KOB::Box& box) {
  int x0, x1, y0, y1;
  PatchSpan(box.min.x, box.max.x, m_N, x0, x1);
  PatchSpan(box.min.y, box.max.y, m_N, y0, y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      UpdatePatchVertices(x, y);
      UpdatePatchWaterVertices(x, y);
      UpdatePatchWaterIndices(x, y);
    }
}

// Orders the patches from near to far by the squared distance of their low corner, not their
// centre, to the eye. Integer keys compare exactly, and the stable sort leaves patches at equal
// distance in their listed order, so the draw order does not flicker.
void TerrainRenderer::SortPatches(float eyeX, float eyeY) {
  const std::int64_t ex = std::int64_t(eyeX), ey = std::int64_t(eyeY);
  const auto key = [&](const PatchItem& p) {
    const std::int64_t dx = 64 * std::int64_t(p.x) - ex, dy = 64 * std::int64_t(p.y) - ey;
    return dx * dx + dy * dy;
  };
  std::stable_sort(m_List.begin(), m_List.end(), [&](const PatchItem& a, const PatchItem& b) { return key(a) < key(b); });
}

// Adds the list to the running totals before clearing it. Call it after the last drawing of the
// frame, since the Render methods do nothing with an empty list.
void TerrainRenderer::EndFrame() {
  m_Draws.clear();
  m_ListedTotal += m_List.size();
  m_NearTotal += size_t(std::count_if(m_List.begin(), m_List.end(), [](const PatchItem& p) { return p.nearEye; }));
  m_List.clear();
}

// ---- drawing ----------------------------------------------------------------------------------

namespace Gfx = Platform::Gfx;

namespace {
constexpr std::uint32_t kPatchIndices = 1536;  // the 512 triangles of a whole patch
constexpr std::uint32_t kLodPrims = 190;
}  // namespace

struct TerrainRenderer::DeviceData {
  Gfx::IDevice* device = nullptr;
  int grid = 0;          // 289 shared vertices: position (4 floats) and texture coordinate
  int smallGrid = 0;     // 289 shared vertices: position (2 floats)
  int patchIndices = 0;  // the whole patch, then the LOD list
  int ground = 0;        // n*n*289 ground colours
  int water = 0;         // n*n*289 water colours
  int layerIndices = 0, waterIndices = 0, roadIndices = 0;
  std::uint32_t layerSize = 0, waterSize = 0, roadSize = 0;  // indices in those buffers
  int declaration = 0, smallDeclaration = 0;
};

// One pass's draws: the streams and the effect, patch by patch.
struct TerrainRenderer::Drawer {
  TerrainRenderer& r;
  Gfx::IDevice* device;
  Shader* effect;
  Gfx::StreamDraw draw;
  int pass = -1;

  // Asking for the pass already open does nothing. Callers that want a fresh start for the same
  // pass, as between two layers, call End first.
  void Begin(int newPass) {
    if (pass == newPass) return;
    if (pass >= 0) effect->EndPass();
    pass = newPass;
    effect->BeginPass(pass);
  }
  void End() {
    if (pass >= 0) effect->EndPass();
    pass = -1;
  }
  void SetTexture(const char* name, const Texture* texture) {
    Shader::TextureSource source;
    source.texture = texture;
    effect->SetTextureSource(name, source);
  }
  // Streams: the full grid (declaration 1) or the small one (declaration 2); ground or water.
  void Streams(bool small, bool water) {
    DeviceData& d = *r.m_Dev;
    draw.declaration = small ? d.smallDeclaration : d.declaration;
    draw.vertexBuffer[0] = small ? d.smallGrid : d.grid;
    // The strides are those of the grids built in PrepareDevice: six floats, or two for the small
    // grid, with one 4-byte colour in the second stream.
    draw.stride[0] = small ? 8 : 24;
    draw.vertexBuffer[1] = water ? d.water : d.ground;
    draw.stride[1] = 4;
    draw.vertexCount = kVertsPerPatch;
  }
  // Draws one patch. All patches share the grid: the world matrix moves it into place, 64 units a
  // patch, and the offset into the second stream picks the patch's own 289 colours. That is why
  // the index lists need only 0 to 288.
  void Patch(const PatchItem& p, DrawList list, std::uint32_t first = 0, std::uint32_t count = 0,
             const float* info = nullptr) {
    DeviceData& d = *r.m_Dev;
    switch (list) {
      case DrawList::Patch:
        draw.indexBuffer = d.patchIndices, draw.startIndex = 0, draw.primCount = kPatchIndices / 3;
        break;
      case DrawList::Lod:
        draw.indexBuffer = d.patchIndices, draw.startIndex = kPatchIndices, draw.primCount = kLodPrims;
        break;
      case DrawList::Layer:
        draw.indexBuffer = d.layerIndices, draw.startIndex = first, draw.primCount = count / 3;
        break;
      case DrawList::Road:
        draw.indexBuffer = d.roadIndices, draw.startIndex = first, draw.primCount = count / 3;
        break;
      case DrawList::Water:
        draw.indexBuffer = d.waterIndices, draw.startIndex = first, draw.primCount = count / 3;
        break;
    }
    // Without a buffer or triangles the patch is left out, and no draw is recorded in m_Draws.
    if (!draw.indexBuffer || !draw.primCount) return;
    Matrix world = Matrix::Identity();
    world.m[2][2] = 2.55f;
    world.m[3][0] = 64.0f * float(p.x);
    world.m[3][1] = 64.0f * float(p.y);
    effect->SetObjectParams(world, 1.0f, nullptr, nullptr, 0, 0);
    if (info) effect->SetVector("PatchInfo", info);
    // Everything set on the effect must come before this, and the program is fetched after it, so
    // the draw gets this patch's values.
    effect->CommitChanges();
    draw.program = effect->GetCurrentProgram();
    draw.vertexOffset[1] = std::uint32_t(size_t(p.y * r.m_N + p.x) * kVertsPerPatch * 4);
    device->DrawStreams(draw);
    r.m_Draws.push_back({pass, p.x, p.y, list, draw.primCount});
  }
};

// Gives the index runs back, as the lists would otherwise keep their space taken. Layer 0 is
// passed over because its range is a marker, not a run.
TerrainRenderer::~TerrainRenderer() {
  ReleaseDeviceData();
  for (const IndexRange& r : m_WaterRanges)
    if (r.count) m_WaterList.Release(r.first);
  for (size_t i = 0; i < m_LayerRanges.size(); ++i)
    if (i % size_t(m_Layers) && m_LayerRanges[i].count) m_LayerList.Release(m_LayerRanges[i].first);
  for (const IndexRange& r : m_RoadRanges)
    if (r.count) m_RoadList.Release(r.first);
}

// Destroys the device objects through the device that made them, so that device must still exist.
// An id of 0 means not created, which lets PrepareDevice use this to clear up a half-made set.
void TerrainRenderer::ReleaseDeviceData() {
  if (!m_Dev) return;
  Gfx::IDevice* d = m_Dev->device;
  for (int id : {m_Dev->grid, m_Dev->smallGrid, m_Dev->patchIndices, m_Dev->ground, m_Dev->water, m_Dev->layerIndices,
                 m_Dev->waterIndices, m_Dev->roadIndices})
    if (id) d->DestroyBuffer(id);
  for (int id : {m_Dev->declaration, m_Dev->smallDeclaration})
    if (id) d->DestroyVertexDeclaration(id);
  delete m_Dev;
  m_Dev = nullptr;
  // New buffers will start without content, so each patch has to be uploaded again.
  std::fill(m_Dirty.begin(), m_Dirty.end(), 1);
}

void TerrainRenderer::SetWhiteTexture(KOB::RCPtr<Texture> white) { m_White = std::move(white); }

void TerrainRenderer::SetLayerTexture(KOB::RCPtr<Texture> texture, float tiling) {
  SetLayerTexture(0, std::move(texture), tiling);
}

// Sets a plain texture for one layer and ignores layers out of range. The entry counts as loaded
// even with a null texture, so UpdateTextures leaves it alone unless the table and settings call
// for a normal map here.
void TerrainRenderer::SetLayerTexture(int layer, KOB::RCPtr<Texture> texture, float tiling) {
  if (layer < 0 || layer >= m_Layers) return;
  TextureSetEntry& e = m_LayerEntries[size_t(layer)];
  e.plain = std::move(texture);
  e.tiling = std::clamp(tiling, 0.0f, 40.0f);
  e.normalMapped = false;
  e.loaded = true;
}

// Switches the layer to its normal-mapped pass. A plain texture set earlier stays in the entry but
// is not used by that pass.
void TerrainRenderer::SetLayerNormalMaps(int layer, KOB::RCPtr<Texture> diffuse, KOB::RCPtr<Texture> normal,
                                         float tiling) {
  if (layer < 0 || layer >= m_Layers) return;
  TextureSetEntry& e = m_LayerEntries[size_t(layer)];
  e.diffuse = std::move(diffuse);
  e.normal = std::move(normal);
  e.tiling = std::clamp(tiling, 0.0f, 40.0f);
  e.normalMapped = true;
  e.loaded = true;
}

// Loads an entry the first time, and again when normal mapping for it turns on or off, so calling
// it repeatedly costs only a comparison. An entry is normal mapped if it has a bump name and the
// setting allows it. Without a diffuse name the plain texture serves as the diffuse one.
void TerrainRenderer::SetEntryTextures(TextureSetEntry& entry, const char* texture, const char* diffuse,
                                       const char* bump, float tiling, const TextureLookup& get) {
  const bool normalMapped = bump && *bump && RenderConfig::Get().TerrainNormalMap;
  if (entry.loaded && entry.normalMapped == normalMapped) return;
  const char* plain = texture ? texture : "";
  if (normalMapped) {
    entry.normal = get(bump);
    entry.diffuse = get(diffuse && *diffuse ? diffuse : plain);
  } else {
    entry.plain = get(plain);
  }
  entry.tiling = std::clamp(tiling, 0.0f, 40.0f);
  entry.normalMapped = normalMapped;
  entry.loaded = true;
}

// Brings the texture entries in step with the table and the settings. The first call also keeps
// the lookup, which RenderWater needs for its bump textures, and loads what does not change later.
// A null lookup does nothing.
void TerrainRenderer::UpdateTextures(const TextureLookup& get) {
  if (!get) return;
  if (!m_Lookup) {
    m_Lookup = get;
    const char* clouds = TAZ::TerrainTextures::GetCloudsShadowTexture();
    if (clouds && *clouds) {
      m_CloudEntry.plain = get(clouds);
      m_CloudEntry.tiling = std::clamp(TAZ::TerrainTextures::GetCloudsShadowTiles(), 0.0f, 40.0f);
      m_CloudEntry.loaded = true;
    }
    // A white texture set by hand beforehand is kept.
    if (!m_White) m_White = get("ui/system/white.dds");
  }
  // The renderer may have been made with another layer count than the table's, so only the layers
  // both know are filled.
  const int types = std::min(m_Layers, TAZ::TerrainTextures::GetTerrainCount());
  for (int i = 0; i < types; ++i)
    SetEntryTextures(m_LayerEntries[size_t(i)], TAZ::TerrainTextures::GetTerrainTexture(i),
                     TAZ::TerrainTextures::GetTerrainDiffuse(i), TAZ::TerrainTextures::GetTerrainBump(i), 4.0f, get);
  for (int j = 0; j < 2 && j < TAZ::TerrainTextures::GetRoadCount(); ++j) {
    SetEntryTextures(m_RoadEntries[j][0], TAZ::TerrainTextures::GetRoadTexture(j),
                     TAZ::TerrainTextures::GetRoadDiffuse(j), TAZ::TerrainTextures::GetRoadBump(j),
                     TAZ::TerrainTextures::GetRoadTiles(j), get);
    SetEntryTextures(m_RoadEntries[j][1], TAZ::TerrainTextures::GetRoadBorder(j),
                     TAZ::TerrainTextures::GetRoadBorderDiffuse(j), TAZ::TerrainTextures::GetRoadBorderBump(j),
                     TAZ::TerrainTextures::GetRoadBorderTiles(j), get);
  }
}

// Switches the water texture, fading over fadeMs or at once for 0. A fade still running is
// dropped: the new one starts from the texture current now. Equal start and end times mean no
// fade.
void TerrainRenderer::SetWaterTexture(KOB::RCPtr<Texture> texture, std::int32_t fadeMs, std::int32_t now) {
  m_PreviousWater = nullptr;
  m_WaterFadeStart = m_WaterFadeEnd = 0;
  if (fadeMs != 0) {
    m_WaterFadeStart = now;
    m_WaterFadeEnd = now + fadeMs;
    // Must come before the new texture is stored below, or the fade would run between the new
    // texture and itself.
    m_PreviousWater = m_WaterTexture;
  }
  m_WaterTexture = std::move(texture);
}

// Returns the weight of the previous texture, falling from 1 to 0, and ends the fade when its time
// is up. For a fade from 1000 to 1500 it gives 0.8 at 1100. RenderWater takes 0 as no fade.
float TerrainRenderer::AdvanceWaterFade(std::int32_t now) {
  if (m_WaterFadeStart == m_WaterFadeEnd) return 0.0f;
  // A time before the fade's start (an image drawn at another clock) counts as its start.
  if (now < m_WaterFadeEnd)
    return std::min(1.0f, float(std::int64_t(m_WaterFadeEnd) - now) /
                              float(std::int64_t(m_WaterFadeEnd) - m_WaterFadeStart));
  m_PreviousWater = nullptr;
  m_WaterFadeStart = m_WaterFadeEnd = 0;
  return 0.0f;
}

// Tells the state of the fade without changing it. The result runs the other way from
// AdvanceWaterFade: it is the progress, 0.2 at 1100 for a fade from 1000 to 1500. It is also 0
// with no fade, so look at previous to tell that from a start.
float TerrainRenderer::GetWaterTextures(std::int32_t now, Texture*& current, Texture*& previous) const {
  current = m_WaterTexture.Get();
  previous = nullptr;
  if (m_WaterFadeStart == m_WaterFadeEnd || now >= m_WaterFadeEnd) return 0.0f;
  previous = m_PreviousWater.Get();
  return std::max(0.0f, float(std::int64_t(now) - m_WaterFadeStart) /
                            float(std::int64_t(m_WaterFadeEnd) - m_WaterFadeStart));
}

namespace {
// Brings a device index buffer in step with its shared list: a new buffer of the list's size when
// that changed (written whole), else the ranges written since the last call.
void SyncIndexList(Gfx::IDevice* device, SharedIndexList& list, int& buffer, std::uint32_t& size) {
  const std::uint32_t total = list.GetTotal();
  // A failed creation leaves size at 0, which differs from the total, so the next call tries
  // again.
  if (total != size || (!buffer && total)) {
    if (buffer) device->DestroyBuffer(buffer);
    buffer = total ? device->CreateBuffer(total * 2, true, false) : 0;
    size = buffer ? total : 0;
    // The whole copy is about to be written, so the noted ranges are dropped.
    list.TakePending();
    if (buffer) device->WriteBuffer(buffer, 0, list.GetCopy().data(), total * 2);
    return;
  }
  // Data comes from the copy as it is now, so a range written twice uploads its latest content
  // both times. Indices have two bytes, hence the doubled offsets and sizes.
  for (auto [first, count] : list.TakePending())
    device->WriteBuffer(buffer, first * 2, &list.GetCopy()[first], count * 2);
}
}  // namespace

// Makes the buffers on first use or for another device, then uploads what changed since the last
// call. Each drawing entry point calls it before it draws. On failure it removes what was made and
// returns false, and the next call starts over.
bool TerrainRenderer::PrepareDevice(Gfx::IDevice* device) {
  if (m_Dev && m_Dev->device != device) ReleaseDeviceData();
  if (!m_Dev) {
    auto* d = new DeviceData;
    // Set before anything is created, as ReleaseDeviceData finds the objects through it if a
    // creation fails.
    m_Dev = d;
    d->device = device;
    const float per = 1.0f / float(16 * std::max(m_N, 1));
    std::vector<float> grid, small;
    for (int r = 0; r < kVertsPerSide; ++r)
      for (int c = 0; c < kVertsPerSide; ++c) {
        // The position's last two floats run from 0 to 1 across the patch, the texture coordinate
        // from 0 to 1 / m_N. That second scale is the one on which PatchInfo gives the patch's
        // place, p.x / m_N. Vertices are 4 units apart, so 16 steps make the 64 of a patch.
        grid.insert(grid.end(), {4.0f * float(c), 4.0f * float(r), float(c) / 16.0f, float(r) / 16.0f,
                                 float(c) * per, float(r) * per});
        small.insert(small.end(), {4.0f * float(c), 4.0f * float(r)});
      }
    // The whole patch as a triangle list in the strip's winding, then the LOD list.
    std::vector<std::uint16_t> indices;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        const auto tl = std::uint16_t(kVertsPerSide * r + c);
        const auto tr = std::uint16_t(tl + 1), bl = std::uint16_t(tl + 17), br = std::uint16_t(tl + 18);
        indices.insert(indices.end(), {bl, tl, br, br, tl, tr});
      }
    const std::vector<std::uint16_t> lod = BuildLodIndices();
    // The coarse list must follow directly at index 1536, where the Lod case of Drawer::Patch
    // starts.
    indices.insert(indices.end(), lod.begin(), lod.end());
    const auto colours = std::uint32_t(m_Ground.size() * 4);
    d->grid = device->CreateBuffer(std::uint32_t(grid.size() * 4), false, false);
    d->smallGrid = device->CreateBuffer(std::uint32_t(small.size() * 4), false, false);
    d->patchIndices = device->CreateBuffer(std::uint32_t(indices.size() * 2), true, false);
    d->ground = device->CreateBuffer(colours, false, false);
    d->water = device->CreateBuffer(colours, false, false);
    const Gfx::VertexElement elements[3] = {{0, 0, Gfx::DT_FLOAT4, Gfx::DU_POSITION, 0},
                                            {0, 16, Gfx::DT_FLOAT2, Gfx::DU_TEXCOORD, 0},
                                            {1, 0, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 0}};
    d->declaration = device->CreateVertexDeclaration(elements, 3);
    const Gfx::VertexElement smallElements[2] = {{0, 0, Gfx::DT_FLOAT2, Gfx::DU_POSITION, 0},
                                                 {1, 0, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 0}};
    d->smallDeclaration = device->CreateVertexDeclaration(smallElements, 2);
    if (!d->grid || !d->smallGrid || !d->patchIndices || !d->ground || !d->water || !d->declaration ||
        !d->smallDeclaration) {
      ReleaseDeviceData();
      return false;
    }
    device->WriteBuffer(d->grid, 0, grid.data(), std::uint32_t(grid.size() * 4));
    device->WriteBuffer(d->smallGrid, 0, small.data(), std::uint32_t(small.size() * 4));
    device->WriteBuffer(d->patchIndices, 0, indices.data(), std::uint32_t(indices.size() * 2));
    // The shared lists go whole into their new buffers.
    d->layerSize = d->waterSize = d->roadSize = 0xFFFFFFFF;
  }
  SyncIndexList(device, m_LayerList, m_Dev->layerIndices, m_Dev->layerSize);
  SyncIndexList(device, m_RoadList, m_Dev->roadIndices, m_Dev->roadSize);
  SyncIndexList(device, m_WaterList, m_Dev->waterIndices, m_Dev->waterSize);
  for (size_t i = 0; i < m_Dirty.size(); ++i) {
    if (!m_Dirty[i]) continue;
    const auto offset = std::uint32_t(i * kVertsPerPatch * 4);
    device->WriteBuffer(m_Dev->ground, offset, &m_Ground[i * kVertsPerPatch], kVertsPerPatch * 4);
    device->WriteBuffer(m_Dev->water, offset, &m_Water[i * kVertsPerPatch], kVertsPerPatch * 4);
    // Cleared only after both colour streams are written, as one mark stands for the two.
    m_Dirty[i] = 0;
  }
  return true;
}

// Tells whether a patch still needs the detail passes. The limit is the same distance at which
// ClassifyBakedPatch turns from blending to the opaque baked ground, so a patch gets detail, baked
// ground or both, and no ring is left bare between them.
bool TerrainRenderer::WithinDistanceLimit(const PatchItem& p, bool fullDetail) const {
  if (fullDetail) return true;
  const float dx = 64.0f * float(p.x) + 32.0f - m_EyeX, dy = 64.0f * float(p.y) + 32.0f - m_EyeY;
  const float limit = float(RenderConfig::Get().BakedBlendEnd) + kPatchRadius;
  return dx * dx + dy * dy <= limit * limit;
}

// Draws the ground of the listed patches. Near ones come first if sorting is on, so that the depth
// test can drop hidden pixels of those behind. With baked terrain turned off all patches are drawn
// in full detail, as nothing else would cover the distance.
void TerrainRenderer::Render(Gfx::IDevice* device, Shader* effect, bool fullDetail, bool imagePass) {
  if (!device || !effect || m_List.empty() || !PrepareDevice(device)) return;
  const RenderConfig& cfg = RenderConfig::Get();
  if (!cfg.UseBakedTerrain) fullDetail = true;
  if (cfg.SortPatches) SortPatches(m_EyeX, m_EyeY);
  Drawer d{*this, device, effect, {}};
  effect->BeginShader();
  effect->SetGlobalParams();
  RenderSplatLayers(d, fullDetail);
  RenderRoads(d, fullDetail);
  RenderCloudShadows(d, fullDetail, imagePass);
  if (!fullDetail) RenderBaked(d);
  d.End();
  effect->EndShader();
}

// Draws the layers in rising order, each blended by its weight map over those below, so layer 0
// has to come first.
void TerrainRenderer::RenderSplatLayers(Drawer& d, bool fullDetail) {
  const RenderConfig& cfg = RenderConfig::Get();
  if (!cfg.TerrainTexture) return;
  const bool lowGpu = GetShaderContext().renderPath == "GPU_DX7";
  d.Streams(false, false);
  for (int layer = 0; layer < m_Layers; ++layer) {
    if (!TerrainPassAllowed(cfg.terrainPass, m_Layers, layer)) continue;
    const TextureSetEntry& e = m_LayerEntries[size_t(layer)];
    KOB::RCPtr<Texture>& splat = m_SplatTextures[size_t(layer)];
    // The texture is made at the first drawing of its layer and kept; later changes are copied in
    // by UpdatePatchSplat.
    if (!splat) {
      TexData data;
      data.format = PixelFormat::DXT3;
      data.width = data.height = m_TypeSize;
      data.levels = 1;
      ImageLevel level;
      level.width = level.height = m_TypeSize;
      level.data = m_Splat[size_t(layer)];
      data.images.push_back(std::move(level));
      splat = KOB::RCPtr<Texture>(new Texture);
      splat->Set("terrain splat map", new TexImage(std::move(data)));
    }
    // Neighbouring layers often use the same pass, and Begin would then do nothing.
    d.End();
    // Layers beyond the table (a renderer made with its own count) are never vertical.
    const bool vertical = layer < TAZ::TerrainTextures::GetTerrainCount() && TAZ::TerrainTextures::IsTerrainVertical(layer);
    d.Begin(SelectLayerPass(layer, e.normalMapped, vertical, lowGpu));
    if (e.normalMapped) {
      d.SetTexture("DiffuseMap", e.diffuse.Get());
      d.SetTexture("NormalMap", e.normal.Get());
    } else {
      d.SetTexture("DiffuseMap", cfg.DisableDiffuseMaps ? m_White.Get() : e.plain.Get());
    }
    d.SetTexture("SplatMap", splat.Get());
    for (const PatchItem& p : m_List) {
      if (!WithinDistanceLimit(p, fullDetail)) continue;
      const IndexRange& range = LayerRange(p.x, p.y, layer);
      // Only an empty range has both at 0: a layer that shows nowhere on this patch. Layer 0
      // passes by its first of 1.
      if (!range.first && !range.count) continue;
      const float info[4] = {float(p.x) / float(m_N), float(p.y) / float(m_N), e.tiling, 1.0f};
      if (layer > 0 && range.state == -1)
        d.Patch(p, DrawList::Layer, range.first, range.count, info);
      else
        d.Patch(p, DrawList::Patch, 0, 0, info);
    }
  }
  d.End();
}

// Makes a patch's road texture when it is first drawn. Call it only for patches whose mask is not
// 0, since the others hold no blocks. UpdatePatchRoads refreshes it or drops it later.
Texture* TerrainRenderer::RoadMap(size_t patch, int map) {
  KOB::RCPtr<Texture>& t = m_RoadTextures[patch][size_t(map)];
  if (!t) {
    TexData data;
    data.format = PixelFormat::DXT3;
    data.width = data.height = m_RoadSize;
    data.levels = 1;
    ImageLevel level;
    level.width = level.height = m_RoadSize;
    level.data = m_RoadBlocks[patch][size_t(map)];
    data.images.push_back(std::move(level));
    t = KOB::RCPtr<Texture>(new Texture);
    t->Set("terrain road map", new TexImage(std::move(data)));
  }
  return t.Get();
}

// Draws the bases of both road kinds, then the borders of both. Map kind + 2 * e matches the
// arrays of ComputeRoadArrays: 0 and 1 for roads, 2 and 3 for borders.
void TerrainRenderer::RenderRoads(Drawer& d, bool fullDetail) {
  const RenderConfig& cfg = RenderConfig::Get();
  d.Streams(false, false);
  for (int e = 0; e < 2; ++e) {
    if (!(e ? cfg.TerrainRoadBorder : cfg.TerrainRoadBase)) continue;
    // Roads follow the layers in the pass counter's numbering: item m_Layers for the bases, the
    // next one for the borders.
    if (!TerrainPassAllowed(cfg.terrainPass, m_Layers, m_Layers + e)) continue;
    for (int kind = 0; kind < 2; ++kind) {
      const TextureSetEntry& entry = m_RoadEntries[kind][e];
      if (!entry.loaded) continue;
      d.End();
      d.Begin(entry.normalMapped ? kPassRoadNormal : kPassRoad);
      if (entry.normalMapped) {
        d.SetTexture("DiffuseMap", entry.diffuse.Get());
        d.SetTexture("NormalMap", entry.normal.Get());
      } else {
        d.SetTexture("DiffuseMap", cfg.DisableDiffuseMaps ? m_White.Get() : entry.plain.Get());
      }
      for (const PatchItem& p : m_List) {
        const size_t patch = size_t(p.y * m_N + p.x);
        // Borders are tested by their road's bit too, as a border exists only where its road has a
        // cell in the region.
        if (!(m_RoadMask[patch] & (1u << kind)) || !WithinDistanceLimit(p, fullDetail)) continue;
        const IndexRange& range = m_RoadRanges[patch * 4 + size_t(kind + 2 * e)];
        if (range.state == -1 && !range.count) continue;
        // Each patch has a map of its own, so this changes per patch; Patch commits it before
        // drawing.
        d.SetTexture("SplatMap", RoadMap(patch, kind + 2 * e));
        const float info[4] = {float(p.x) / float(m_N), float(p.y) / float(m_N), entry.tiling, 0.0f};
        if (range.state == -1)
          d.Patch(p, DrawList::Road, range.first, range.count, info);
        else
          d.Patch(p, DrawList::Patch, 0, 0, info);
      }
    }
  }
  d.End();
}

// Lays the cloud texture over the ground drawn so far, in whole patches. It needs a cloud texture
// from the table and is left out on the GPU_DX7 path.
void TerrainRenderer::RenderCloudShadows(Drawer& d, bool fullDetail, bool imagePass) {
  const RenderConfig& cfg = RenderConfig::Get();
  if (!cfg.TerrainCloudsShadow || GetShaderContext().renderPath == "GPU_DX7" || !m_CloudEntry.plain) return;
  d.Streams(false, false);
  d.End();
  d.Begin(imagePass ? kPassCloudsImage : kPassClouds);
  d.SetTexture("DiffuseMap", m_CloudEntry.plain.Get());
  const float info[4] = {m_CloudEntry.tiling, m_CloudEntry.tiling, 0.0f, 0.0f};
  for (const PatchItem& p : m_List)
    if (WithinDistanceLimit(p, fullDetail)) d.Patch(p, DrawList::Patch, 0, 0, info);
  d.End();
}

// Draws the baked ground last: blended over the detail layers in the transition ring, opaque
// beyond it. Patches wholly nearer than the ring are skipped, since the detail layers cover them.
void TerrainRenderer::RenderBaked(Drawer& d) {
  const RenderConfig& cfg = RenderConfig::Get();
  d.Streams(true, false);
  Shader* effect = d.effect;
  const BakedBlend blend = ComputeBakedBlend(float(cfg.BakedBlendStart), float(cfg.BakedBlendEnd));
  const float data[4] = {m_EyeX, m_EyeY, blend.scale, blend.offset};
  effect->SetVector("BakedData", data);
  // Positions are in units of 100, so this factor takes them to 0..1 across the world. The lower
  // bound of 1 avoids dividing by zero.
  effect->SetFloat("InvWorldSize", 100.0f / float(std::max(m_Terrain->GetWorldSize(), 1)));
  Shader::TextureSource baked;
  baked.target = m_BakedTarget;
  effect->SetTextureSource("BakedTerrain", baked);
  const float farDistance = m_FogEnd + 2.0f * kPatchRadius;
  d.End();
  d.Begin(kPassBaked);
  int blending = -1;
  // Sets the blend factors along with the switch, since beginning a pass may have replaced them,
  // and remembers the switch so that equal neighbours in the list cost no state change.
  const auto setBlend = [&](int on) {
    d.device->SetState(Gfx::ST_SRCBLEND, Gfx::BL_SRCALPHA);
    d.device->SetState(Gfx::ST_DSTBLEND, Gfx::BL_INVSRCALPHA);
    d.device->SetState(Gfx::ST_BLEND, std::uint32_t(on));
    blending = on;
  };
  setBlend(0);
  for (const PatchItem& p : m_List) {
    const float dx = 64.0f * float(p.x) + 32.0f - m_EyeX, dy = 64.0f * float(p.y) + 32.0f - m_EyeY;
    const BakedClass c =
        ClassifyBakedPatch(dx * dx + dy * dy, float(cfg.BakedBlendStart), float(cfg.BakedBlendEnd), farDistance);
    if (c == BakedClass::Skip) continue;
    const int pass = c == BakedClass::BakedFar ? kPassBakedFar : kPassBaked;
    const int on = c == BakedClass::Blend ? 1 : 0;
    if (pass != d.pass) {
      d.Begin(pass);
      setBlend(on);  // the pass's own states were applied
    } else if (on != blending) {
      setBlend(on);
    }
    // A blended patch lies over detail layers drawn with the full grid, so it needs the same
    // triangles; the coarse ones would dip below or rise above that surface. Opaque patches have
    // nothing under them and can use the coarse list.
    d.Patch(p, c != BakedClass::Blend && cfg.TerrainLod ? DrawList::Lod : DrawList::Patch);
    ++m_BakedTotal;
  }
  d.End();
  // Blending is turned off again so that it does not leak into later draws.
  d.device->SetState(Gfx::ST_BLEND, 0);
}

// Draws the listed water triangles. It also moves the fade on and drops the previous texture at
// its end, so now should come from the clock given to SetWaterTexture. With no water in the list
// it returns before any device work.
void TerrainRenderer::RenderWater(Gfx::IDevice* device, Shader* effect, std::int32_t now) {
  if (!device || !effect || m_List.empty() || !m_WaterList.GetTotal() || !PrepareDevice(device)) return;
  Drawer d{*this, device, effect, {}};
  d.Streams(false, true);
  effect->BeginShader();
  effect->SetGlobalParams();
  d.SetTexture("WaterRefl", m_WaterTexture.Get());
  const float blend = AdvanceWaterFade(now);
  if (blend != 0.0f) d.SetTexture("WaterRefl2", m_PreviousWater.Get());
  const std::string& gpu = GetShaderContext().renderPath;
  if (gpu == "GPU_DX81") {
    // The frames are loaded once, at the first water drawn on this path, and only after
    // UpdateTextures has supplied a lookup.
    if (m_WaterBumpFrames.empty() && m_Lookup) {
      char name[64];
      for (int i = 0; i < 64; ++i) {
        std::snprintf(name, sizeof name, "Textures/water/ps11waterbump/frame%02i.dds", i);
        m_WaterBumpFrames.push_back(m_Lookup(name));
      }
    }
    if (!m_WaterBumpFrames.empty())
      d.SetTexture("WaterBump_ps11", m_WaterBumpFrames[size_t((std::uint32_t(now) / 64) % 64)].Get());
  } else {
    if (!m_WaterBump && m_Lookup) m_WaterBump = m_Lookup("textures/water/waterbump.dds");
    if (gpu != "GPU_DX7" && m_WaterBump) d.SetTexture("WaterBump", m_WaterBump.Get());
  }
  if (blend != 0.0f) effect->SetFloat("WaterBlendFactor", blend);
  d.Begin(blend != 0.0f ? kPassWaterFade : kPassWater);
  for (const PatchItem& p : m_List) {
    const IndexRange& range = WaterRange(p.x, p.y);
    if (range.count) d.Patch(p, DrawList::Water, range.first, range.count);
  }
  d.End();
  effect->EndShader();
}

// Draws the patches marked nearEye into the shadow map as whole patches, without layer textures.
// It follows the TerrainTexture switch, so hidden ground casts no shadow.
void TerrainRenderer::RenderShadowCasters(Gfx::IDevice* device, Shader* effect, std::uint32_t cullMode) {
  if (!RenderConfig::Get().TerrainTexture) return;
  if (!device || !effect || m_List.empty() || !PrepareDevice(device)) return;
  Drawer d{*this, device, effect, {}};
  d.Streams(false, false);
  effect->BeginShader();
  effect->SetGlobalParams();
  d.Begin(kPassShadowCaster);
  for (const PatchItem& p : m_List) {
    if (!p.nearEye) continue;
    // Set after Begin, so that the caller's cull mode stands over whatever the pass itself sets.
    device->SetState(Gfx::ST_CULL, cullMode);
    d.Patch(p, DrawList::Patch);
  }
  d.End();
  effect->EndShader();
}

// Sorts a patch by the squared distance d2 of its centre. The ring is widened by the patch radius
// on both sides, so a patch with any point inside it is blended. Beyond the ring, farDistance
// separates the plain baked pass from the far one.
BakedClass ClassifyBakedPatch(float d2, float blendStart, float blendEnd, float farDistance) {
  const float nearD = blendStart - TerrainRenderer::kPatchRadius;
  const float blendD = blendEnd + TerrainRenderer::kPatchRadius;
  if (d2 < nearD * nearD) return BakedClass::Skip;
  if (d2 > blendD * blendD) return d2 > farDistance * farDistance ? BakedClass::BakedFar : BakedClass::Baked;
  return BakedClass::Blend;
}

// Gives the line that takes a distance to 0 at blendStart and 1 at blendEnd. For 200 to 300 the
// scale is 0.01 and the offset -2, so 250 gives 0.5. The width is at least 1, which keeps equal or
// swapped bounds from dividing by zero or turning the slope round.
BakedBlend ComputeBakedBlend(float blendStart, float blendEnd) {
  const float width = std::max(blendEnd - blendStart, 1.0f);
  return {1.0f / width, -blendStart / width};
}

}  // namespace XJ
