// Terrain edits: lattice and type circles, masked pass-cell walks, triangle stamping, rotation and
// the recomputation of passability from slope and water.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KOB/crMath.h"
#include "TAZ/geTerrain.h"

namespace TAZ {

using KOB::Box;
using KOB::Point;

namespace {

// Marks a scan row that no edge has reached. Reset stores it in min, and the stamping loops skip
// rows that still hold it.
constexpr s32 kUntouched = ScanlineTable::kUntouched;

// Compares in 64 bits before narrowing, so a centre plus a large radius lands on a bound instead
// of wrapping.
s32 Clamp64(s64 v, s32 lo, s32 hi) { return v < lo ? lo : (v > hi ? hi : s32(v)); }

// floor(sqrt(v)) for any non-negative 64-bit v.
s64 Sqrt64(s64 v) {
  // Values that fit 32 bits take the integer root. Larger ones start from a double, whose 53-bit
  // mantissa can round the estimate either way, so the two loops below step it to the exact floor.
  if (v <= 0xFFFFFFFFll) return KOB::ISqrt(u32(v));
  s64 r = s64(std::sqrt(double(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// Bounds saturate at the 32-bit limits, so a brush far off the map still gives an ordered box.
// Both corners carry kNoHeight, as an edit area has no vertical extent.
Box MakeBox(s64 x1, s64 y1, s64 x2, s64 y2) {
  return {{Clamp64(x1, INT32_MIN, INT32_MAX), Clamp64(y1, INT32_MIN, INT32_MAX), KOB::kNoHeight},
          {Clamp64(x2, INT32_MIN, INT32_MAX), Clamp64(y2, INT32_MIN, INT32_MAX), KOB::kNoHeight}};
}

}  // namespace

// ---- heights and water ------------------------------------------------------------------------

void Terrain::SetHeightCircle(const Point& c, s32 inner, s32 outer, s32 height) {
  SetSamplesCircle(m_Heights.get(), c, inner, outer, height);
}

void Terrain::SetWaterCircle(const Point& c, s32 inner, s32 outer, s32 height) {
  SetSamplesCircle(m_Water.get(), c, inner, outer, height);
}

// Shared by the height and water brushes. Samples within inner take the value outright; from there
// to outer they blend back to what they held. With inner 100, outer 300, value 2000 and an old
// sample of 1000 at distance 200, t is 0.5 and the result is (1000 - 2000) * 0.5 + 2000 = 1500.
// Repeated strokes therefore keep pulling the ring toward the value.
void Terrain::SetSamplesCircle(u16* grid, const Point& c, s32 inner, s32 outer, s32 value) {
  if (!grid) return;
  // Samples are unsigned, so a negative value becomes 0 here rather than wrapping to a large
  // height in the cast below.
  if (value < 0) value = 0;
  const u16 v16 = u16(value);
  const s32 last = m_WorldSize / kLattice - 1;
  const s64 R = outer, r = inner;
  // The range is one lattice step wider than the circle on each side, because the division
  // truncates. It only limits the walk; the distance tests in the loop decide which samples
  // change.
  const s32 c0 = Clamp64((s64(c.x) - R - kLattice) / kLattice, 0, last);
  const s32 c1 = Clamp64((s64(c.x) + R + kLattice) / kLattice, 0, last);
  const s32 r0 = Clamp64((s64(c.y) - R - kLattice) / kLattice, 0, last);
  const s32 r1 = Clamp64((s64(c.y) + R + kLattice) / kLattice, 0, last);
  // Equal radii leave no ring to blend and would divide by zero. The value 0 is then never used,
  // since the inner test already takes every sample the outer one could.
  const float inv = R != r ? 1.0f / float(R - r) : 0.0f;
  for (s32 row = r0; row <= r1; ++row) {
    for (s32 col = c0; col <= c1; ++col) {
      const s64 dx = s64(col) * kLattice - c.x, dy = s64(row) * kLattice - c.y;
      const s64 d2 = dx * dx + dy * dy;
      u16& s = grid[size_t(row) * size_t(m_N) + size_t(col)];
      if (d2 <= r * r) {
        s = v16;
      } else if (d2 <= R * R) {
        // The floored root is at least r here and at most R, so t stays within 0 to 1 and the
        // blend cannot overshoot either end.
        const float t = float(Sqrt64(d2) - r) * inv;
        s = u16(s32((float(s) - float(v16)) * t + float(v16)));
      }
    }
  }
  InvalidateHeights(MakeBox(s64(c.x) - R, s64(c.y) - R, s64(c.x) + R, s64(c.y) + R));
}

// ---- terrain types ----------------------------------------------------------------------------

void Terrain::SetTypeCircle(const Point& c, s32 r, s32 type) {
  SetSlopeTypeCircle(c, r, type, type);
}

// Paints a type by steepness: a cell gets flatType where the surface normal at its corner points
// up enough, otherwise steepType. The result depends on the heights at the time of the call, so
// height edits belong before it; later ones do not repaint the cells.
void Terrain::SetSlopeTypeCircle(const Point& c, s32 r, s32 flatType, s32 steepType) {
  if (!m_Types) return;
  const s64 R = r;
  const s32 c0 = Clamp64((s64(c.x) - R - kTypeCell) / kTypeCell, 0, m_T - 1);
  const s32 c1 = Clamp64((s64(c.x) + R + kTypeCell) / kTypeCell, 0, m_T - 1);
  const s32 r0 = Clamp64((s64(c.y) - R - kTypeCell) / kTypeCell, 0, m_T - 1);
  const s32 r1 = Clamp64((s64(c.y) + R + kTypeCell) / kTypeCell, 0, m_T - 1);
  for (s32 j = r0; j <= r1; ++j) {
    for (s32 i = c0; i <= c1; ++i) {
      const s64 dx = s64(i) * kTypeCell - c.x, dy = s64(j) * kTypeCell - c.y;
      // The rim counts as inside, so radius 0 still paints a cell whose corner is exactly the
      // centre. The pass-cell circles use a strict test and change nothing at radius 0.
      if (dx * dx + dy * dy > R * R) continue;
      u8 type = u8(flatType);
      // Equal types skip the normal lookup, which is how SetTypeCircle paints without regard to
      // slope.
      if (flatType != steepType &&
          !(GetSurfaceNormal(Point(i * kTypeCell, j * kTypeCell)).z > 0.3535f))
        type = u8(steepType);
      const size_t k = size_t(j) * size_t(m_T) + size_t(i);
      // Both layers are written: m_Types is the current one, and m_BaseTypes is what
      // StampTypeTriangle copies back on removal. Writing only m_Types would let a later removal
      // bring back the type from before this stroke.
      m_BaseTypes[k] = m_Types[k] = type;
    }
  }
  InvalidateTypes(MakeBox(s64(c0) * kTypeCell, s64(r0) * kTypeCell, s64(c1) * kTypeCell,
                          s64(r1) * kTypeCell));
}

// ---- pass cells -------------------------------------------------------------------------------

Terrain::Masks Terrain::RoadMasks(s32 roadClass) {
  // Builds the and/or pairs for the low and high half of a byte, which holds two cells. A negative
  // class clears the road bits and keeps bit 3, the blocked flag: 0xDE becomes 0xD8 through the
  // low mask and 0x8E through the high one. Otherwise the two class bits are cleared before the
  // new class is ORed in, so old and new classes do not mix.
  if (roadClass < 0) return {0xF8, 0, 0x8F, 0};
  const u8 v = u8(PASS_ROAD | (roadClass & PASS_CLASS));
  return {0xFC, v, 0xCF, u8(v << 4)};
}

namespace {
// Keeps every bit: blocking only adds a flag, and the road under it stays recorded.
constexpr u8 kBlockAnd = 0xFF;
}

// Common walk for the circle, segment and box brushes. It finds the cell range around the shape,
// tests each cell's corner, applies the masks to the given layer and returns the walked area for
// the caller to invalidate. A box has no test inside the loop, so every cell of its range is
// changed.
Box Terrain::MaskCells(const CellShape& s, const Masks& m, u8* layer, bool skipBlocked) {
  s64 left, right, top, bottom;
  if (s.kind == Shape::Circle) {
    left = s64(s.a.x) - s.r, right = s64(s.a.x) + s.r;
    top = s64(s.a.y) - s.r, bottom = s64(s.a.y) + s.r;
  } else if (s.kind == Shape::Segment) {
    left = s64(std::min(s.a.x, s.b.x)) - s.r, right = s64(std::max(s.a.x, s.b.x)) + s.r;
    top = s64(std::min(s.a.y, s.b.y)) - s.r, bottom = s64(std::max(s.a.y, s.b.y)) + s.r;
  } else {
    left = s.a.x, right = s.b.x, top = s.a.y, bottom = s.b.y;
  }
  // The first column is rounded down to an even one, the low half of its byte: 7 becomes 6.
  // Circles and segments reject the extra column by distance, but a box does change it.
  s64 first = (left - kPassCell) / kPassCell;
  const s32 c0 = first < 0 ? 0 : std::min<s32>(s32(first & ~s64(1)), m_P - 1);
  const s32 c1 = Clamp64((right + kPassCell) / kPassCell, 0, m_P - 1);
  const s32 r0 = Clamp64((top - kPassCell) / kPassCell, 0, m_P - 1);
  const s32 r1 = Clamp64((bottom + kPassCell) / kPassCell, 0, m_P - 1);
  const s64 rr = s64(s.r) * s.r;
  // Two cells share a byte, so a row takes m_P / 2 bytes.
  const size_t stride = size_t(m_P / 2);
  for (s32 j = r0; j <= r1; ++j) {
    for (s32 i = c0; i <= c1; ++i) {
      const Point corner(i * kPassCell, j * kPassCell);
      if (s.kind == Shape::Circle) {
        const s64 dx = s64(corner.x) - s.a.x, dy = s64(corner.y) - s.a.y;
        if (!(dx * dx + dy * dy < rr)) continue;
      } else if (s.kind == Shape::Segment) {
        if (!(KOB::SegmentPointDistanceSq(s.a, s.b, corner) < rr)) continue;
      }
      // The blocked test asks PassCell even when layer is the preview, so the state of the real
      // cells decides where a preview road may appear.
      if (skipBlocked && (PassCell(i, j) & PASS_BLOCKED)) continue;
      u8& b = layer[size_t(j) * stride + size_t(i / 2)];
      // Odd columns live in the high four bits and even ones in the low four. Each mask pair
      // leaves the neighbour's half as it was.
      b = (i & 1) ? u8((b & m.andHigh) | m.orHigh) : u8((b & m.andLow) | m.orLow);
    }
  }
  return MakeBox(s64(c0) * kPassCell, s64(r0) * kPassCell, s64(c1) * kPassCell,
                 s64(r1) * kPassCell);
}

// A negative class erases roads. Blocked cells are skipped either way, so a road lying under one
// is neither changed nor erased.
void Terrain::SetRoadCircle(const Point& c, s32 r, s32 roadClass) {
  if (!m_Pass) return;
  InvalidateRoads(MaskCells({Shape::Circle, c, {}, r}, RoadMasks(roadClass), m_Pass.get(), true));
}

void Terrain::SetRoadSegment(const Point& a, const Point& b, s32 r, s32 roadClass) {
  if (!m_Pass) return;
  InvalidateRoads(MaskCells({Shape::Segment, a, b, r}, RoadMasks(roadClass), m_Pass.get(), true));
}

// Draws with class 0 into m_Preview and leaves the roads in m_Pass alone.
void Terrain::SetRoadPreviewSegment(const Point& a, const Point& b, s32 r) {
  if (!m_Pass) return;
  InvalidateRoads(MaskCells({Shape::Segment, a, b, r}, RoadMasks(0), m_Preview.get(), true));
}

// Clears the preview layer only; roads in m_Pass stay.
void Terrain::ClearRoadBox(const Box& box) {
  if (!m_Pass) return;
  const Point lo(box.min.x - kPassCell, box.min.y - kPassCell);
  const Point hi(box.max.x + kPassCell, box.max.y + kPassCell);
  InvalidateRoads(MaskCells({Shape::Box, lo, hi, 0}, RoadMasks(-1), m_Preview.get(), true));
}

// Unblocking must not skip blocked cells, as they are the ones it has to change, so the skip flag
// follows block. The unblocking masks drop bit 3 alone, which keeps the road bits.
void Terrain::SetPassCircle(const Point& c, s32 r, s32 block) {
  if (!m_Pass) return;
  const Masks m = block ? Masks{kBlockAnd, 0x08, kBlockAnd, 0x80} : Masks{0xF7, 0, 0x7F, 0};
  InvalidatePassability(MaskCells({Shape::Circle, c, {}, r}, m, m_Pass.get(), block != 0));
}

// The box grows by one cell here and by another in MaskCells. If min.x and max.x both lie exactly
// 10 cells in, columns 8 to 12 are changed.
void Terrain::SetPassBox(const Box& box, s32 block) {
  if (!m_Pass) return;
  const Masks m = block ? Masks{kBlockAnd, 0x08, kBlockAnd, 0x80} : Masks{0xF7, 0, 0x7F, 0};
  const Point lo(box.min.x - kPassCell, box.min.y - kPassCell);
  const Point hi(box.max.x + kPassCell, box.max.y + kPassCell);
  InvalidatePassability(MaskCells({Shape::Box, lo, hi, 0}, m, m_Pass.get(), block != 0));
}

// Changes only cells whose road flag and class both match find; a negative replace removes the
// road. Unlike SetRoadCircle it also rewrites blocked cells, carrying their blocked flag over.
void Terrain::ReplaceRoadCircle(const Point& c, s32 r, s32 find, s32 replace) {
  if (!m_Pass) return;
  const s64 R = r;
  const s64 first = (s64(c.x) - R - kPassCell) / kPassCell;
  const s32 c0 = first < 0 ? 0 : std::min<s32>(s32(first & ~s64(1)), m_P - 1);
  const s32 c1 = Clamp64((s64(c.x) + R + kPassCell) / kPassCell, 0, m_P - 1);
  const s32 r0 = Clamp64((s64(c.y) - R - kPassCell) / kPassCell, 0, m_P - 1);
  const s32 r1 = Clamp64((s64(c.y) + R + kPassCell) / kPassCell, 0, m_P - 1);
  const u8 wanted = u8(PASS_ROAD | (find & PASS_CLASS));
  for (s32 j = r0; j <= r1; ++j) {
    for (s32 i = c0; i <= c1; ++i) {
      const s64 dx = s64(i) * kPassCell - c.x, dy = s64(j) * kPassCell - c.y;
      if (!(dx * dx + dy * dy < R * R)) continue;
      const u8 v = PassCell(i, j);
      if ((v & (PASS_ROAD | PASS_CLASS)) != wanted) continue;
      const u8 keep = v & PASS_BLOCKED;
      SetPassCell(i, j, replace >= 0 ? u8(keep | PASS_ROAD | (replace & PASS_CLASS)) : keep);
    }
  }
  InvalidateRoads(MakeBox(s64(c0) * kPassCell, s64(r0) * kPassCell, s64(c1) * kPassCell,
                          s64(r1) * kPassCell));
}

// ---- triangles --------------------------------------------------------------------------------

bool Terrain::TriangleOnMap(const Point* tri) const {
  // One corner outside refuses the whole triangle; nothing is clipped. The scan table is indexed
  // by row without a range check, so the stamps depend on this test.
  for (int k = 0; k < 3; ++k)
    if (tri[k].x < 0 || tri[k].y < 0 || tri[k].x >= m_WorldSize || tri[k].y >= m_WorldSize)
      return false;
  return true;
}

// lastRow is included, so rows needs at least lastRow + 1 entries.
void ScanlineTable::Reset(s32 firstRow, s32 lastRow) {
  for (s32 row = firstRow; row <= lastRow; ++row) rows[size_t(row)] = {kUntouched, -1};
}

// Widens the row's span to take in x, in any order of calls. Entering 5, 3, 9 gives min 5, then 3
// to 5, then 3 to 9. The first x must land in min, which needs kUntouched to be no lower than any
// column.
void ScanlineTable::Enter(s32 row, s32 x) {
  Span& s = rows[size_t(row)];
  if (x <= s.min) {
    if (s.max == -1 && s.min != kUntouched) s.max = s.min;
    s.min = x;
  } else {
    s.max = std::max(s.max, x);
  }
}

// Records, for each row the edge crosses, the columns where it enters and leaves. With c = 10, an
// edge from (5,5) to (25,25) gives columns 0 to 1 in row 0, 1 to 2 in row 1 and 2 in row 2.
// Entering both ends keeps shallow edges, which cross many columns within one row, free of gaps.
void RasterizeEdge(ScanlineTable& scan, const Point& p0, const Point& p1, s32 c) {
  const s32 r0 = p0.y / c, r1 = p1.y / c;
  if (r0 == r1) {
    scan.Enter(r0, p0.x / c);
    scan.Enter(r0, p1.x / c);
    return;
  }
  const s64 dx = s64(p1.x) - p0.x, dy = s64(p1.y) - p0.y;
  // dy cannot be 0 here, since edges that stay within one row have already returned. The product
  // is taken in 64 bits, as two map distances multiplied can exceed 32.
  auto xAt = [&](s64 yb) { return s32((yb - p0.y) * dx / dy + p0.x); };
  const s32 step = r1 > r0 ? 1 : -1;
  s32 enter = p0.x;
  for (s32 row = r0; row != r1; row += step) {
    // The boundary between this row and the next one toward p1.
    const s32 leave = xAt(s64(step > 0 ? row + 1 : row) * c);
    scan.Enter(row, enter / c);
    scan.Enter(row, leave / c);
    enter = leave;
  }
  // The last row has no further boundary to cross, so it runs from the last crossing to the end
  // point.
  scan.Enter(r1, enter / c);
  scan.Enter(r1, p1.x / c);
}

// Fills m_Scan with one span per row, which the caller must read before the next triangle resets
// it. The upper row is rounded up: with c = 10 and a largest y of 25, row 3 is reset although the
// edges stop at row 2, and it stays untouched. Row index cells itself can be reset, so the table
// needs that extra entry.
void Terrain::Rasterize(const Point* tri, s32 c, s32 cells) {
  const s32 lo = std::min({tri[0].y, tri[1].y, tri[2].y}) / c;
  const s32 hi = std::min((std::max({tri[0].y, tri[1].y, tri[2].y}) + c - 1) / c, cells);
  m_Scan.Reset(lo, hi);
  RasterizeEdge(m_Scan, tri[0], tri[1], c);
  RasterizeEdge(m_Scan, tri[0], tri[2], c);
  RasterizeEdge(m_Scan, tri[1], tri[2], c);
}

// Each covered cell becomes (cell & keep) | value. Returns false, with nothing written, when there
// is no pass grid or a corner is off the map.
bool Terrain::StampPassTriangle(const Point* tri, u8 value, bool remove) {
  if (!m_Pass || !TriangleOnMap(tri)) return false;
  Rasterize(tri, kPassCell, m_P);
  // A road value has to clear the old class bits first, while a plain blocked value only adds its
  // flag to whatever the cell holds.
  u8 keep = (value & PASS_ROAD) ? 0xC : 0xF;
  // Removing a road leaves keep at 0x8 and drops the road and class bits from value, so a cell of
  // 0xE ends as 0x8: still blocked, without its road.
  if (remove) {
    value &= PASS_BLOCKED;
    keep &= u8(~7);
  }
  const s32 lo = std::min({tri[0].y, tri[1].y, tri[2].y}) / kPassCell;
  const s32 hi = std::min((std::max({tri[0].y, tri[1].y, tri[2].y}) + kPassCell - 1) / kPassCell,
                          m_P - 1);
  for (s32 row = lo; row <= hi; ++row) {
    const ScanlineTable::Span s = m_Scan.rows[size_t(row)];
    if (s.min == kUntouched) continue;
    // A max of -1 means a single entry, so the span is one column wide.
    const s32 end = s.max == -1 ? s.min : s.max;
    for (s32 i = s.min; i <= end; ++i) SetPassCell(i, row, u8((PassCell(i, row) & keep) | value));
  }
  const s32 x0 = std::min({tri[0].x, tri[1].x, tri[2].x}), x1 = std::max({tri[0].x, tri[1].x, tri[2].x});
  const s32 y0 = std::min({tri[0].y, tri[1].y, tri[2].y}), y1 = std::max({tri[0].y, tri[1].y, tri[2].y});
  InvalidatePassability(MakeBox(s64(x0) - kPassCell, s64(y0) - kPassCell, s64(x1) + kPassCell,
                                s64(y1) + kPassCell));
  return true;
}

// Stamps go to m_Types alone, which leaves the painted type in m_BaseTypes for removal to copy
// back. Where triangles overlap, removing one also resets the cells it shares with the others.
bool Terrain::StampTypeTriangle(const Point* tri, u8 type, bool remove) {
  if (!m_Types || !TriangleOnMap(tri)) return false;
  Rasterize(tri, kTypeCell, m_T);
  const s32 lo = std::min({tri[0].y, tri[1].y, tri[2].y}) / kTypeCell;
  const s32 hi = std::min((std::max({tri[0].y, tri[1].y, tri[2].y}) + kTypeCell - 1) / kTypeCell,
                          m_T - 1);
  for (s32 row = lo; row <= hi; ++row) {
    const ScanlineTable::Span s = m_Scan.rows[size_t(row)];
    if (s.min == kUntouched) continue;
    const s32 end = s.max == -1 ? s.min : s.max;
    const size_t at = size_t(row) * size_t(m_T) + size_t(s.min);
    const size_t count = size_t(end - s.min + 1);
    if (remove)
      std::memcpy(&m_Types[at], &m_BaseTypes[at], count);
    else
      std::memset(&m_Types[at], type, count);
  }
  const s32 x0 = std::min({tri[0].x, tri[1].x, tri[2].x}), x1 = std::max({tri[0].x, tri[1].x, tri[2].x});
  const s32 y0 = std::min({tri[0].y, tri[1].y, tri[2].y}), y1 = std::max({tri[0].y, tri[1].y, tri[2].y});
  InvalidateTypes(MakeBox(s64(x0) - kTypeCell, s64(y0) - kTypeCell, s64(x1) + kTypeCell,
                          s64(y1) + kTypeCell));
  return true;
}

// Takes three points per triangle and ignores a remainder: 7 points make two triangles. One that
// is refused for being off the map does not stop the rest.
void Terrain::StampBlockedTriangles(const Point* points, s32 n) {
  for (s32 k = 0; k + 2 < n; k += 3) StampPassTriangle(points + k, PASS_BLOCKED, false);
}

// classes holds one entry per triangle, not per point, and is read on removal too.
void Terrain::StampRoadTriangles(const Point* points, s32 n, const s32* classes, bool remove) {
  for (s32 k = 0; k + 2 < n; k += 3)
    StampPassTriangle(points + k, u8(PASS_ROAD | (classes[k / 3] & PASS_CLASS)), remove);
}

void Terrain::StampTypeTriangles(const Point* points, s32 n, const s32* types, bool remove) {
  for (s32 k = 0; k + 2 < n; k += 3) StampTypeTriangle(points + k, u8(types[k / 3]), remove);
}

// ---- whole terrain ----------------------------------------------------------------------------

namespace {

// new(x, y) = old(size - 1 - y, x) on a square grid of size x size elements.
template <typename T>
void RotateGrid(T* grid, s32 size) {
  // Needs a full copy, because writing in place would overwrite elements still to be read. For
  // size 3, the new top row is the old right column from top to bottom.
  std::vector<T> old(grid, grid + size_t(size) * size_t(size));
  for (s32 y = 0; y < size; ++y)
    for (s32 x = 0; x < size; ++x)
      grid[size_t(y) * size + x] = old[size_t(x) * size + size_t(size - 1 - y)];
}

}  // namespace

void Terrain::RotateBy90Degrees() {
  if (!m_Heights) return;
  RotateGrid(m_Heights.get(), m_N);
  RotateGrid(m_Water.get(), m_N);
  RotateGrid(m_BaseTypes.get(), m_T);
  RotateGrid(m_Types.get(), m_T);
  // Pass cells are packed two to a byte and RotateGrid moves whole elements, so they are unpacked
  // to a byte each, rotated and packed again.
  std::vector<u8> cells(size_t(m_P) * size_t(m_P));
  for (s32 y = 0; y < m_P; ++y)
    for (s32 x = 0; x < m_P; ++x) cells[size_t(y) * m_P + x] = PassCell(x, y);
  RotateGrid(cells.data(), m_P);
  for (s32 y = 0; y < m_P; ++y)
    for (s32 x = 0; x < m_P; ++x) SetPassCell(x, y, cells[size_t(y) * m_P + x]);
  const Box whole = WholeMap();
  InvalidateHeights(whole);
  InvalidateTypes(whole);
  InvalidateRoads(whole);
  InvalidatePassability(whole);
}

void Terrain::RecomputePassability(const Box& box) {
  RecomputePassability(box, GetPassThresholds());
}

// Sets the blocked flag anew from slope and water for the box plus a cell around it, and leaves
// road bits alone. Inner cells lose blocks made by SetPassCircle or the stamps wherever the
// terrain itself is passable.
void Terrain::RecomputePassability(const Box& box, const PassThresholds& t) {
  if (!m_Pass) return;
  s32 c0 = s32((s64(box.min.x) - kPassCell) / kPassCell);
  s32 c1 = s32((s64(box.max.x) + kPassCell) / kPassCell);
  s32 r0 = s32((s64(box.min.y) - kPassCell) / kPassCell);
  s32 r1 = s32((s64(box.max.y) + kPassCell) / kPassCell);
  if (c0 > c1 || r0 > r1) return;
  c0 = std::max(c0, 0), r0 = std::max(r0, 0);
  c1 = std::min(c1, m_P), r1 = std::min(r1, m_P);
  auto block = [&](s32 i, s32 j) { SetPassCell(i, j, PassCell(i, j) | PASS_BLOCKED); };
  // Cells on the map's edge are blocked whatever the terrain. Each is then cut from the range,
  // which keeps the inner loop off the last column and row; the row passes use the trimmed
  // columns, as the corners are done by then.
  if (c0 == 0) {
    for (s32 j = r0; j < r1; ++j) block(0, j);
    c0 = 1;
  }
  if (c1 > m_P - 1) {
    c1 = m_P - 1;
    for (s32 j = r0; j < r1; ++j) block(m_P - 1, j);
  }
  if (r0 == 0) {
    for (s32 i = c0; i < c1; ++i) block(i, 0);
    r0 = 1;
  }
  if (r1 > m_P - 1) {
    r1 = m_P - 1;
    for (s32 i = c0; i < c1; ++i) block(i, m_P - 1);
  }
  // Inner cells lie inside the lattice, so the heights interpolate as InterpolateHeight does
  // them without its clamps. The cells of one lattice square share its slope, and the water over
  // the ground at any of their points is at most the highest water corner over the lowest ground
  // corner: most squares settle all their cells at once.
  static_assert(kLattice % kPassCell == 0);
  constexpr s32 kPerLattice = kLattice / kPassCell;
  const size_t n = size_t(m_N);
  const u16* h = m_Heights.get();
  const u16* w = m_Water.get();
  // Splits the square along the diagonal from h00 to h11 and weights the three corners of the half
  // that holds the point. With dx a quarter and dy half of kLattice, and h00 = 100, h01 = 200, h11
  // = 300, the result is 50 + 50 + 75 = 175.
  auto interpolate = [](const u16* row0, const u16* row1, size_t li, u32 dx, u32 dy) {
    const u32 h00 = row0[li], h10 = row0[li + 1], h01 = row1[li], h11 = row1[li + 1];
    return dx <= dy ? (h11 * dx + h00 * u32(kLattice - dy) + h01 * (dy - dx)) / u32(kLattice)
                    : (h00 * u32(kLattice - dx) + h11 * dy + h10 * (dx - dy)) / u32(kLattice);
  };
  auto set = [this](s32 i, s32 j, bool blocked) {
    const u8 v = PassCell(i, j);
    SetPassCell(i, j, blocked ? u8(v | PASS_BLOCKED) : u8(v & ~PASS_BLOCKED));
  };
  for (s32 j = r0; j < r1; ++j) {
    const s32 Y = j * kPassCell;
    const size_t lj = size_t(Y / kLattice);
    const u32 dy = u32(Y % kLattice);
    const u16 *h0 = h + lj * n, *h1 = h0 + n, *w0 = w + lj * n, *w1 = w0 + n;
    // The loop header has no step: each pass handles one lattice square and moves i to its end, or
    // to c1 if that comes first.
    for (s32 i = c0; i < c1;) {
      const size_t li = size_t(i / kPerLattice);
      const s32 end = std::min(c1, s32(li + 1) * kPerLattice);
      const s32 h00 = h0[li], h10 = h0[li + 1], h01 = h1[li], h11 = h1[li + 1];
      // Slope is the larger height difference along the two sides that meet at h00; h11 plays no
      // part.
      const s32 slope = std::max(std::abs(h10 - h00), std::abs(h01 - h00));
      const s32 wettest = std::max({s32(w0[li]), s32(w0[li + 1]), s32(w1[li]), s32(w1[li + 1])});
      const s32 lowest = std::min({h00, h10, h01, h11});
      // Slope outranks water: a steep square is blocked even when dry. With t.water 60, a highest
      // water of 500 over a lowest ground of 450 gives 50, so a square that is not steep is
      // cleared without interpolating.
      if (slope > t.slope || wettest - lowest <= t.water) {
        // Whole bytes at once between the odd ends.
        const bool blocked = slope > t.slope;
        constexpr u8 kBoth = u8(PASS_BLOCKED | PASS_BLOCKED << 4);
        u8* row = &m_Pass[size_t(j) * size_t(m_P / 2)];
        // A half byte at either end is set alone so that the neighbour outside the range survives:
        // cells 1 to 4 go as 1, the pair 2 and 3, then 4.
        if (i & 1) set(i++, j, blocked);
        for (; i + 1 < end; i += 2)
          row[i / 2] = blocked ? u8(row[i / 2] | kBoth) : u8(row[i / 2] & ~kBoth);
        if (i < end) set(i++, j, blocked);
        continue;
      }
      for (; i < end; ++i) {
        // Only squares that are neither steep nor surely shallow get here, and each cell is judged
        // by its own depth. The subtraction is signed, so ground at 700 under water at 500 counts
        // as -200, not as a huge depth.
        const u32 dx = u32((i % kPerLattice) * kPassCell);
        set(i, j,
            s32(u16(interpolate(w0, w1, li, dx, dy))) - s32(u16(interpolate(h0, h1, li, dx, dy))) >
                t.water);
      }
    }
  }
}

// Resets every layer it touches to one uniform state. All pass cells become 0, including those on
// the map's edge, which RecomputePassability would block.
void Terrain::SetNewRealmTerrain(s32 height, s32 type) {
  if (!m_Pass) return;
  std::memset(m_Pass.get(), 0, PassBytes());
  std::fill_n(m_Water.get(), size_t(m_N) * size_t(m_N), u16(0));
  std::fill_n(m_Heights.get(), size_t(m_N) * size_t(m_N), u16(height));
  std::memset(m_BaseTypes.get(), u8(type), TypeBytes());
  std::memset(m_Types.get(), u8(type), TypeBytes());
  const Box whole = WholeMap();
  InvalidateRoads(whole);
  InvalidateHeights(whole);
  InvalidatePassability(whole);
  InvalidateTypes(whole);
}

}  // namespace TAZ
