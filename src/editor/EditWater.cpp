// Water-body removal, the basin flood and the re-levelling around a height change, breadth first
// over the height lattice.
#include "editor/EditWater.h"

#include <vector>

#include "TAZ/geTerrain.h"
#include "editor/EditBrush.h"

namespace EDIT {

namespace {

constexpr s32 kLattice = TAZ::Terrain::kLattice;

// The start sample of a point, or false when it lies off the grid (a point on the far edge
// of a terrain larger than the lattice, or a caller's stray point).
bool StartSample(const WaterGrids& g, const KOB::Point& p, s32& c, s32& r) {
  if (IsNoPoint(p)) return false;
  c = p.x / kLattice;
  r = p.y / kLattice;
  return c >= 0 && r >= 0 && c < g.n && r < g.n;
}

// Sample-unit box to world units.
void ToWorld(KOB::Box& box) {
  box.min.x *= kLattice;
  box.min.y *= kLattice;
  box.max.x *= kLattice;
  box.max.y *= kLattice;
}

// A first-in first-out queue of sample indices over one vector.
struct Fifo {
  std::vector<s32> items;
  std::size_t head = 0;
  bool Empty() const { return head == items.size(); }
  void Push(s32 v) { items.push_back(v); }
  s32 Pop() { return items[head++]; }
};


void Extend(KOB::Box& box, s32 c, s32 r) { box.Include(KOB::Point(c, r)); }

}  // namespace

WaterGrids GridsOf(TAZ::Terrain* terrain) {
  if (!terrain) return {};
  return {terrain->GetSamples(), terrain->GetHeights(), terrain->GetWater()};
}

s32 ClearWaterBody(const WaterGrids& g, const KOB::Point& p, KOB::Box& box) {
  s32 c, r;
  if (!g.water || !StartSample(g, p, c, r)) {
    box = TAZ::Terrain::EmptyBox();
    return 0;
  }
  const s32 n = g.n;
  box = KOB::Box(KOB::Point(c, r));
  Fifo queue;
  queue.Push(c + r * n);
  s32 count = 0;
  while (!queue.Empty()) {
    const s32 i = queue.Pop();
    if (g.water[i] == 0) continue;
    ++count;
    g.water[i] = 0;
    const s32 sc = i % n, sr = i / n;
    Extend(box, sc, sr);
    if (sc > 0 && g.water[i - 1]) queue.Push(i - 1);
    if (sc < n - 1 && g.water[i + 1]) queue.Push(i + 1);
    if (sr > 0 && g.water[i - n]) queue.Push(i - n);
    if (sr < n - 1 && g.water[i + n]) queue.Push(i + n);
  }
  ToWorld(box);
  return count;
}

s32 ClearWaterBody(TAZ::Terrain* terrain, const KOB::Point& p, KOB::Box& box) {
  return ClearWaterBody(GridsOf(terrain), p, box);
}

bool FindLowerNeighbour(const WaterGrids& g, u16 level, s32 sample, s32& found) {
  const s32 n = g.n;
  if (!g.heights || sample < 0 || sample >= n * n) return false;
  const s32 c = sample % n, r = sample / n;
  static constexpr s32 kOffsets[8][2] = {{-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                         {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (const auto& o : kOffsets) {
    const s32 nc = c + o[0], nr = r + o[1];
    if (nc < 0 || nr < 0 || nc >= n || nr >= n) continue;
    if (g.heights[nc + nr * n] < level) {
      found = nc + nr * n;
      return true;
    }
  }
  return false;
}

s32 FloodWater(const WaterGrids& g, const KOB::Point& p, s32 cap, u16 level, KOB::Box& box) {
  s32 c, r;
  if (!g.water || !g.heights || !StartSample(g, p, c, r)) {
    box = TAZ::Terrain::EmptyBox();
    return 0;
  }
  const s32 n = g.n;
  box = KOB::Box(KOB::Point(c, r), KOB::Point(c, r));
  Fifo queue;
  const s32 start = c + r * n;
  s32 lower;
  if (g.heights[start] < level)
    queue.Push(start);
  else if (FindLowerNeighbour(g, level, start, lower))
    queue.Push(lower);
  if (queue.Empty()) {
    ToWorld(box);
    return 0;
  }

  std::vector<KOB::u8> visited(std::size_t(n) * std::size_t(n), 0);
  const u16* h = g.heights;
  u16* w = g.water;
  s32 count = 0;
  // A sample higher than the level next to the water: it takes the level so that the surface
  // meets the ground.
  auto shore = [&](s32 i) {
    ++count;
    w[i] = level;
    visited[i] = 1;
    Extend(box, i % n, i / n);
  };
  auto edge = [&](s32 i) {
    if (visited[i]) return;
    if (level < h[i])
      shore(i);
    else
      queue.Push(i);
  };
  auto corner = [&](s32 i) {
    if (!visited[i] && h[i] > level) shore(i);
  };
  while (!queue.Empty() && count < cap) {
    const s32 i = queue.Pop();
    if (visited[i]) continue;
    ++count;
    w[i] = level;
    visited[i] = 1;
    const s32 sc = i % n, sr = i / n;
    Extend(box, sc, sr);
    if (h[i] >= level) continue;
    const bool left = sc > 0, right = sc < n - 1, up = sr > 0, down = sr < n - 1;
    if (left) edge(i - 1);
    if (right) edge(i + 1);
    if (up) edge(i - n);
    if (down) edge(i + n);
    if (left && up) corner(i - 1 - n);
    if (left && down) corner(i - 1 + n);
    if (right && up) corner(i + 1 - n);
    if (right && down) corner(i + 1 + n);
  }
  ToWorld(box);
  return count;
}

s32 FloodWater(TAZ::Terrain* terrain, const KOB::Point& p, s32 cap, u16 level, KOB::Box& box) {
  return FloodWater(GridsOf(terrain), p, cap, level, box);
}

void RelevelWater(TAZ::Terrain* terrain, IEditBrush* brush, KOB::Box& box) {
  const WaterGrids g = GridsOf(terrain);
  if (!g.water) return;
  const s32 n = g.n;
  auto clip = [n](s32 v) { return v < 0 ? 0 : v > n - 1 ? n - 1 : v; };
  const s32 c0 = clip(box.min.x / kLattice), c1 = clip(box.max.x / kLattice);
  const s32 r0 = clip(box.min.y / kLattice), r1 = clip(box.max.y / kLattice);

  // The shore samples of the bodies reaching into the box, column by column.
  std::vector<s32> shores;
  for (s32 c = c0; c <= c1; ++c)
    for (s32 r = r0; r <= r1; ++r) {
      const s32 i = c + r * n;
      if (g.water[i] != 0 && g.water[i] < g.heights[i]) shores.push_back(i);
    }

  struct Body {
    u16 level;
    KOB::Point at;
    s32 size;
  };
  std::vector<Body> bodies;
  KOB::Box acc = box, b;
  for (s32 i : shores) {
    if (g.water[i] == 0) continue;  // emptied with an earlier body
    const KOB::Point at((i % n) * kLattice, (i / n) * kLattice);
    const u16 level = g.water[i];
    const s32 size = ClearWaterBody(g, at, b);
    acc.Union(b);
    bodies.push_back({level, at, size});
  }

  if (brush) brush->Update();

  for (const Body& body : bodies) {
    const s32 cap = body.size * 3 / 2;
    const s32 written = FloodWater(g, body.at, cap, body.level, b);
    acc.Union(b);
    // The flood stops once its count reaches the cap and may pass it in that step: either way
    // the basin has opened up and would spill, so it is left dry.
    if (written >= cap) {
      ClearWaterBody(g, body.at, b);
      acc.Union(b);
    }
  }
  box = acc;
}

}  // namespace EDIT
