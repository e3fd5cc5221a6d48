// Rasterising footprints on the height lattice and the pass grid, and the outlines of the
// covered cells and of the terrain triangles that levelling changes.
#include "ZUN/rules/FootprintGrid.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "ZUN/rules/PlacementRequest.h"

namespace ZUN {

using KOB::Point;
using KOB::s64;
using KOB::kNoHeight;

namespace {

// Beyond any grid: a column that clears all or nothing of a row.
constexpr s32 kFar = 1000000;

struct Segment {
  Point a, b;
};

s32 LatticeSize(const TAZ::Terrain* t, s32 kind) {
  if (!t) return -1;
  return kind == FootprintGrid::kBody50 ? t->GetPassSize() : t->GetSamples();
}

bool SameDirection(const Segment& s, const Segment& t) {
  auto vertical = [](const Segment& x) { return x.a.x == x.b.x; };
  auto horizontal = [](const Segment& x) { return x.a.y == x.b.y; };
  auto diagonal = [](const Segment& x) { return x.b.x - x.a.x == x.b.y - x.a.y; };
  return (vertical(s) && vertical(t)) || (horizontal(s) && horizontal(t)) ||
         (diagonal(s) && diagonal(t));
}

bool SamePlace(const Point& p, const Point& q) { return p.x == q.x && p.y == q.y; }

// Segment indices by an end point, each list in ascending order.
using PointKey = std::uint64_t;
PointKey KeyOf(const Point& p) { return PointKey(std::uint32_t(p.x)) << 32 | std::uint32_t(p.y); }
using IndexLists = std::unordered_map<PointKey, std::vector<std::size_t>>;

// Joins runs of segments that continue each other in one direction; survivors keep their order.
// Each survivor takes, in index order after its own, every unused segment of its direction that
// then starts at its end or ends at its start; the index lists find the next such one.
std::vector<Segment> Merge(std::vector<Segment> in) {
  const std::size_t n = in.size();
  IndexLists byStart, byEnd;
  for (std::size_t i = 0; i < n; ++i) {
    byStart[KeyOf(in[i].a)].push_back(i);
    byEnd[KeyOf(in[i].b)].push_back(i);
  }
  std::vector<std::uint8_t> used(n, 0);
  std::vector<Segment> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (used[i]) continue;
    Segment s = in[i];
    // The first unused segment after `after` of s's direction in the list at p.
    auto next = [&](const IndexLists& lists, const Point& p, std::size_t after) {
      const auto found = lists.find(KeyOf(p));
      if (found == lists.end()) return n;
      const std::vector<std::size_t>& list = found->second;
      for (auto it = std::upper_bound(list.begin(), list.end(), after); it != list.end(); ++it)
        if (!used[*it] && SameDirection(s, in[*it])) return *it;
      return n;
    };
    for (std::size_t at = i;;) {
      const std::size_t k = std::min(next(byStart, s.b, at), next(byEnd, s.a, at));
      if (k == n) break;
      if (SamePlace(in[k].a, s.b))
        s.b = in[k].b;
      else
        s.a = in[k].a;
      used[k] = 1;
      at = k;
    }
    out.push_back(s);
  }
  return out;
}

// Closes the segments into polygons: each starts at the lowest unused segment and goes on with
// the lowest unused one that starts where it ends.
void Chain(const std::vector<Segment>& segs, PolygonSet& out) {
  IndexLists byStart;
  for (std::size_t i = 0; i < segs.size(); ++i) byStart[KeyOf(segs[i].a)].push_back(i);
  // Per list, how many leading entries are used (they stay used).
  std::unordered_map<PointKey, std::size_t> skipped;
  std::vector<std::uint8_t> used(segs.size(), 0);
  for (std::size_t first = 0; first < segs.size(); ++first) {
    if (used[first]) continue;
    used[first] = 1;
    FootprintPolygon poly;
    poly.points = {segs[first].a, segs[first].b};
    for (;;) {
      const PointKey key = KeyOf(poly.points.back());
      const auto found = byStart.find(key);
      if (found == byStart.end()) break;
      const std::vector<std::size_t>& list = found->second;
      std::size_t& lead = skipped[key];
      while (lead < list.size() && used[list[lead]]) ++lead;
      std::size_t j = lead;
      while (j < list.size() && used[list[j]]) ++j;
      if (j == list.size()) break;
      poly.points.push_back(segs[list[j]].b);
      used[list[j]] = 1;
    }
    poly.points.pop_back();
    out.push_back(std::move(poly));
  }
}

void Emit(const std::vector<Segment>& segs, PolygonSet* out) {
  if (!out) return;
  out->clear();
  Chain(Merge(segs), *out);
  NormalizePolygons(*out);
}

// Contour segments per 2 x 2 pattern (1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right),
// as offsets from the top-left sample; a segment from a point to itself marks that sample.
struct ContourSeg {
  s32 ax, ay, bx, by;
};
const std::vector<ContourSeg>& ContourTable(int pattern) {
  static const std::vector<ContourSeg> kTable[16] = {
      {},
      {{0, 400, 400, 400}, {400, 400, 400, 0}},
      {{0, 0, 400, 400}},
      {{0, 400, 400, 400}},
      {{400, 400, 0, 0}},
      {{400, 400, 400, 0}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {400, 400, 400, 400}, {400, 400, 400, 400}},
      {{400, 400, 400, 400}, {400, 400, 400, 400}},
      {{400, 0, 0, 0}, {0, 0, 0, 400}},
      {{0, 400, 0, 400}, {0, 400, 0, 400}, {400, 0, 400, 0}, {400, 0, 400, 0}},
      {{0, 0, 0, 400}},
      {{0, 400, 0, 400}},
      {{400, 0, 0, 0}},
      {{400, 0, 400, 0}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {},
  };
  return kTable[pattern];
}

}  // namespace

FootprintGrid::FootprintGrid(const PlacementRequest& request, const Footprint& footprint, s32 k)
    : cell(k == kBody50 ? TAZ::Terrain::kPassCell : TAZ::Terrain::kLattice), kind(k) {
  const TAZ::Realm* realm = request.GetRealm();
  Lay(footprint, LatticeSize(realm ? realm->GetTerrain() : nullptr, k));
}

FootprintGrid::FootprintGrid(const Footprint& footprint, s32 k, s32 latticeSize)
    : cell(k == kBody50 ? TAZ::Terrain::kPassCell : TAZ::Terrain::kLattice), kind(k) {
  Lay(footprint, latticeSize);
}

void FootprintGrid::Lay(const Footprint& footprint, s32 n) {
  const KOB::Box& b = footprint.box;
  originX = b.min.x / cell;
  originY = b.min.y / cell;
  width = s32((s64(b.max.x) + cell - 1) / cell - originX + 1);
  height = s32((s64(b.max.y) + cell - 1) / cell - originY + 1);
  if (n < 0) return;
  if (originX >= 0 && s64(originX) + width <= n && originY >= 0 && s64(originY) + height <= n &&
      width > 0 && height > 0)
    Rasterize(footprint);
}

void FootprintGrid::Rasterize(const Footprint& footprint) {
  cells.assign(std::size_t(width) * std::size_t(height), kFree);
  if (kind == kGround400) {
    for (const FootprintPolygon& p : footprint.border) RasterizeConvex(p.points);
    for (const FootprintPolygon& p : footprint.access) RasterizeConvex(p.points);
  } else {
    for (const FootprintPolygon& p : footprint.body) RasterizeConvex(p.points);
  }
}

void FootprintGrid::RasterizeConvex(const std::vector<Point>& pts) {
  if (pts.size() < 3) return;
  const s32 W = width, H = height, c = cell, ox = originX, oy = originY;
  std::vector<u8> scratch(std::size_t(W) * std::size_t(H), 1);
  auto clear = [&](s32 k, s32 u, s32 v) {
    for (s32 col = std::max(u, 0); col <= v && col < W; ++col)
      scratch[std::size_t(k) * std::size_t(W) + std::size_t(col)] = 0;
  };
  auto top = [&](s32 k) { return s64(oy + k) * c; };

  // One half-plane step: the edge direction (a, b) through the reference point r.
  auto step = [&](s64 a, s64 b, const Point& r) {
    auto colAt = [&](s64 rx, s64 ry, s64 y) -> s64 {
      const s64 x = rx + a * (y - ry) / b;
      return x / c - ox;
    };
    if (a < 0 && b >= 0) {
      for (s32 k = 0; k < H; ++k) {
        s64 m;
        if (b == 0) {
          if (top(k + 1) - r.y > 0) break;
          m = kFar;
        } else {
          m = colAt(r.x, r.y, top(k + 1));
        }
        if (m <= 0) break;
        clear(k, 0, s32(std::min<s64>(m, W - 1)) - 1);
      }
    } else if (a >= 0 && b > 0) {
      s64 e = colAt(r.x, r.y, top(H - 1));
      for (s32 k = H - 1; k >= 0; --k) {
        const s64 h = colAt(r.x, r.y, top(k - 1));
        const s64 l = std::min(h + 1, e);
        if (l <= 0) break;
        clear(k, 0, s32(std::min<s64>(l, W - 1)) - 1);
        e = h;
      }
    } else if (a < 0 && b < 0) {
      const s64 rx = s64(r.x) + c - 1;
      s64 e = colAt(rx, r.y, top(0)) + 1;
      for (s32 k = 0; k < H; ++k) {
        const s64 h = colAt(rx, r.y, top(k + 1));
        const s64 l = std::max(e, h);
        if (l > W) break;
        clear(k, s32(std::max<s64>(l, 0)), W - 1);
        e = h + 1;
      }
    } else {  // a >= 0, b <= 0
      const s64 rx = s64(r.x) + c - 1;
      for (s32 k = H - 1; k >= 0; --k) {
        s64 col;
        if (b == 0)
          col = top(k - 1) - r.y <= 0 ? kFar : -kFar;
        else
          col = colAt(rx, r.y, top(k - 1));
        const s64 l = col + 1;
        if (l >= W) break;
        clear(k, s32(std::max<s64>(l, 0)), W - 1);
      }
    }
  };

  const std::size_t n = pts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& q = pts[i];
    const Point& p = pts[i == 0 ? n - 1 : i - 1];
    step(s64(q.x) - p.x, s64(q.y) - p.y, q);
  }
  // The bounding steps: the first corner with each extreme value.
  auto extreme = [&](auto key) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < n; ++i)
      if (key(pts[i]) > key(pts[best])) best = i;
    return pts[best];
  };
  step(0, 1, extreme([](const Point& p) { return -s64(p.x); }));
  step(-1, 0, extreme([](const Point& p) { return -s64(p.y); }));
  step(0, -1, extreme([](const Point& p) { return s64(p.x); }));
  step(1, 0, extreme([](const Point& p) { return s64(p.y); }));
  step(-1, -1, extreme([](const Point& p) { return s64(p.x) - p.y; }));
  step(1, 1, extreme([](const Point& p) { return s64(p.y) - p.x; }));

  for (std::size_t i = 0; i < scratch.size(); ++i)
    if (scratch[i]) cells[i] = kCovered;
}

