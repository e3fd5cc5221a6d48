#include "XJ/xjTerrainRenderer.h"

#include <algorithm>
#include <cmath>

#include "KOB/crMath.h"
#include "KOB/crTypes.h"
#include "TAZ/geTerrain.h"
#include "TAZ/geTerrainTextures.h"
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
  std::uint8_t* block = &blocks[(size_t(ty / 4) * size_t(bw) + size_t(tx / 4)) * 16];
  const int i = (ty % 4) * 4 + tx % 4, shift = (i % 2) * 4;
  const int v = std::min(255, value) >> 4;
  block[i / 2] = std::uint8_t((block[i / 2] & ~(0xF << shift)) | v << shift);
}
int GetAlpha(const std::vector<std::uint8_t>& blocks, int bw, int tx, int ty) {
  const std::uint8_t* block = &blocks[(size_t(ty / 4) * size_t(bw) + size_t(tx / 4)) * 16];
  const int i = (ty % 4) * 4 + tx % 4;
  return (block[i / 2] >> ((i % 2) * 4)) & 0xF;
}
constexpr int kPatchWorld = 6400;

// The inclusive patch range a box touches on one axis.
void PatchSpan(int lo, int hi, int n, int& first, int& last) {
  first = std::clamp(lo / kPatchWorld, 0, n - 1);
  last = std::clamp((hi - 1) / kPatchWorld, 0, n - 1);
}
}  // namespace

std::uint32_t TerrainGroundColour(int height, int left, int right, int above, int below) {
  const float gx = float(left - right) / 100.0f, gy = float(above - below) / 100.0f;
  const float l = std::sqrt(gx * gx + gy * gy + 4.0f);
  const auto r = std::uint32_t((gx / l + 1.0f) * 127.5f);
  const auto g = std::uint32_t((gy / l + 1.0f) * 127.5f);
  const auto h = std::uint32_t(height) & 0xFFFF;
  return (h & 0xFF) << 24 | r << 16 | g << 8 | h >> 8;
}

TerrainRenderer::TerrainRenderer(TAZ::Terrain* terrain, int layers)
    : m_Terrain(terrain), m_Samples(terrain->GetSamples()), m_N(terrain->GetSamples() / 16) {
  const size_t patches = size_t(m_N) * size_t(m_N);
  m_Layers = std::max(layers > 0 ? layers : TAZ::TerrainTextures::GetTerrainCount(), 1);
  m_TypeSize = terrain->GetTypeSize();
  const size_t blocks = size_t((m_TypeSize + 3) / 4) * size_t((m_TypeSize + 3) / 4);
  m_Splat.assign(size_t(m_Layers), std::vector<std::uint8_t>(blocks * 16, 0));
  m_SplatTextures.resize(size_t(m_Layers));
  m_LayerTextures.resize(size_t(m_Layers));
  m_LayerTiling.assign(size_t(m_Layers), 4.0f);
  m_LayerIndices.resize(patches * size_t(m_Layers));
  m_RoadSize = m_N > 0 ? terrain->GetPassSize() / m_N : 0;
  m_RoadMask.assign(patches, 0);
  m_RoadBlocks.resize(patches);
  m_RoadTextures.resize(patches);
  m_Ground.assign(patches * kVertsPerPatch, 0);
  m_Water.assign(patches * kVertsPerPatch, 0);
  m_WaterIndices.resize(patches);
  m_Builds.assign(patches, 0);
  m_Dirty.assign(patches, 1);
  m_List.reserve(patches);
  for (int y = 0; y < m_N; ++y)
    for (int x = 0; x < m_N; ++x) {
      UpdatePatchVertices(x, y);
      UpdatePatchWaterVertices(x, y);
      UpdatePatchWaterIndices(x, y);
      UpdatePatchSplat(x, y);
      UpdatePatchRoads(x, y);
    }
}

const std::vector<std::uint8_t>& TerrainRenderer::GetSplatBlocks(int layer) const { return m_Splat[size_t(layer)]; }

int TerrainRenderer::GetSplatWeight(int layer, int tx, int ty) const {
  return GetAlpha(m_Splat[size_t(layer)], (m_TypeSize + 3) / 4, tx, ty);
}

const std::vector<std::uint16_t>& TerrainRenderer::LayerIndices(int x, int y, int layer) const {
  return m_LayerIndices[size_t(y * m_N + x) * size_t(m_Layers) + size_t(layer)];
}

