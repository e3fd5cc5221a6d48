// Terrain grids: allocation, grid files, RAW import, queries, the ray test, change boxes and the
// saved block.
#include "TAZ/geTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "KOB/blkLZIS.h"
#include "KOB/blkMemBlock.h"
#include "KOB/crMath.h"
#include "KOB/fs.h"
#include "KOB/psPersistStream.h"
#include "TAZ/geConst.h"

namespace TAZ {

using KOB::Box;
using KOB::Point;
using KOB::RCPtr;

namespace {

bool ScriptConstant(const char* name, s32& value) {
  return LookupConstInt(KOB::Atom(name), value);
}

// Never null: SetRuleConstantLookup puts ScriptConstant back in place of null, so ReadConstant
// calls it unchecked.
RuleConstantLookup g_Lookup = ScriptConstant;
bool g_HaveThresholds = false;
PassThresholds g_Thresholds;

// A constant the lookup does not find counts as 0, so a missing slope constant gives a slope
// threshold of 0.
s32 ReadConstant(const char* name) {
  s32 v = 0;
  if (!g_Lookup(name, v)) return 0;
  return v;
}

constexpr u32 kReadFlags = KOB::FS::OPEN_READ | KOB::FS::OPEN_SHARE_READ;
constexpr u32 kWriteFlags = KOB::FS::OPEN_READ | KOB::FS::OPEN_WRITE | KOB::FS::OPEN_CREATE |
                            KOB::FS::OPEN_TRUNCATE | KOB::FS::OPEN_SHARE_READ |
                            KOB::FS::OPEN_SHARE_WRITE;
constexpr u32 kSavedPageSize = 0x8000;
constexpr u8 kSavedLevel = 2;

s32 Clamp(s32 v, s32 lo, s32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Clearing the flag makes the next GetPassThresholds read both constants again. References it
// handed out earlier point at the same g_Thresholds and change with it.
void SetRuleConstantLookup(RuleConstantLookup lookup) {
  g_Lookup = lookup ? lookup : ScriptConstant;
  g_HaveThresholds = false;
}

// The clamp to 80 keeps the cosine away from zero. 45 degrees gives about 400: a rise of one
// lattice step per lattice step. The water depth passes through unclamped.
PassThresholds ComputePassThresholds(s32 slopeDegrees, s32 waterDepth) {
  const s32 a = Clamp(slopeDegrees, 0, 80);
  return {400 * KOB::Sin(a) / KOB::Cos(a), waterDepth};
}

const PassThresholds& GetPassThresholds() {
  if (!g_HaveThresholds) {
    g_Thresholds = ComputePassThresholds(ReadConstant("MaxPassableTerrainSlope"),
                                         ReadConstant("MaxPassableWaterDepth"));
    g_HaveThresholds = true;
  }
  return g_Thresholds;
}

// The sizes go to 0 together with the grids, so the byte counts match the null pointers. The
// change boxes and the scanline table are left alone; Allocate resets those.
void Terrain::FreeGrids() {
  m_Heights.reset();
  m_Water.reset();
  m_BaseTypes.reset();
  m_Types.reset();
  m_Pass.reset();
  m_Preview.reset();
  m_N = m_T = m_P = m_WorldSize = 0;
  m_PreviewFlag = false;
}

// For n = 257 the world is 256 * 400 = 102400 units wide, with 512 type cells and 2048 pass cells
// per side. The size is checked before anything is freed, so a refused n leaves the terrain as it
// was.
void Terrain::Allocate(s32 n) {
  if (n < 2 || n > kMaxSamples) KOB_THROW(ExBadSize);
  FreeGrids();
  m_N = n;
  m_WorldSize = (n - 1) * kLattice;
  m_T = m_WorldSize / kTypeCell;
  m_P = m_WorldSize / kPassCell;
  const size_t nn = size_t(n) * size_t(n), tt = size_t(m_T) * size_t(m_T);
  // Two 4-bit pass cells share a byte, hence the half; the road preview has the same layout.
  const size_t pp = size_t(m_P) * size_t(m_P) / 2;
  m_Heights.reset(new u16[nn]());
  m_Water.reset(new u16[nn]());
  m_BaseTypes.reset(new u8[tt]());
  m_Types.reset(new u8[tt]());
  m_Pass.reset(new u8[pp]());
  m_Preview.reset(new u8[pp]());
  m_Scan.rows.assign(size_t(m_P) + 2, ScanlineTable::Span{ScanlineTable::kUntouched, -1});
  m_HeightsBox = m_TypesBox = m_RoadsBox = m_PassBox = EmptyBox();
}

void Terrain::Create(s32 n, const char* heights, const char* water, const char* types,
                     const char* roads) {
  // Allocate comes first because the loaders take their byte counts from the sizes. Roads must be
  // loaded before passability is recomputed, since LoadRoads overwrites the whole pass grid,
  // blocked bits included. If a loader throws, the terrain stays allocated and the grids not yet
  // reached are zero.
  Allocate(n);
  LoadHeights(heights);
  LoadWater(water);
  LoadTypes(types);
  LoadRoads(roads);
  const Box whole = WholeMap();
  RecomputePassability(whole);
  InvalidatePassability(whole);
}

Box Terrain::WholeMap() const { return {{0, 0, KOB::kNoHeight}, {m_WorldSize, m_WorldSize, KOB::kNoHeight}}; }

// ---- grid files -------------------------------------------------------------------------------

void Terrain::LoadGrid(const char* path, u32 bytes, void* grid) {
  RCPtr<KOB::IBlock> file;
  KOB::FS::OpenFile(file, path, kReadFlags);
  if (file) LoadGridBlock(file, bytes, grid);
}

void Terrain::LoadGridBlock(RCPtr<KOB::IBlock> file, u32 bytes, void* grid) {
  // The size alone tells the two formats apart: exactly the expected byte count means a raw array,
  // anything else is opened as a compressed block.
  if (file->GetSize() == bytes) {
    file->Read(0, grid, bytes);
    return;
  }
  RCPtr<KOB::IBlock> packed = KOB::OpenLZISBlock(file);
  // Content longer than the grid is accepted and only its first bytes are used; shorter content is
  // refused before the grid is touched.
  if (packed->GetSize() < bytes) KOB_THROW(KOB::CPageCompressBlock::ExInvalidFormat);
  packed->Read(0, grid, bytes);
}

void Terrain::LoadGridInto(const char* path, u32 bytes, void* grid) {
  // A null grid means the terrain has not been allocated.
  if (!grid) KOB_THROW(ExBadSize);
  // Read aside first: a file that fails half-way leaves the grid as it was.
  std::unique_ptr<u8[]> buffer(new u8[bytes]);
  LoadGrid(path, bytes, buffer.get());
  std::memcpy(grid, buffer.get(), bytes);
}

void Terrain::SaveGrid(const char* path, u32 bytes, const void* grid) {
  RCPtr<KOB::IBlock> file;
  KOB::FS::OpenFile(file, path, kWriteFlags);
  RCPtr<KOB::IBlock> packed = KOB::CreateLZISBlock(file, kSavedPageSize, kSavedLevel);
  // The content length is set before the write; it is what LoadGridBlock later compares with the
  // size it needs.
  packed->SetSize(bytes);
  packed->Write(0, grid, bytes);
  packed->Flush();
}

void Terrain::SaveGridRaw(const char* path, u32 bytes, const void* grid) {
  RCPtr<KOB::IBlock> file;
  KOB::FS::OpenFile(file, path, kWriteFlags);
  // The file ends up exactly as long as the grid, which is how LoadGridBlock recognises a raw one.
  file->SetSize(bytes);
  file->Write(0, grid, bytes);
  file->Flush();
}

void Terrain::LoadHeights(const char* path) {
  LoadGridInto(path, HeightBytes(), m_Heights.get());
  InvalidateHeights(WholeMap());
}
void Terrain::SaveHeights(const char* path) { SaveGrid(path, HeightBytes(), m_Heights.get()); }
// Water has no change box of its own and shares the one for heights.
void Terrain::LoadWater(const char* path) {
  LoadGridInto(path, HeightBytes(), m_Water.get());
  InvalidateHeights(WholeMap());
}
void Terrain::SaveWater(const char* path) { SaveGrid(path, HeightBytes(), m_Water.get()); }
void Terrain::LoadTypes(const char* path) {
  LoadGridInto(path, TypeBytes(), m_BaseTypes.get());
  // The file holds only the base types. The working types restart as a copy of them, so any
  // differences between the two grids are dropped here, and SaveTypes does not write them; only
  // Persist keeps both.
  std::memcpy(m_Types.get(), m_BaseTypes.get(), TypeBytes());
  InvalidateTypes(WholeMap());
}
void Terrain::SaveTypes(const char* path) { SaveGrid(path, TypeBytes(), m_BaseTypes.get()); }
// Roads and blocking live in the same cells, so both change boxes grow. Blocked bits stay as the
// file has them until RecomputePassability runs.
void Terrain::LoadRoads(const char* path) {
  LoadGridInto(path, PassBytes(), m_Pass.get());
  InvalidateRoads(WholeMap());
  InvalidatePassability(WholeMap());
}
void Terrain::SaveRoads(const char* path) { SaveGrid(path, PassBytes(), m_Pass.get()); }
void Terrain::SaveHeightsRaw(const char* path) {
  SaveGridRaw(path, HeightBytes(), m_Heights.get());
}

void Terrain::ImportHeightMap(const char* path, s32 minHeight, s32 maxHeight) {
  if (!m_Heights) KOB_THROW(ExBadSize);
  RCPtr<KOB::IBlock> file;
  KOB::FS::OpenFile(file, path, kReadFlags);
  if (!file) return;
  const u16 lo = u16(minHeight), hi = u16(maxHeight);
  // The image has one sample fewer per side than the grid: for N = 257 it is 256 x 256, so 65536
  // bytes or 131072 bytes are accepted.
  const u32 side = u32(m_N - 1);
  const u32 s = side * side;
  const u32 size = file->GetSize();
  if (size != s && size != 2 * s) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Error importing %s: incorrect file size, must be %u (8-bit, single channel "
                  "RAW) or %u (16-bit, single channel RAW)",
                  path, s, 2 * s);
    KOB_THROW(ExImportSize, text);
  }
  const bool wide = size == 2 * s;
  std::vector<u8> raw(size);
  file->Read(0, raw.data(), size);
  // Maps sample 0 to lo and the largest sample to hi. With 8 bits, lo = 0 and hi = 510 the scale
  // is 2, so sample 100 becomes height 200. A hi below lo gives a negative scale and inverts the
  // relief.
  const float scale = (float(hi) - float(lo)) / (wide ? 65535.0f : 255.0f);
  const u32 n = u32(m_N);
  u16* h = m_Heights.get();
  for (u32 b = 0; b < side; ++b) {
    for (u32 a = 0; a < side; ++a) {
      const u32 k = b * side + a;
      // 16-bit samples are assembled low byte first, whatever the byte order of the machine.
      const u32 sample = wide ? u32(raw[2 * k]) | u32(raw[2 * k + 1]) << 8 : raw[k];
      h[b * n + a] = u16(lo + s32(scale * float(sample)));
    }
    // The grid's extra last column repeats its neighbour. This must happen before the last row is
    // copied below, so that the far corner is filled too.
    h[b * n + side] = h[b * n + side - 1];
  }
  std::memcpy(h + size_t(side) * n, h + size_t(side - 1) * n, size_t(n) * 2);
  InvalidateHeights(WholeMap());
}

// ---- queries ----------------------------------------------------------------------------------

u16 Terrain::InterpolateHeight(const Point& p, const u16* grid) const {
  if (!grid) return 0;
  const s32 x = Clamp(p.x, 0, m_WorldSize - 1), y = Clamp(p.y, 0, m_WorldSize - 1);
  s32 i = x / kLattice, dx = x % kLattice, j = y / kLattice, dy = y % kLattice;
  if (i >= m_N - 1) i = m_N - 2, dx = kLattice;
  if (j >= m_N - 1) j = m_N - 2, dy = kLattice;
  const size_t n = size_t(m_N);
  const u32 h00 = grid[j * n + i], h10 = grid[j * n + i + 1];
  const u32 h01 = grid[(j + 1) * n + i], h11 = grid[(j + 1) * n + i + 1];
  u32 r;
  // The cell is split along the diagonal from h00 to h11, and the point is weighted within its
  // triangle; the weights add up to 400. For dx = 100, dy = 300 with h00 = 1000, h01 = 1400, h11 =
  // 1200: (1200 * 100 + 1000 * 100 + 1400 * 200) / 400 = 1250. The division rounds down.
  if (dx <= dy)
    r = (h11 * u32(dx) + h00 * u32(kLattice - dy) + h01 * u32(dy - dx)) / kLattice;
  else
    r = (h00 * u32(kLattice - dx) + h11 * u32(dy) + h10 * u32(dx - dy)) / kLattice;
  return u16(r);
}

u16 Terrain::GetSurfaceHeight(const Point& p) const {
  return std::max(GetHeight(p), GetWaterHeight(p));
}

Vec3 Terrain::GetSurfaceNormal(const Point& p) const {
  auto s = [&](s32 x, s32 y) { return float(GetSurfaceHeight(Point(x, y))); };
  // Height differences across 100 units, times 0.01, are the slopes. A surface rising 100 towards
  // larger x gives (-1, 0, 1), normalised to about (-0.71, 0, 0.71). With z fixed at 1 the length
  // is never zero.
  Vec3 v{(s(p.x - 50, p.y) - s(p.x + 50, p.y)) * 0.01f, (s(p.x, p.y - 50) - s(p.x, p.y + 50)) * 0.01f,
         1.0f};
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / len, v.y / len, v.z / len};
}

Vec3 Terrain::GetGroundNormal(const Point& p) const {
  auto h = [&](s32 x, s32 y) { return s32(GetHeight(Point(x, y))); };
  Vec3 v{float(h(p.x - 50, p.y) - h(p.x + 50, p.y)) * 0.01f,
         float(h(p.x, p.y - 50) - h(p.x, p.y + 50)) * 0.01f, 1.0f};
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / len, v.y / len, v.z / len};
}

