// Straightening of the grid search's cell path: runs of one road class are replaced by the longest
// clear lines the cost rule allows, working in place on the list (end cell first).
#include <algorithm>

#include "TAZ/geTerrain.h"
#include "TAZ/pfAStar.h"

namespace TAZ {

namespace {

// Tells the compiler a condition is a coin toss, so that it picks a select over a branch.
#if __has_builtin(__builtin_unpredictable)
#define PF_UNPREDICTABLE(c) __builtin_unpredictable(c)
#else
#define PF_UNPREDICTABLE(c) __builtin_expect_with_probability((c), 1, 0.5)
#endif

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

constexpr size_t kNoCell = ~size_t(0);

// Bits lo..hi of a 64-row piece, clipped to it.
u64 RowMask(s32 lo, s32 hi) {
  lo = std::max(lo, 0);
  hi = std::min(hi, 63);
  if (lo > hi) return 0;
  return (~0ull >> (63 - hi)) & (~0ull << lo);
}

// The index (y * size + x) of the first of the `steps` cells after a on the walk whose pass
// nibble has its bit set in `dear`; kNoCell when none. The walk lies inside the grid, whose size
// is even, so a cell's byte is its index halved and its nibble the index's low bit.
// As the walk reaches its end in `steps`, the longer axis moves at every step and only the
// shorter one's move is decided. The error term is kept as e = err for a steep line and -err for
// a flat one, so that both move the shorter axis when 2e >= lim and then add lim to e. The moves
// are selects (a slanted line moves in no pattern a predictor learns), and the cells are tested
// eight at a time with one branch.
size_t FirstDearCell(const u8* pass, s32 size, const PassCell& a, const LineWalk& w, s32 steps,
                     u32 dear) {
  const bool flat = w.dx >= -w.dy;
  const ptrdiff_t row = size;
  const ptrdiff_t major = flat ? w.sx : w.sy * row, minor = flat ? w.sy * row : w.sx;
  const ptrdiff_t both = major + minor;
  const s64 lim = flat ? -w.dx : w.dy, inc = flat ? -w.dy : w.dx, incLim = inc + lim;
  s64 e = flat ? -w.err : w.err;
  size_t at = size_t(a.y) * size_t(size) + size_t(a.x);
  auto step = [&] {
    const bool m = PF_UNPREDICTABLE(2 * e >= lim);
    e = m ? e + incLim : e + inc;
    at = size_t(ptrdiff_t(at) + (m ? both : major));
  };
  auto isDear = [&](size_t c) { return (dear >> ((pass[c >> 1] >> ((c & 1) * 4)) & 15)) & 1; };
  s32 i = 0;
  for (; i + 8 <= steps; i += 8) {
    size_t cells[8];
    u32 hits = 0;
    for (u32 k = 0; k < 8; ++k) {
      step();
      cells[k] = at;
      hits |= isDear(at) << k;
    }
    if (hits) return cells[__builtin_ctz(hits)];
  }
  for (; i < steps; ++i) {
    step();
    if (isDear(at)) return at;
  }
  return kNoCell;
}

// The same for a steep line (one that moves y at every step), by its runs of one column: each
// run's length follows from the error term, and its cells are tested on the column's bits
// (piece(x, p): the bits of rows 64p.. of column x).
template <class Piece>
size_t FirstDearBySteepRuns(s32 size, const PassCell& a, const LineWalk& w, s32 steps,
                            Piece&& piece) {
  const s64 lim = w.dy, inc = w.dx;
  s64 e = w.err;
  s32 x = a.x, y = a.y;
  for (s32 i = 0; i < steps;) {
    // The run's first step moves x when 2e >= lim; the steps after it keep x while 2e < lim.
    if (2 * e >= lim) {
      e += inc + lim;
      x += w.sx;
    } else {
      e += inc;
    }
    s64 more = steps - i - 1;
    if (2 * e >= lim) more = 0;
    else if (inc > 0) more = std::min(more, (lim - 2 * e + 2 * inc - 1) / (2 * inc));
    e += more * inc;
    const s32 run = s32(more) + 1;
    const s32 from = w.sy > 0 ? y + 1 : y - run, to = from + run - 1;  // rows, ascending
    if (w.sy > 0) {
      for (s32 p = from >> 6; p <= to >> 6; ++p) {
        const u64 hits = piece(x, p) & RowMask(from - p * 64, to - p * 64);
        if (hits) return size_t(p * 64 + __builtin_ctzll(hits)) * size_t(size) + size_t(x);
      }
    } else {
      for (s32 p = to >> 6; p >= from >> 6; --p) {
        const u64 hits = piece(x, p) & RowMask(from - p * 64, to - p * 64);
        if (hits) return size_t(p * 64 + 63 - __builtin_clzll(hits)) * size_t(size) + size_t(x);
      }
    }
    y += w.sy * run;
    i += run;
  }
  return kNoCell;
}

}  // namespace

PassCell AStarPathfinder::WalkLine(const PassCell& a, const PassCell& b, s32 maxSteps) const {
  const s32 steps = std::min(maxSteps, CellDistance(a, b));
  LineWalk w(a, b);
  for (s32 i = 0; i < steps; ++i) w.Step();
  return {w.x, w.y};
}

void AStarPathfinder::ForgetColumns() const {
  if (++m_Columns.stamp == 0) {
    std::fill(m_Columns.made.begin(), m_Columns.made.end(), 0u);
    m_Columns.stamp = 1;
  }
}

u64 AStarPathfinder::ColumnPiece(s32 x, s32 piece, u32 dear) const {
  ColumnBits& c = m_Columns;
  if (c.size != m_Size) {
    c.size = m_Size;
    c.pieces = (m_Size + 63) / 64;
    c.bits.assign(size_t(m_Size) * size_t(c.pieces), 0);
    c.made.assign(size_t(m_Size / 2) * size_t(c.pieces), 0);
  }
  if (c.dear != dear) {
    ForgetColumns();
    c.dear = dear;
  }
  const size_t pieces = size_t(c.pieces);
  u32& made = c.made[size_t(x >> 1) * pieces + size_t(piece)];
  if (made != c.stamp) {
    const size_t row = size_t(m_Size / 2);
    const s32 first = piece * 64, rows = std::min(64, m_Size - first);
    const u8* p = m_Pass + size_t(first) * row + size_t(x >> 1);
    u64 even = 0, odd = 0;
    for (s32 r = 0; r < rows; ++r, p += row) {
      even |= u64((dear >> (*p & 15)) & 1) << r;
      odd |= u64((dear >> (*p >> 4)) & 1) << r;
    }
    c.bits[size_t(x & ~1) * pieces + size_t(piece)] = even;
    c.bits[size_t(x | 1) * pieces + size_t(piece)] = odd;
    made = c.stamp;
  }
  return c.bits[size_t(x) * pieces + size_t(piece)];
}

bool AStarPathfinder::LineClear(const PassCell& a, const PassCell& b, PassCell* stop) const {
  ForgetColumns();
  return LineClearKept(a, b, stop);
}

bool AStarPathfinder::LineClearKept(const PassCell& a, const PassCell& b, PassCell* stop) const {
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
  if (Inside(a.x, a.y) && Inside(b.x, b.y) && m_Size % 2 == 0) {
    // The line keeps within the box of its ends, so no cell needs the bound check.
    u32 dear = 0;
    for (s32 v = 0; v < 16; ++v) dear |= u32(over[v]) << v;
    if (over[Cell(a.x, a.y)]) return ends(a.x, a.y);
    // Runs of eight cells or more in a column go by the column bits.
    const size_t cell =
        -w.dy >= 8 * w.dx
            ? FirstDearBySteepRuns(m_Size, a, w, steps,
                                   [&](s32 x, s32 p) { return ColumnPiece(x, p, dear); })
            : FirstDearCell(m_Pass, m_Size, a, w, steps, dear);
    if (cell == kNoCell) return true;
    return ends(s32(cell % size_t(m_Size)), s32(cell / size_t(m_Size)));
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
  ForgetColumns();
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
      while (steps > 1 && !LineClearKept(at(w), c, nullptr)) c = WalkLine(at(w), p, --steps);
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
    if (!LineClearKept(anchor, at(j), &stop)) {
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

#undef PF_UNPREDICTABLE