void TerrainRenderer::RebuildTypes(const KOB::Box& box) {
  int x0, x1, y0, y1;
  PatchSpan(box.min.x, box.max.x, m_N, x0, x1);
  PatchSpan(box.min.y, box.max.y, m_N, y0, y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) UpdatePatchSplat(x, y);
}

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
    for (int ty = c * y; ty < c * y + c; ++ty)
      for (int tx = c * x; tx < c * x + c; ++tx) {
        PutAlpha(map, bw, tx, ty, weight[size_t(layer)][size_t((ty - ry0) * w + tx - rx0)]);
      }
    if (m_SplatTextures[size_t(layer)]) {
      TexImage* image = m_SplatTextures[size_t(layer)]->image.Get();
      image->image.images[0].data = map;
      ++image->version;
    }
  }
  // Layer lists: the quads where a layer has weight in any of the quad's type cells.
  const int cellsPerQuad = c / 16;
  for (int layer = 0; layer < m_Layers; ++layer) {
    std::vector<std::uint16_t>& out = m_LayerIndices[size_t(y * m_N + x) * size_t(m_Layers) + size_t(layer)];
    out.clear();
    if (layer == 0 || cellsPerQuad <= 0) continue;  // layer 0 draws the whole patch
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
        out.insert(out.end(), {bl, tl, br, br, tl, tr});
      }
  }
}

RoadArrays ComputeRoadArrays(TAZ::Terrain& terrain, int x, int y) {
  RoadArrays r;
  const int n = terrain.GetSamples() / 16, p = terrain.GetPassSize();
  if (n <= 0 || p < n) return r;
  const int o = p / n;
  r.x0 = o * x - (x > 0 ? 1 : 0);
  r.y0 = o * y - (y > 0 ? 1 : 0);
  r.width = o * x + o + (x < n - 1 ? 1 : 0) - r.x0;
  r.height = o * y + o + (y < n - 1 ? 1 : 0) - r.y0;
  const int w = r.width, h = r.height;
  for (auto& a : r.values) a.assign(size_t(w * h), 0);
  const u8* pass = terrain.GetPassGrid();
  const u8* overlay = terrain.GetPreviewFlag() ? terrain.GetRoadPreview() : nullptr;
  const auto nibble = [p](const u8* grid, int cx, int cy) {
    const u8 b = grid[size_t(cy) * size_t(p / 2) + size_t(cx / 2)];
    return (cx & 1) ? b >> 4 : b & 15;
  };
  for (int cy = 0; cy < h; ++cy)
    for (int cx = 0; cx < w; ++cx) {
      const int v = nibble(pass, r.x0 + cx, r.y0 + cy);
      const int u = overlay ? nibble(overlay, r.x0 + cx, r.y0 + cy) : 0;
      if (!((v | u) & 4)) continue;
      r.values[v & 3][size_t(cy * w + cx)] = 255;
      r.mask |= 1u << (v & 3);
    }
  if (!r.mask) return r;
  // Borders around the roads of classes 0 and 1, where neither road lies.
  for (int k = 0; k < 2; ++k)
    for (int cy = 0; cy < h; ++cy)
      for (int cx = 0; cx < w; ++cx) {
        if (r.values[k][size_t(cy * w + cx)] != 255) continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const size_t i = size_t(ny * w + nx);
            if (r.values[0][i] < 255 && r.values[1][i] < 255) r.values[2 + k][i] = 255;
          }
      }
  // Arrays 0 and 1 blurred from their unblurred content; road cells stay 255.
  for (int k = 0; k < 2; ++k) {
    const std::vector<std::uint16_t> src = r.values[k];
    const auto at = [&](int cx, int cy) { return cx < 0 || cy < 0 || cx >= w || cy >= h ? 0 : int(src[size_t(cy * w + cx)]); };
    for (int cy = 0; cy < h; ++cy)
      for (int cx = 0; cx < w; ++cx) {
        if (src[size_t(cy * w + cx)] == 255) continue;
        const int edges = at(cx - 1, cy) + at(cx + 1, cy) + at(cx, cy - 1) + at(cx, cy + 1);
        const int corners = 2 * at(cx - 1, cy - 1) / 3 + 2 * at(cx + 1, cy - 1) / 3 + 2 * at(cx - 1, cy + 1) / 3 +
                            2 * at(cx + 1, cy + 1) / 3;
        r.values[k][size_t(cy * w + cx)] = std::uint16_t((edges + corners) / 8);
      }
  }
  return r;
}