// Water level with the ground counts as dry.
bool Terrain::IsPointUnderWater(const Point& p) const { return GetHeight(p) < GetWaterHeight(p); }

s32 Terrain::SampleRadius(s32 r) const {
  // For a world of 102400 units the cap is 205200, which bounds a scan to 2052 steps per axis.
  return s32(std::min<s64>(r, 2 * s64(m_WorldSize) + kLattice));
}

bool Terrain::IsWaterInRange(const Point& p, s32 r) const {
  if (r <= 0) return IsPointUnderWater(p);
  r = SampleRadius(r);
  // 64 bits are needed: a capped radius of 205200 squared no longer fits in 32.
  const s64 rr = s64(r) * r;
  // Samples start at the low corner and step by 200, so the centre is hit only when r is a
  // multiple of 200. With r = 300 the offsets are -300, -100 and 100, and the circle test leaves
  // just the four points at 100 either way.
  for (s64 y = s64(p.y) - r; y < s64(p.y) + r; y += 200) {
    for (s64 x = s64(p.x) - r; x < s64(p.x) + r; x += 200) {
      const s64 dx = x - p.x, dy = y - p.y;
      if (dx * dx + dy * dy > rr) continue;
      if (IsPointUnderWater(Point(s32(x), s32(y)))) return true;
    }
  }
  return false;
}

