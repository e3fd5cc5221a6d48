#include "XJ/xjTerrainRenderer.h"

#include <algorithm>
#include <cmath>

#include "KOB/crMath.h"
#include "KOB/crTypes.h"
#include "TAZ/geTerrain.h"

namespace XJ {

using KOB::u16;

namespace {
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

TerrainRenderer::TerrainRenderer(TAZ::Terrain* terrain)
    : m_Terrain(terrain), m_Samples(terrain->GetSamples()), m_N(terrain->GetSamples() / 16) {
  const size_t patches = size_t(m_N) * size_t(m_N);
  m_Ground.assign(patches * kVertsPerPatch, 0);
  m_Water.assign(patches * kVertsPerPatch, 0);
  m_WaterIndices.resize(patches);
  m_Builds.assign(patches, 0);
  m_List.reserve(patches);
  for (int y = 0; y < m_N; ++y)
    for (int x = 0; x < m_N; ++x) {
      UpdatePatchVertices(x, y);
      UpdatePatchWaterVertices(x, y);
      UpdatePatchWaterIndices(x, y);
    }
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

void TerrainRenderer::EndFrame() {
  m_ListedTotal += m_List.size();
  m_NearTotal += size_t(std::count_if(m_List.begin(), m_List.end(), [](const PatchItem& p) { return p.nearEye; }));
  m_List.clear();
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