void TerrainRenderer::RebuildRoads(const KOB::Box& box) {
  int x0, x1, y0, y1;
  PatchSpan(box.min.x, box.max.x, m_N, x0, x1);
  PatchSpan(box.min.y, box.max.y, m_N, y0, y1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) UpdatePatchRoads(x, y);
}

void TerrainRenderer::UpdatePatchRoads(int x, int y) {
  const size_t patch = size_t(y * m_N + x);
  const RoadArrays r = ComputeRoadArrays(*m_Terrain, x, y);
  m_RoadMask[patch] = r.mask;
  if (!r.mask) {
    for (auto& b : m_RoadBlocks[patch]) std::vector<std::uint8_t>().swap(b);
    for (auto& t : m_RoadTextures[patch]) t = nullptr;
    return;
  }
  const int o = m_RoadSize, bw = (o + 3) / 4;
  const int ox = o * x, oy = o * y;
  for (int k = 0; k < 4; ++k) {
    std::vector<std::uint8_t>& blocks = m_RoadBlocks[patch][size_t(k)];
    blocks.assign(size_t(bw) * size_t(bw) * 16, 0);
    for (int ty = 0; ty < o; ++ty)
      for (int tx = 0; tx < o; ++tx) PutAlpha(blocks, bw, tx, ty, r.At(k, ox + tx, oy + ty));
    if (KOB::RCPtr<Texture>& t = m_RoadTextures[patch][size_t(k)]) {
      t->image->image.images[0].data = blocks;
      ++t->image->version;
    }
  }
}

int TerrainRenderer::GetRoadWeight(int x, int y, int map, int tx, int ty) const {
  const auto& blocks = m_RoadBlocks[size_t(y * m_N + x)][size_t(map)];
  if (blocks.empty()) return 0;
  return GetAlpha(blocks, (m_RoadSize + 3) / 4, tx, ty);
}

void TerrainRenderer::SetRoadTextures(int kind, KOB::RCPtr<Texture> base, float baseTiling, KOB::RCPtr<Texture> border,
                                      float borderTiling) {
  if (kind < 0 || kind > 1) return;
  m_RoadItems[kind].texture[0] = std::move(base);
  m_RoadItems[kind].texture[1] = std::move(border);
  m_RoadItems[kind].tiling[0] = std::clamp(baseTiling, 0.0f, 40.0f);
  m_RoadItems[kind].tiling[1] = std::clamp(borderTiling, 0.0f, 40.0f);
}

const std::uint32_t* TerrainRenderer::GroundColours(int x, int y) const {
  return &m_Ground[size_t(y * m_N + x) * kVertsPerPatch];
}

const std::uint32_t* TerrainRenderer::WaterColours(int x, int y) const {
  return &m_Water[size_t(y * m_N + x) * kVertsPerPatch];
}

const std::vector<std::uint16_t>& TerrainRenderer::WaterIndices(int x, int y) const {
  return m_WaterIndices[size_t(y * m_N + x)];
}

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
  m_Dirty[size_t(y * m_N + x)] = 1;
}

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
          const std::int64_t weight = std::int64_t(d + 10) * (68 - s);
          sumW += weight;
          sumWD += weight * d;
        }
      const auto depth = std::uint32_t(sumW ? sumWD / sumW : 0);
      const std::uint32_t level = w[size_t(sy) * size_t(n) + size_t(sx)];
      out[r * kVertsPerSide + c] =
          (level & 0xFF) << 24 | (depth & 0xFF) << 16 | (depth >> 8 & 0xFF) << 8 | level >> 8;
    }
}

void TerrainRenderer::UpdatePatchWaterIndices(int x, int y) {
  const u16* h = m_Terrain->GetHeights();
  const u16* w = m_Terrain->GetWater();
  const int n = m_Samples;
  const auto wet = [&](int k) {
    const size_t i = size_t(16 * y + k / kVertsPerSide) * size_t(n) + size_t(16 * x + k % kVertsPerSide);
    return h[i] < w[i];
  };
  std::vector<std::uint16_t>& out = m_WaterIndices[size_t(y * m_N + x)];
  out.clear();
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      const int tl = kVertsPerSide * r + c, tr = tl + 1, bl = tl + 17, br = tl + 18;
      if (wet(bl) || wet(tl) || wet(br)) out.insert(out.end(), {std::uint16_t(bl), std::uint16_t(tl), std::uint16_t(br)});
      if (wet(br) || wet(tl) || wet(tr)) out.insert(out.end(), {std::uint16_t(br), std::uint16_t(tl), std::uint16_t(tr)});
    }
}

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