void Terrain::GetAreaHeightStats(const Point& p, s32 r, u16* min, u16* max, u16* average) const {
  float lo = 100000000.0f, hi = 0.0f;
  s64 sum = 0, count = 0;
  // Samples off the map take the height at the nearest edge and count towards the average as well.
  auto take = [&](s64 x, s64 y) {
    const float h = GetHeight(Point(s32(x), s32(y)));
    lo = std::min(lo, h);
    hi = std::max(hi, h);
    sum += s64(h);
    ++count;
  };
  if (r <= 0) {
    take(p.x, p.y);
  } else {
    r = SampleRadius(r);
    // Unlike IsWaterInRange this covers the whole square, not the circle: r = 300 takes 9 samples.
    // A positive r yields at least one, so count is never zero in the division below.
    for (s64 y = s64(p.y) - r; y < s64(p.y) + r; y += 200)
      for (s64 x = s64(p.x) - r; x < s64(p.x) + r; x += 200) take(x, y);
  }
  if (min) *min = u16(lo);
  if (max) *max = u16(hi);
  if (average) *average = u16(sum / count);
}

u16 Terrain::GetAreaHeightMin(const Point& p, s32 r) const {
  u16 v;
  GetAreaHeightStats(p, r, &v, nullptr, nullptr);
  return v;
}
u16 Terrain::GetAreaHeightMax(const Point& p, s32 r) const {
  u16 v;
  GetAreaHeightStats(p, r, nullptr, &v, nullptr);
  return v;
}
void Terrain::GetAreaHeightMinMax(const Point& p, s32 r, u16& min, u16& max) const {
  GetAreaHeightStats(p, r, &min, &max, nullptr);
}
u16 Terrain::GetAreaHeightAverage(const Point& p, s32 r) const {
  u16 v;
  GetAreaHeightStats(p, r, nullptr, nullptr, &v);
  return v;
}

