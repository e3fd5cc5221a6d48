// Straightening of the grid search's cell path: runs of one road class are replaced by the longest
// clear lines the cost rule allows, working in place on the list (end cell first).
#include <algorithm>

#include "TAZ/geTerrain.h"
#include "TAZ/pfAStar.h"

namespace TAZ {

namespace {

// The integer line from a towards b, one cell per step (straight or diagonal).
struct LineWalk {
  LineWalk(const PassCell& a, const PassCell& b)
      : x(a.x), y(a.y), dx(b.x > a.x ? b.x - a.x : a.x - b.x), dy(b.y > a.y ? a.y - b.y : b.y - a.y),
        sx(b.x > a.x ? 1 : -1), sy(b.y > a.y ? 1 : -1), err(dx + dy) {}
  // dy holds -|dy|.
  // Without branches: on a slanted line the minor axis moves in no pattern a predictor learns.
  void Step() {
    const s64 e2 = 2 * err;
    const s32 mx = s32(e2 >= dy), my = s32(e2 <= dx);
    err += (dy & -s64(mx)) + (dx & -s64(my));
    x += sx & -mx;
    y += sy & -my;
  }
  s32 x, y;
  s64 dx, dy;
  s32 sx, sy;
  s64 err;
};

}  // namespace

PassCell AStarPathfinder::WalkLine(const PassCell& a, const PassCell& b, s32 maxSteps) const {
  const s32 steps = std::min(maxSteps, CellDistance(a, b));
  LineWalk w(a, b);
  for (s32 i = 0; i < steps; ++i) w.Step();
  return {w.x, w.y};
}

bool AStarPathfinder::LineClear(const PassCell& a, const PassCell& b, PassCell* stop) const {
  auto classAt = [this](s32 x, s32 y) {
    return Inside(x, y) ? CellClassOf(Cell(x, y)) : s32(kCellBlocked);
  };
  const s32* hor = m_Costs.horCost;
  const s32 h = hor[classAt(a.x, a.y)];
  // Whether a cell of each pass nibble costs more than the first cell, and a cell off the grid.
  bool over[16];
  for (s32 v = 0; v < 16; ++v) over[v] = hor[CellClassOf(u8(v))] > h;
  const bool overOutside = hor[kCellBlocked] > h;
  LineWalk w(a, b);
  const s32 steps = CellDistance(a, b);
  auto ends = [&](s32 x, s32 y) {
    const PassCell at{x, y};
    if (at == b) return true;
    if (stop) *stop = at;
    return false;
  };
  if (Inside(a.x, a.y) && Inside(b.x, b.y)) {
    // The line keeps within the box of its ends, so no cell needs the bound check; and as it
    // reaches b in `steps`, the longer axis moves at every step: only the shorter one's move is
    // decided, from the walk's own error term.
    const size_t row = size_t(m_Size / 2);
    const u8* pass = m_Pass;
    auto dear = [&](s32 x, s32 y) {
      const u8 byte = pass[size_t(y) * row + size_t(x >> 1)];
      return over[(x & 1) ? (byte >> 4) : (byte & 15)];
    };
    s32 x = a.x, y = a.y;
    s64 err = w.err;
    if (dear(x, y)) return ends(x, y);
    if (w.dx >= -w.dy) {
      for (s32 i = 1; i <= steps; ++i) {
        const bool my = 2 * err <= w.dx;
        err += w.dy + (my ? w.dx : 0);
        x += w.sx;
        y += my ? w.sy : 0;
        if (dear(x, y)) return ends(x, y);
      }
    } else {
      for (s32 i = 1; i <= steps; ++i) {
        const bool mx = 2 * err >= w.dy;
        err += w.dx + (mx ? w.dy : 0);
        x += mx ? w.sx : 0;
        y += w.sy;
        if (dear(x, y)) return ends(x, y);
      }
    }
    return true;
  }
  for (s32 i = 0; i <= steps; ++i) {
    if (i > 0) w.Step();
    if (Inside(w.x, w.y) ? over[Cell(w.x, w.y)] : overOutside) return ends(w.x, w.y);
  }
  return true;
}

s32 AStarPathfinder::RunEnd(const std::vector<PassCell>& cells, s32 r) const {
  const s32 n = s32(cells.size());
  const s32 c = RoadClassOf(Cell(cells[size_t(r)].x, cells[size_t(r)].y));
  for (++r; r < n && RoadClassOf(Cell(cells[size_t(r)].x, cells[size_t(r)].y)) == c;) ++r;
  return r >= n ? n - 1 : r;
}

void AStarPathfinder::Smooth(std::vector<PassCell>& L) const {
  const s32 n = s32(L.size());
  if (n <= 1) return;
  const std::vector<PassCell> original = L;
  auto at = [&L](s32 i) -> PassCell& { return L[size_t(i)]; };
  s32 w = 0, k = 1;
  PassCell anchor = at(0);
  s32 r = RunEnd(L, 0);
  PassCell target = at(r);
  s32 j = 0;
  auto advance = [&](s32 m) {
    const PassCell p = at(k);
    if (CellDistance(at(w), p) <= m) {
      at(++w) = p;
      ++k;
      anchor = p;
    } else {
      // The part of a clear line is not always the line between its ends: the anchor keeps a
      // clear line of its own to the last waypoint, stepping back along the walk when needed.
      s32 steps = m;
      PassCell c = WalkLine(at(w), p, steps);
      while (steps > 1 && !LineClear(at(w), c, nullptr)) c = WalkLine(at(w), p, --steps);
      anchor = c;
    }
  };
  // Each pass through the loop either moves the anchor on or shortens j; the bound only guards
  // the list against a grid that changed under the search (then the cell path stays as found).
  s64 budget = s64(n) * 64 + 256;
  bool resetJ = true;
  for (;;) {
    if (--budget < 0) {
      L = original;
      return;
    }
    if (resetJ) j = r + 1;
    resetJ = false;
    if (at(w) == at(r)) {
      if (r == n - 1) {
        L.resize(size_t(w) + 1);
        return;
      }
      r = RunEnd(L, r);
      j = r + 1;
      target = at(r);
    }
    const s32 D = CellDistance(anchor, target);
    if (D > 0) {
      const s32 E = CellDistance(anchor, at(j - 1));
      j = j - 1 - s32(u32(E) / (2 * u32(D)));
    } else if (j > n - 1) {
      // The anchor sits on its target: j stays, within the list.
      j = n - 1;
    }
    if (j <= k) {
      advance(CellDistance(at(w), anchor) + D);
      target = at(r);
      resetJ = true;
      continue;
    }
    PassCell stop;
    if (!LineClear(anchor, at(j), &stop)) {
      target = stop;
      continue;
    }
    if (!(anchor == at(w))) at(++w) = anchor;
    k = j;
    advance(D);
    target = at(r);
    resetJ = true;
  }
}

}  // namespace TAZ