void TerrainRenderer::SortPatches(float eyeX, float eyeY) {
  const std::int64_t ex = std::int64_t(eyeX), ey = std::int64_t(eyeY);
  const auto key = [&](const PatchItem& p) {
    const std::int64_t dx = 64 * std::int64_t(p.x) - ex, dy = 64 * std::int64_t(p.y) - ey;
    return dx * dx + dy * dy;
  };
  std::stable_sort(m_List.begin(), m_List.end(), [&](const PatchItem& a, const PatchItem& b) { return key(a) < key(b); });
}

void TerrainRenderer::EndFrame() {
  m_ListedTotal += m_List.size();
  m_NearTotal += size_t(std::count_if(m_List.begin(), m_List.end(), [](const PatchItem& p) { return p.nearEye; }));
  m_List.clear();
}

// ---- drawing ----------------------------------------------------------------------------------

namespace Gfx = Platform::Gfx;

struct TerrainRenderer::DeviceData {
  Gfx::IDevice* device = nullptr;
  int grid = 0;         // 289 shared vertices: position (4 floats) and texture coordinate
  int quads = 0;        // the 512 triangles of a whole patch
  int ground = 0;       // n*n*289 ground colours
  int water = 0;        // n*n*289 water colours
  int waterIndices = 0; // one patch's water triangles, written before its draw
  int declaration = 0;
};

TerrainRenderer::~TerrainRenderer() { ReleaseDeviceData(); }

void TerrainRenderer::ReleaseDeviceData() {
  if (!m_Dev) return;
  Gfx::IDevice* d = m_Dev->device;
  for (int id : {m_Dev->grid, m_Dev->quads, m_Dev->ground, m_Dev->water, m_Dev->waterIndices})
    if (id) d->DestroyBuffer(id);
  if (m_Dev->declaration) d->DestroyVertexDeclaration(m_Dev->declaration);
  delete m_Dev;
  m_Dev = nullptr;
  std::fill(m_Dirty.begin(), m_Dirty.end(), 1);
}

void TerrainRenderer::SetLayerTexture(KOB::RCPtr<Texture> texture, float tiling) {
  SetLayerTexture(0, std::move(texture), tiling);
}

void TerrainRenderer::SetLayerTexture(int layer, KOB::RCPtr<Texture> texture, float tiling) {
  if (layer < 0 || layer >= m_Layers) return;
  m_LayerTextures[size_t(layer)] = std::move(texture);
  m_LayerTiling[size_t(layer)] = std::clamp(tiling, 0.0f, 40.0f);
}

void TerrainRenderer::SetWaterTexture(KOB::RCPtr<Texture> texture, std::int32_t fadeMs, std::int32_t now) {
  m_PreviousWater = nullptr;
  m_WaterFadeStart = m_WaterFadeEnd = 0;
  if (fadeMs != 0) {
    m_WaterFadeStart = now;
    m_WaterFadeEnd = now + fadeMs;
    m_PreviousWater = m_WaterTexture;
  }
  m_WaterTexture = std::move(texture);
}

float TerrainRenderer::AdvanceWaterFade(std::int32_t now) {
  if (m_WaterFadeStart == m_WaterFadeEnd) return 0.0f;
  if (now < m_WaterFadeEnd)
    return float(std::int64_t(m_WaterFadeEnd) - now) / float(std::int64_t(m_WaterFadeEnd) - m_WaterFadeStart);
  m_PreviousWater = nullptr;
  m_WaterFadeStart = m_WaterFadeEnd = 0;
  return 0.0f;
}

float TerrainRenderer::GetWaterTextures(std::int32_t now, Texture*& current, Texture*& previous) const {
  current = m_WaterTexture.Get();
  previous = nullptr;
  if (m_WaterFadeStart == m_WaterFadeEnd || now >= m_WaterFadeEnd) return 0.0f;
  previous = m_PreviousWater.Get();
  return float(std::int64_t(now) - m_WaterFadeStart) / float(std::int64_t(m_WaterFadeEnd) - m_WaterFadeStart);
}