u8 Terrain::GetPassability(const Point& p) const {
  // Without a pass grid the answer is 0, which reads as neither blocked nor road.
  if (!m_Pass) return 0;
  const s32 x = Clamp(p.x, 0, m_WorldSize - 1), y = Clamp(p.y, 0, m_WorldSize - 1);
  return PassCell(x / kPassCell, y / kPassCell);
}

// Marches along the ray in equal steps until a point is no longer above the terrain, then narrows
// the last step down. The length of direction does not limit the reach, and hit is written only
// when 1 is returned.
int Terrain::IntersectRay(const Vec3& origin, const Vec3& direction, Vec3& hit, float precision,
                          bool groundOnly) const {
  if (!m_Heights) return 0;
  const float len2 = direction.x * direction.x + direction.y * direction.y +
                     direction.z * direction.z;
  if (len2 < 0.1f) return 0;
  // Coordinates far off the map are clamped by the lookups; keep the int conversion defined.
  auto toInt = [](float f) { return s32(std::clamp(f, -2.0e9f, 2.0e9f)); };
  auto height = [&](const Vec3& v) {
    const Point p(toInt(v.x), toInt(v.y));
    return float(groundOnly ? GetHeight(p) : GetSurfaceHeight(p));
  };
  if (float(u16(toInt(origin.z))) < height(origin)) return 0;
  const float len = std::sqrt(len2);
  Vec3 d{direction.x / len, direction.y / len, direction.z / len};
  const float h = std::sqrt(d.x * d.x + d.y * d.y);
  // Sized so that each step moves precision * 400 units horizontally, one lattice cell at
  // precision 1. Direction (3, 0, -4) has h = 0.6, so the step is about 667: 400 across and 533
  // down. Nearly vertical rays use a fixed 2000 instead of dividing by a tiny h.
  const float step = h > 0.1f ? precision * 400.0f / h : 2000.0f;
  // A zero, negative or NaN precision would give steps that never advance properly, so it counts
  // as no hit.
  if (!(step > 0.0f) || !std::isfinite(step)) return 0;
  d = {d.x * step, d.y * step, d.z * step};
  float w = h * step;
  const float ws = float(m_WorldSize);
  Vec3 cur = origin, prev = origin;
  do {
    prev = cur;
    cur = {cur.x + d.x, cur.y + d.y, cur.z + d.z};
    // Each border is tested only in the direction of travel, so a ray that starts outside the map
    // and heads inwards goes on. Above 65536 a rising ray is higher than any 16-bit height.
    if ((d.x >= 0 && cur.x > ws) || (d.y >= 0 && cur.y > ws) || (d.x < 0 && cur.x < 0) ||
        (d.y < 0 && cur.y < 0) || (d.z > 0 && cur.z > 65536.0f))
      return 0;
  } while (height(cur) < cur.z);
  // Here prev is the last point above the terrain and cur the first at or below it; halving keeps
  // that true. Only a precision of exactly 1 is refined: a horizontal span of 400 takes seven
  // halvings to reach 3.125.
  if (precision == 1.0f && w > 5.0f) {
    while (w > 5.0f) {
      const Vec3 mid{(cur.x + prev.x) / 2, (cur.y + prev.y) / 2, (cur.z + prev.z) / 2};
      if (height(mid) > mid.z)
        cur = mid;
      else
        prev = mid;
      w /= 2;
    }
  }
  // The middle of the remaining interval is the answer, so x and y are only as fine as the last
  // step for other precisions; z is looked up again to put the hit on the terrain.
  hit.x = (cur.x + prev.x) / 2;
  hit.y = (cur.y + prev.y) / 2;
  hit.z = height(hit);
  return 1;
}