void FootprintGrid::Outline(PolygonSet* cellOutline, PolygonSet* contour) const {
  if (!HasCells()) return;
  std::vector<Segment> edges, levelled;
  const s32 c = cell;
  for (s32 i = -1; i <= height - 1; ++i)
    for (s32 j = 0; j <= width; ++j) {
      const bool tl = Covered(j - 1, i), tr = Covered(j, i);
      const bool bl = Covered(j - 1, i + 1), br = Covered(j, i + 1);
      if (cellOutline) {
        // Directed so that each closed outline runs with the covered cells on one side.
        const s32 x = (originX + j) * c, y0 = (originY + i) * c, y1 = y0 + c;
        if (tl != tr && i >= 0)
          edges.push_back(tr ? Segment{Point(x, y1), Point(x, y0)}
                             : Segment{Point(x, y0), Point(x, y1)});
        if (tr != br && j < width)
          edges.push_back(br ? Segment{Point(x, y1), Point(x + c, y1)}
                             : Segment{Point(x + c, y1), Point(x, y1)});
      }
      if (contour && c == TAZ::Terrain::kLattice) {
        const int pattern = (tl ? 1 : 0) | (tr ? 2 : 0) | (bl ? 4 : 0) | (br ? 8 : 0);
        const s32 bx = (originX + j - 1) * c, by = (originY + i) * c;
        for (const ContourSeg& s : ContourTable(pattern))
          levelled.push_back({Point(bx + s.ax, by + s.ay), Point(bx + s.bx, by + s.by)});
      }
    }
  Emit(edges, cellOutline);
  if (contour && c == TAZ::Terrain::kLattice) Emit(levelled, contour);
}

}  // namespace ZUN