bool TerrainRenderer::PrepareDevice(Gfx::IDevice* device) {
  if (m_Dev && m_Dev->device != device) ReleaseDeviceData();
  if (!m_Dev) {
    auto* d = new DeviceData;
    m_Dev = d;
    d->device = device;
    const float per = 1.0f / float(16 * std::max(m_N, 1));
    std::vector<float> grid;
    for (int r = 0; r < kVertsPerSide; ++r)
      for (int c = 0; c < kVertsPerSide; ++c)
        grid.insert(grid.end(), {4.0f * float(c), 4.0f * float(r), float(c) / 16.0f, float(r) / 16.0f,
                                 float(c) * per, float(r) * per});
    std::vector<std::uint16_t> quads;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        const auto tl = std::uint16_t(kVertsPerSide * r + c);
        const auto tr = std::uint16_t(tl + 1), bl = std::uint16_t(tl + 17), br = std::uint16_t(tl + 18);
        quads.insert(quads.end(), {bl, tl, br, br, tl, tr});
      }
    const auto colours = std::uint32_t(m_Ground.size() * 4);
    d->grid = device->CreateBuffer(std::uint32_t(grid.size() * 4), false, false);
    d->quads = device->CreateBuffer(std::uint32_t(quads.size() * 2), true, false);
    d->ground = device->CreateBuffer(colours, false, false);
    d->water = device->CreateBuffer(colours, false, false);
    d->waterIndices = device->CreateBuffer(std::uint32_t(quads.size() * 2), true, true);
    const Gfx::VertexElement elements[3] = {{0, 0, Gfx::DT_FLOAT4, Gfx::DU_POSITION, 0},
                                            {0, 16, Gfx::DT_FLOAT2, Gfx::DU_TEXCOORD, 0},
                                            {1, 0, Gfx::DT_D3DCOLOR, Gfx::DU_COLOR, 0}};
    d->declaration = device->CreateVertexDeclaration(elements, 3);
    if (!d->grid || !d->quads || !d->ground || !d->water || !d->waterIndices || !d->declaration) {
      ReleaseDeviceData();
      return false;
    }
    device->WriteBuffer(d->grid, 0, grid.data(), std::uint32_t(grid.size() * 4));
    device->WriteBuffer(d->quads, 0, quads.data(), std::uint32_t(quads.size() * 2));
  }
  for (size_t i = 0; i < m_Dirty.size(); ++i) {
    if (!m_Dirty[i]) continue;
    const auto offset = std::uint32_t(i * kVertsPerPatch * 4);
    device->WriteBuffer(m_Dev->ground, offset, &m_Ground[i * kVertsPerPatch], kVertsPerPatch * 4);
    device->WriteBuffer(m_Dev->water, offset, &m_Water[i * kVertsPerPatch], kVertsPerPatch * 4);
    m_Dirty[i] = 0;
  }
  return true;
}

