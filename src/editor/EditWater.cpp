// Water-body removal, the basin flood and the re-levelling around a height change, breadth first
// over the height lattice.
#include "editor/EditWater.h"

#include <algorithm>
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
  // Queue entries hold a column and a row in 16 bits each.
  static_assert(TAZ::Terrain::kMaxSamples <= 0xFFFF);
  if (!g.water || !g.heights || g.n > 0xFFFF || !StartSample(g, p, c, r)) {
    box = TAZ::Terrain::EmptyBox();
    return 0;
  }
  const s32 n = g.n;
  box = KOB::Box(KOB::Point(c, r), KOB::Point(c, r));
  const s32 start = c + r * n;
  s32 first = -1;
  if (g.heights[start] < level)
    first = start;
  else
    FindLowerNeighbour(g, level, start, first);
  if (first < 0) {
    ToWorld(box);
    return 0;
  }

  // Sample states. A sample waiting in the queue is not queued again: only its first entry
  // would ever be taken (later ones find it visited), so the order of the flood is the same.
  enum : KOB::u8 { kFree = 0, kQueued = 1, kVisited = 2 };
  std::vector<KOB::u8> state(std::size_t(n) * std::size_t(n), kFree);
  // Queued as column and row in one word, so taking a sample needs no division.
  std::vector<KOB::u32> queue;
  std::size_t head = 0;
  auto push = [&](s32 i, s32 sc, s32 sr) {
    state[std::size_t(i)] = kQueued;
    queue.push_back(KOB::u32(sc) | KOB::u32(sr) << 16);
  };
  push(first, first % n, first / n);
  const u16* h = g.heights;
  u16* w = g.water;
  s32 count = 0;
  // The box of the samples written, starting with the first one.
  bool wrote = false;
  s32 minC = 0, maxC = 0, minR = 0, maxR = 0;
  auto extend = [&](s32 sc, s32 sr) {
    if (!wrote) {
      minC = maxC = sc, minR = maxR = sr;
      wrote = true;
      return;
    }
    minC = std::min(minC, sc), maxC = std::max(maxC, sc);
    minR = std::min(minR, sr), maxR = std::max(maxR, sr);
  };
  // A sample higher than the level next to the water: it takes the level so that the surface
  // meets the ground. (A queued sample lies at or below the level, so it is never one.)
  auto shore = [&](s32 i, s32 sc, s32 sr) {
    ++count;
    w[i] = level;
    state[std::size_t(i)] = kVisited;
    extend(sc, sr);
  };
  auto edge = [&](s32 i, s32 sc, s32 sr) {
    if (state[std::size_t(i)] == kVisited) return;
    if (level < h[i])
      shore(i, sc, sr);
    else if (state[std::size_t(i)] == kFree)
      push(i, sc, sr);
  };
  auto corner = [&](s32 i, s32 sc, s32 sr) {
    if (state[std::size_t(i)] != kVisited && h[i] > level) shore(i, sc, sr);
  };
  while (head < queue.size() && count < cap) {
    const KOB::u32 at = queue[head++];
    const s32 sc = s32(at & 0xFFFF), sr = s32(at >> 16), i = sc + sr * n;
    ++count;
    w[i] = level;
    state[std::size_t(i)] = kVisited;
    extend(sc, sr);
    if (h[i] >= level) continue;
    const bool left = sc > 0, right = sc < n - 1, up = sr > 0, down = sr < n - 1;
    if (left) edge(i - 1, sc - 1, sr);
    if (right) edge(i + 1, sc + 1, sr);
    if (up) edge(i - n, sc, sr - 1);
    if (down) edge(i + n, sc, sr + 1);
    if (left && up) corner(i - 1 - n, sc - 1, sr - 1);
    if (left && down) corner(i - 1 + n, sc - 1, sr + 1);
    if (right && up) corner(i + 1 - n, sc + 1, sr - 1);
    if (right && down) corner(i + 1 + n, sc + 1, sr + 1);
  }
  if (wrote) box = KOB::Box(KOB::Point(minC, minR), KOB::Point(maxC + 1, maxR + 1));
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