bool Terrain::ClipBox(Box& box) const {
  box.min.x = std::max(box.min.x, 0);
  box.min.y = std::max(box.min.y, 0);
  box.max.x = std::min(box.max.x, m_WorldSize);
  box.max.y = std::min(box.max.y, m_WorldSize);
  // A box of zero width still passes; only an inverted one fails. The box has been modified by
  // then even when the result is false.
  if (box.max.x < box.min.x || box.max.y < box.min.y) return false;
  if (box.Is3D() && box.max.z < box.min.z) return false;
  return true;
}

bool Terrain::Grow(Box& target, const Box& box) {
  Box grown = target;
  grown.Union(box);
  const bool ok = ClipBox(grown);
  // A union that clips to nothing leaves the target as it was, with an empty target put back into
  // its standard form.
  target = ok ? grown : (target.IsEmpty() ? EmptyBox() : target);
  return ok;
}

// ---- the saved block --------------------------------------------------------------------------

void Terrain::Persist(KOB::IPersistStream* stream) {
  stream->Label("Terrain");
  // Reading goes into locals, so the members keep their values until the whole block has been
  // checked.
  s32 n = m_N, t = m_T, p = m_P, ws = m_WorldSize;
  stream->PersistS32(&n);
  stream->PersistS32(&t);
  stream->PersistS32(&p);
  stream->PersistS32(&ws);
  if (stream->IsWriting()) {
    const u32 hb = HeightBytes(), tb = TypeBytes(), pb = PassBytes();
    // The grids are packed into memory first because the stream needs the compressed length ahead
    // of the bytes.
    RCPtr<KOB::IBlock> mem = KOB::CreateMemBlock(0x4000);
    {
      RCPtr<KOB::IBlock> packed = KOB::CreateLZISBlock(mem, kSavedPageSize, kSavedLevel);
      // Heights, water, base types, types and pass cells lie end to end in that order, and the
      // reading below uses the same offsets. The road preview is not saved.
      packed->SetSize(2 * hb + 2 * tb + pb);
      if (m_N) {
        packed->Write(0, m_Heights.get(), hb);
        packed->Write(hb, m_Water.get(), hb);
        packed->Write(2 * hb, m_BaseTypes.get(), tb);
        packed->Write(2 * hb + tb, m_Types.get(), tb);
        packed->Write(2 * hb + 2 * tb, m_Pass.get(), pb);
      }
      packed->Flush();
    }
    u32 c = mem->GetSize();
    stream->PersistU32(&c);
    std::vector<u8> bytes(c);
    if (c) mem->Read(0, bytes.data(), c);
    stream->PersistBytes(bytes.data(), c);
    return;
  }
  // An empty terrain (all sizes 0, as an unallocated one writes itself) reads back empty.
  if (n == 0 && t == 0 && p == 0 && ws == 0) {
    // The byte count and its bytes are still consumed, so that the stream stands at whatever
    // follows the terrain.
    u32 c = 0;
    stream->PersistU32(&c);
    if (c > stream->GetBytesLeft()) KOB_THROW(KOB::Persist::Exception);
    std::vector<u8> skipped(c);
    if (c) stream->PersistBytes(skipped.data(), c);
    FreeGrids();
    return;
  }
  // Only a terrain of the realm's own shape is accepted; the sizes decide every allocation.
  if (n < 2 || n > kMaxSamples || ws != (n - 1) * kLattice || t != ws / kTypeCell ||
      p != ws / kPassCell)
    KOB_THROW(KOB::Persist::Exception);
  u32 c = 0;
  stream->PersistU32(&c);
  // Checked before the buffer is allocated, so a damaged count cannot request more memory than the
  // stream has bytes left.
  if (c > stream->GetBytesLeft()) KOB_THROW(KOB::Persist::Exception);
  std::vector<u8> bytes(c);
  stream->PersistBytes(bytes.data(), c);
  const u32 hb = u32(2 * n * n), tb = u32(t * t), pb = u32(p) * u32(p) / 2;
  RCPtr<KOB::IBlock> packed =
      KOB::OpenLZISBlock(KOB::CreateStaticMemBlock(bytes.data(), c));
  // The match must be exact here, whereas a grid file may hold more than is needed.
  if (packed->GetSize() != 2 * hb + 2 * tb + pb) KOB_THROW(KOB::Persist::Exception);
  // Unpacking can still throw, so it fills a separate terrain; the members are replaced only once
  // every grid has been read.
  Terrain fresh;
  fresh.Allocate(n);
  packed->Read(0, fresh.m_Heights.get(), hb);
  packed->Read(hb, fresh.m_Water.get(), hb);
  packed->Read(2 * hb, fresh.m_BaseTypes.get(), tb);
  packed->Read(2 * hb + tb, fresh.m_Types.get(), tb);
  packed->Read(2 * hb + 2 * tb, fresh.m_Pass.get(), pb);
  packed = nullptr;
  // Loading keeps the pending change boxes and does not mark the new grids as changed.
  const Box heights = m_HeightsBox, types = m_TypesBox, roads = m_RoadsBox, pass = m_PassBox;
  m_N = fresh.m_N;
  m_T = fresh.m_T;
  m_P = fresh.m_P;
  m_WorldSize = fresh.m_WorldSize;
  m_Heights = std::move(fresh.m_Heights);
  m_Water = std::move(fresh.m_Water);
  m_BaseTypes = std::move(fresh.m_BaseTypes);
  m_Types = std::move(fresh.m_Types);
  m_Pass = std::move(fresh.m_Pass);
  m_Preview = std::move(fresh.m_Preview);
  // The scanline table moves along because its row count follows the pass-grid size.
  m_Scan = std::move(fresh.m_Scan);
  // The preview that came with the fresh terrain is all zero, so the flag is cleared with it.
  m_PreviewFlag = false;
  m_HeightsBox = heights;
  m_TypesBox = types;
  m_RoadsBox = roads;
  m_PassBox = pass;
}

}  // namespace TAZ