void TerrainRenderer::DrawPatches(Gfx::IDevice* device, Shader* effect, bool water, std::int32_t now) {
  if (!device || !effect || m_List.empty() || !PrepareDevice(device)) return;
  Gfx::StreamDraw draw;
  draw.declaration = m_Dev->declaration;
  draw.vertexBuffer[0] = m_Dev->grid;
  draw.stride[0] = 24;
  draw.vertexBuffer[1] = water ? m_Dev->water : m_Dev->ground;
  draw.stride[1] = 4;
  draw.vertexCount = kVertsPerPatch;
  // One patch from the whole-patch list (null indices) or from its own triangles.
  const auto drawPatch = [&](const PatchItem& p, const std::vector<std::uint16_t>* indices, float tiling,
                             float mapWide = 1.0f) {
    if (indices) {
      if (indices->empty()) return;
      device->WriteBuffer(m_Dev->waterIndices, 0, indices->data(), std::uint32_t(indices->size() * 2));
      draw.indexBuffer = m_Dev->waterIndices;
      draw.primCount = std::uint32_t(indices->size() / 3);
    } else {
      draw.indexBuffer = m_Dev->quads;
      draw.primCount = 512;
    }
    Matrix world = Matrix::Identity();
    world.m[2][2] = 2.55f;
    world.m[3][0] = 64.0f * float(p.x);
    world.m[3][1] = 64.0f * float(p.y);
    effect->SetObjectParams(world, 1.0f, nullptr, nullptr, 0, 0);
    const float info[4] = {float(p.x) / float(m_N), float(p.y) / float(m_N), tiling, mapWide};
    effect->SetVector("PatchInfo", info);
    effect->CommitChanges();
    draw.program = effect->GetCurrentProgram();
    draw.vertexOffset[1] = std::uint32_t(size_t(p.y * m_N + p.x) * kVertsPerPatch * 4);
    device->DrawStreams(draw);
  };
  effect->BeginShader();
  effect->SetGlobalParams();
  if (water) {
    const float blend = AdvanceWaterFade(now);
    effect->BeginPass(blend != 0.0f ? kPassWaterFade : kPassWater);
    Shader::TextureSource source;
    source.texture = m_WaterTexture.Get();
    effect->SetTextureSource("WaterRefl", source);
    if (blend != 0.0f) {
      Shader::TextureSource old;
      old.texture = m_PreviousWater.Get();
      effect->SetTextureSource("WaterRefl2", old);
      effect->SetFloat("WaterBlendFactor", blend);
    }
    for (const PatchItem& p : m_List) drawPatch(p, &m_WaterIndices[size_t(p.y * m_N + p.x)], 0.0f);
    effect->EndPass();
  } else {
    for (int layer = 0; layer < m_Layers; ++layer) {
      KOB::RCPtr<Texture>& splat = m_SplatTextures[size_t(layer)];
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
      effect->BeginPass(layer == 0 ? kPassLayer0 : kPassLayer);
      Shader::TextureSource diffuse, weights;
      diffuse.texture = m_LayerTextures[size_t(layer)].Get();
      weights.texture = splat.Get();
      effect->SetTextureSource("DiffuseMap", diffuse);
      effect->SetTextureSource("SplatMap", weights);
      for (const PatchItem& p : m_List)
        drawPatch(p, layer == 0 ? nullptr : &LayerIndices(p.x, p.y, layer), m_LayerTiling[size_t(layer)]);
      effect->EndPass();
    }
    // Roads: base then border, each road kind over the patches it occurs in, weighted by the
    // patch's own road map.
    for (int e = 0; e < 2; ++e)
      for (int kind = 0; kind < 2; ++kind) {
        const RoadItem& item = m_RoadItems[kind];
        if (!item.texture[e]) continue;
        effect->BeginPass(kPassRoad);
        Shader::TextureSource diffuse;
        diffuse.texture = item.texture[e].Get();
        effect->SetTextureSource("DiffuseMap", diffuse);
        for (const PatchItem& p : m_List) {
          const size_t patch = size_t(p.y * m_N + p.x);
          if (!(m_RoadMask[patch] & (1u << kind))) continue;
          KOB::RCPtr<Texture>& map = m_RoadTextures[patch][size_t(kind + 2 * e)];
          if (!map) {
            TexData data;
            data.format = PixelFormat::DXT3;
            data.width = data.height = m_RoadSize;
            data.levels = 1;
            ImageLevel level;
            level.width = level.height = m_RoadSize;
            level.data = m_RoadBlocks[patch][size_t(kind + 2 * e)];
            data.images.push_back(std::move(level));
            map = KOB::RCPtr<Texture>(new Texture);
            map->Set("terrain road map", new TexImage(std::move(data)));
          }
          Shader::TextureSource weights;
          weights.texture = map.Get();
          effect->SetTextureSource("SplatMap", weights);
          drawPatch(p, nullptr, item.tiling[e], 0.0f);
        }
        effect->EndPass();
      }
  }
  effect->EndShader();
}

void TerrainRenderer::Render(Gfx::IDevice* device, Shader* effect) { DrawPatches(device, effect, false, 0); }

void TerrainRenderer::RenderWater(Gfx::IDevice* device, Shader* effect, std::int32_t now) {
  DrawPatches(device, effect, true, now);
}

BakedClass ClassifyBakedPatch(float d2, float blendStart, float blendEnd, float farDistance) {
  const float nearD = blendStart - TerrainRenderer::kPatchRadius;
  const float blendD = blendEnd + TerrainRenderer::kPatchRadius;
  if (d2 < nearD * nearD) return BakedClass::Skip;
  if (d2 > blendD * blendD) return d2 > farDistance * farDistance ? BakedClass::BakedFar : BakedClass::Baked;
  return BakedClass::Blend;
}

BakedBlend ComputeBakedBlend(float blendStart, float blendEnd) {
  const float width = std::max(blendEnd - blendStart, 1.0f);
  return {1.0f / width, -blendStart / width};
}

}  // namespace XJ
