// The levelling plan of one placement: body statistics, the level range its outside neighbours
// allow, the ground check under border and access, and the edits that carry it out.
#include "ZUN/rules/LevelingPlan.h"

#include <algorithm>

#include "KOB/crMath.h"
#include "TAZ/geConst.h"
#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"

namespace ZUN {

using KOB::Point;
using KOB::s64;

namespace {

// Works out whether and at which heights the ground under a placement can be levelled, and carries
// the levelling out. The constructor does the whole analysis: it gathers height statistics under
// the body, narrows the allowed range m_Low to m_High against the uncovered samples around it,
// then checks the separate ground grid for water and steepness. Apply and ClearRoads are the later
// edits to the realm's terrain. This cached height step is shared by all plans; -1 means it has
// not been computed yet.
s32 g_PassableStep = -1;

// Height gained over one 400-unit lattice step at this slope, 400 times the tangent: 45 degrees
// gives about 400, 30 degrees about 230. Multiplying before dividing keeps the precision in whole
// numbers. The angle must stay below 90, where the cosine is zero.
s32 StepOf(s32 degrees) { return KOB::Sin(degrees) * 400 / KOB::Cos(degrees); }

u16 Clamp16(s64 v) { return u16(std::clamp<s64>(v, 0, 65535)); }

}  // namespace

// Compares the height spread of the three corners with a step read once from
// MaxPassableTerrainSlope, capped at 80 degrees. A missing or negative constant gives a step of 0,
// and since the test is strict even a flat triangle then fails.
bool IsPassableTriangle(u16 h1, u16 h2, u16 h3) {
  if (g_PassableStep < 0) {
    s32 v = 0;
    if (!TAZ::LookupConstInt(KOB::Atom("MaxPassableTerrainSlope"), v) || v < 0) v = 0;
    g_PassableStep = StepOf(std::min(v, 80));
  }
  const s32 spread = s32(std::max({h1, h2, h3})) - s32(std::min({h1, h2, h3}));
  return spread < g_PassableStep;
}

// Needed after the slope constant changes; until then the cached step stays in use.
void ResetPassableStep() { g_PassableStep = -1; }

LevelingPlan::LevelingPlan(const PlacementRequest& request, const Footprint& footprint)
    : m_Body(request, footprint, FootprintGrid::kBody400),
      m_Ground(request, footprint, FootprintGrid::kGround400),
      m_Request(request),
      m_Footprint(footprint) {
  TAZ::Realm* realm = request.GetRealm();
  TAZ::Terrain* t = realm ? realm->GetTerrain() : nullptr;
  if (!t || !t->GetHeights()) return;

  s32 slope = 30;
  // A missing constant or one outside 0 to 89 falls back to 30, which also keeps StepOf away from
  // a zero cosine.
  if (!TAZ::LookupConstInt(KOB::Atom("MaxTerrainSlope"), slope) || slope < 0 || slope >= 90)
    slope = 30;
  m_Slope = slope;
  m_Step = StepOf(slope);

  m_Body.Outline(&m_CellOutline, &m_Contour);

  const s32 n = t->GetSamples();
  const KOB::u16* heights = t->GetHeights();
  auto height = [&](s32 x, s32 y) { return heights[std::size_t(y) * std::size_t(n) + std::size_t(x)]; };
  if (m_Body.HasCells()) {
    for (s32 j = 0; j < m_Body.height; ++j)
      for (s32 i = 0; i < m_Body.width; ++i) {
        if (!m_Body.Covered(i, j)) continue;
        const u16 h = height(m_Body.originX + i, m_Body.originY + j);
        if (m_Count == 0) {
          m_Min = m_Max = h;
        } else {
          m_Min = std::min(m_Min, h);
          m_Max = std::max(m_Max, h);
        }
        m_Sum += h;
        ++m_Count;
      }

    const s32 a = MeanHeight();
    // The range is centred on the mean and reaches only as far as the nearer extreme. Heights from
    // 100 to 180 with mean 120 give m = min(20, 60) = 20, so 100 to 140.
    const s32 m = std::min(a - m_Min, m_Max - a);
    m_Low = Clamp16(s64(a) - m);
    m_High = Clamp16(s64(a) + m);
    // The body grid widened by one sample on each side that stays inside the lattice.
    const s32 i0 = m_Body.originX > 0 ? -1 : 0, j0 = m_Body.originY > 0 ? -1 : 0;
    // i1 and j1 are inclusive, so width or height itself is used when one more sample exists on
    // that side.
    const s32 i1 = m_Body.originX + m_Body.width < n ? m_Body.width : m_Body.width - 1;
    const s32 j1 = m_Body.originY + m_Body.height < n ? m_Body.height : m_Body.height - 1;
    // Lattice cells are split along the diagonal from (i, j) to (i + 1, j + 1), so a sample shares
    // triangle edges with these six and not with (1, -1) or (-1, 1). CheckGround uses the same
    // split.
    static const s32 kNeighbours[6][2] = {{-1, 0}, {1, 0}, {0, -1}, {-1, -1}, {0, 1}, {1, 1}};
    for (s32 j = j0; j <= j1; ++j)
      for (s32 i = i0; i <= i1; ++i) {
        if (m_Body.Covered(i, j)) continue;
        const u16 s = height(m_Body.originX + i, m_Body.originY + j);
        // One outside sample can narrow the range several times, once for each covered neighbour.
        // Covered is asked here about indices outside the grid, from -2 up to width + 1.
        for (const auto& d : kNeighbours)
          if (m_Body.Covered(i + d[0], j + d[1]))
            ConstrainByNeighbour(height(m_Body.originX + i + d[0], m_Body.originY + j + d[1]), s);
      }
  }

  CheckGround(*t);
  m_Ground.Outline(&m_GroundOutline, nullptr);
}

u16 LevelingPlan::MeanHeight() const {
  // Without covered samples the mean is 0, which avoids a division by zero. Otherwise halves round
  // up: sum 7 over 2 samples gives (7 + 1) / 2 = 4.
  if (m_Count <= 0) return 0;
  return u16((m_Sum + u64(m_Count) / 2) / u64(m_Count));
}

// c is the height of a covered sample, s that of its uncovered neighbour. If the slope between
// them is gentle, the level must stay within one step of s: s = 1000 with a step of 230 allows 770
// to 1230. If it is already too steep, only the present height c is accepted, and only when it
// still lies in the range.
void LevelingPlan::ConstrainByNeighbour(s32 c, s32 s) {
  if (!HasRange()) return;
  const s32 angle = Point(0, 0).AngleTo(Point(400, s - c));
  // Angles just below 360 are downward slopes, so both ends of the circle count as gentle. An
  // angle equal to the limit is steep.
  if (angle < m_Slope || angle > 360 - m_Slope) {
    m_Low = std::max(m_Low, Clamp16(s64(s) - m_Step));
    m_High = std::min(m_High, Clamp16(s64(s) + m_Step));
    if (m_High >= m_Low) return;
  } else if (m_Low <= c && c <= m_High) {
    m_Low = m_High = u16(c);
    return;
  }
  // A low above the high marks the range as empty; it is reached when a neighbour leaves no level
  // possible.
  m_Low = 1;
  m_High = 0;
}

void LevelingPlan::CheckGround(const TAZ::Terrain& t) {
  m_Water = false;
  m_GroundOk = true;
  if (!m_Ground.HasCells()) return;
  const s32 n = t.GetSamples();
  const KOB::u16* heights = t.GetHeights();
  const KOB::u16* water = t.GetWater();
  auto at = [&](const KOB::u16* grid, s32 i, s32 j) {
    return grid[std::size_t(m_Ground.originY + j) * std::size_t(n) +
                std::size_t(m_Ground.originX + i)];
  };
  for (s32 j = 0; j < m_Ground.height; ++j)
    for (s32 i = 0; i < m_Ground.width; ++i) {
      if (!m_Ground.Covered(i, j)) continue;
      const u16 h = at(heights, i, j);
      // Water exactly level with the ground already counts as water.
      if (at(water, i, j) >= h) {
        m_Water = true;
        m_GroundOk = false;
      }
      if (!m_Ground.Covered(i + 1, j + 1)) continue;
      const u16 d = at(heights, i + 1, j + 1);
      // Both triangles of the cell share the diagonal from h to d. Each is tested only if its
      // third corner is covered too, so uncovered heights never affect the result.
      if ((m_Ground.Covered(i + 1, j) && !IsPassableTriangle(h, at(heights, i + 1, j), d)) ||
          (m_Ground.Covered(i, j + 1) && !IsPassableTriangle(h, d, at(heights, i, j + 1))))
        m_GroundOk = false;
    }
}

// Sets all covered body samples to one height. The level is not compared with the allowed range
// here; that is left to the caller.
void LevelingPlan::Apply(u16 level) {
  TAZ::Realm* realm = m_Request.GetRealm();
  TAZ::Terrain* t = realm ? realm->GetTerrain() : nullptr;
  if (!t || !m_Body.HasCells()) return;
  const s32 n = t->GetSamples();
  // A body that reaches past the far edges of the lattice is refused whole, before a single height
  // is written.
  if (m_Body.originX + m_Body.width > n || m_Body.originY + m_Body.height > n) return;
  KOB::u16* heights = t->GetHeights();
  for (s32 j = 0; j < m_Body.height; ++j)
    for (s32 i = 0; i < m_Body.width; ++i)
      if (m_Body.Covered(i, j))
        heights[std::size_t(m_Body.originY + j) * std::size_t(n) +
                std::size_t(m_Body.originX + i)] = level;
  // The box goes one lattice step past the edited samples, because triangles reach from them to
  // the next ones. Samples 10 to 12 invalidate from 9c to 14c.
  const s32 c = TAZ::Terrain::kLattice;
  t->InvalidateHeights(KOB::Box(
      Point((m_Body.originX - 1) * c, (m_Body.originY - 1) * c),
      Point((m_Body.originX + m_Body.width + 1) * c, (m_Body.originY + m_Body.height + 1) * c)));
}

// Builds its own body grid because road cells are finer than the height lattice. Covered pass
// cells become 0, the value the IsRoad native reads as no road, and the box handed on is widened
// by a cell around the body.
void LevelingPlan::ClearRoads() {
  FootprintGrid grid(m_Request, m_Footprint, FootprintGrid::kBody50);
  TAZ::Realm* realm = m_Request.GetRealm();
  TAZ::Terrain* t = realm ? realm->GetTerrain() : nullptr;
  if (!t || !grid.HasCells()) return;
  for (s32 j = 0; j < grid.height; ++j)
    for (s32 i = 0; i < grid.width; ++i)
      if (grid.Covered(i, j)) t->SetPassCell(grid.originX + i, grid.originY + j, 0);
  const s32 c = TAZ::Terrain::kPassCell;
  const KOB::Box box(Point((grid.originX - 1) * c, (grid.originY - 1) * c),
                     Point((grid.originX + grid.width + 1) * c, (grid.originY + grid.height + 1) * c));
  t->InvalidateRoads(box);
  realm->ReapplySurfaces(box, -1);
}

}  // namespace ZUN
