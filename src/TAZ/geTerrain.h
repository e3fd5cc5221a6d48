// The ground of one realm as regular grids: heights and water on a 400-unit lattice, terrain
// types on 200-unit cells, and 4-bit pass cells (blocked, road, road class) on 50-unit cells,
// with the grid files, the queries, the edits, passability and the change boxes the renderer takes.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "KOB/blk.h"
#include "KOB/crException.h"
#include "KOB/crGeometry.h"
#include "KOB/crTypes.h"

namespace KOB {
class IPersistStream;
}

namespace TAZ {

using KOB::s32;
using KOB::s64;
using KOB::u16;
using KOB::u32;
using KOB::u8;

// Pass-cell bits.
enum : u8 {
  PASS_BLOCKED = 8,
  PASS_ROAD = 4,
  PASS_CLASS = 3,
};

// The thresholds of passability: the largest height step between neighbouring lattice samples and
// the largest water depth a unit may stand in. Read from the rule constants once per run.
struct PassThresholds {
  s32 slope = 0;
  s32 water = 0;
};
// Reads an int rule constant; false when the constant is missing.
using RuleConstantLookup = bool (*)(const char* name, s32& value);
// Replaces the lookup behind "MaxPassableTerrainSlope" and "MaxPassableWaterDepth" (tools and
// tests); null restores the script constants. Forgets thresholds computed before.
void SetRuleConstantLookup(RuleConstantLookup lookup);
// The thresholds, computed on the first call from the constants and kept afterwards.
const PassThresholds& GetPassThresholds();
// slope degrees clamped to 0..80; the slope threshold is 400 * tan.
PassThresholds ComputePassThresholds(s32 slopeDegrees, s32 waterDepth);

// The rows a triangle covers: one {min column, max column} entry per grid row, reset to {8192, -1}
// (8192: the row is untouched; -1: only min was set).
struct ScanlineTable {
  static constexpr s32 kUntouched = 8192;
  struct Span {
    s32 min, max;
  };
  void Reset(s32 firstRow, s32 lastRow);
  // A column x enters a row: at or below min it becomes min (an untouched max takes the old min);
  // otherwise it raises max.
  void Enter(s32 row, s32 x);
  std::vector<Span> rows;
};
// Enters the cells an edge crosses, row by row: each row receives the columns where the edge
// enters and leaves it (cell size c).
void RasterizeEdge(ScanlineTable& table, const KOB::Point& p0, const KOB::Point& p1, s32 c);

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

class Terrain {
 public:
  // The RAW import's size error; the text names the path and both accepted sizes.
  class ExImportSize : public KOB::Exception {
   public:
    explicit ExImportSize(std::string message) : m_Message(std::move(message)) {}
    const std::string& GetMessage() const { return m_Message; }

   private:
    std::string m_Message;
  };
  // Sizes that no terrain can have (a saved block or a caller's N).
  class ExBadSize : public KOB::Exception {};

  static constexpr s32 kLattice = 400;
  static constexpr s32 kTypeCell = 200;
  static constexpr s32 kPassCell = 50;
  // The largest N accepted: its pass grid is 32 MiB (the realm uses 257).
  static constexpr s32 kMaxSamples = 1025;

  Terrain() = default;
  ~Terrain() = default;
  Terrain(const Terrain&) = delete;
  Terrain& operator=(const Terrain&) = delete;

  void Init() { FreeGrids(); }
  void FreeGrids();
  // Sets the sizes for n samples per side and allocates every grid zeroed; the boxes are emptied.
  void Allocate(s32 n);
  void Create(s32 n, const char* heights, const char* water, const char* types, const char* roads);

  // Grid files: the raw array, or an "LZIS" page-compressed block whose content is the raw array.
  // A file that is neither throws and leaves the grid as it was.
  void LoadHeights(const char* path);
  void SaveHeights(const char* path);
  void LoadWater(const char* path);
  void SaveWater(const char* path);
  void LoadTypes(const char* path);
  void SaveTypes(const char* path);
  void LoadRoads(const char* path);
  void SaveRoads(const char* path);
  void SaveHeightsRaw(const char* path);
  // 8- or 16-bit single-channel RAW of (N - 1)^2 samples; ExImportSize on any other size.
  void ImportHeightMap(const char* path, s32 minHeight, s32 maxHeight);
  static void LoadGrid(const char* path, u32 bytes, void* grid);
  // The same over an open file: the raw array when its size is bytes, else a compressed block.
  static void LoadGridBlock(KOB::RCPtr<KOB::IBlock> file, u32 bytes, void* grid);
  static void SaveGrid(const char* path, u32 bytes, const void* grid);
  static void SaveGridRaw(const char* path, u32 bytes, const void* grid);

  // The saved block; a reading that fails throws and leaves the terrain unchanged.
  void Persist(KOB::IPersistStream* stream);

  // Queries; x and y are clamped to the map.
  u16 InterpolateHeight(const KOB::Point& p, const u16* grid) const;
  u16 GetHeight(const KOB::Point& p) const { return InterpolateHeight(p, m_Heights.get()); }
  u16 GetWaterHeight(const KOB::Point& p) const { return InterpolateHeight(p, m_Water.get()); }
  u16 GetSurfaceHeight(const KOB::Point& p) const;
  Vec3 GetSurfaceNormal(const KOB::Point& p) const;
  // The unit normal of the ground alone (water ignored), from the heights 50 units either side.
  Vec3 GetGroundNormal(const KOB::Point& p) const;
  bool IsPointUnderWater(const KOB::Point& p) const;
  // A radius of 0 or less tests the centre alone. Radii beyond twice the world size sample as if
  // they were that size (every further sample lies off the map), so a script's radius cannot make
  // the sampling unbounded.
  bool IsWaterInRange(const KOB::Point& p, s32 r) const;
  // A radius of 0 or less samples the centre alone. Null outputs are skipped.
  void GetAreaHeightStats(const KOB::Point& p, s32 r, u16* min, u16* max, u16* average) const;
  u16 GetAreaHeightMin(const KOB::Point& p, s32 r) const;
  u16 GetAreaHeightMax(const KOB::Point& p, s32 r) const;
  void GetAreaHeightMinMax(const KOB::Point& p, s32 r, u16& min, u16& max) const;
  u16 GetAreaHeightAverage(const KOB::Point& p, s32 r) const;
  u8 GetPassability(const KOB::Point& p) const;
  // 1 with the hit point, 0 for no hit.
  int IntersectRay(const Vec3& origin, const Vec3& direction, Vec3& hit, float precision,
                   bool groundOnly) const;
  bool ClipBox(KOB::Box& box) const;

  // Change boxes.
  bool InvalidateHeights(const KOB::Box& box) { return Grow(m_HeightsBox, box); }
  bool InvalidateTypes(const KOB::Box& box) { return Grow(m_TypesBox, box); }
  bool InvalidateRoads(const KOB::Box& box) { return Grow(m_RoadsBox, box); }
  bool InvalidatePassability(const KOB::Box& box) { return Grow(m_PassBox, box); }
  void GetDirtyHeights(KOB::Box& out) const { out = m_HeightsBox; }
  void GetDirtyTypes(KOB::Box& out) const { out = m_TypesBox; }
  void GetDirtyRoads(KOB::Box& out) const { out = m_RoadsBox; }
  void GetDirtyPassability(KOB::Box& out) const { out = m_PassBox; }
  void ClearDirtyHeights() { m_HeightsBox = EmptyBox(); }
  void ClearDirtyTypes() { m_TypesBox = EmptyBox(); }
  void ClearDirtyRoads() { m_RoadsBox = EmptyBox(); }
  void ClearDirtyPassability() { m_PassBox = EmptyBox(); }
  KOB::Box WholeMap() const;
  static KOB::Box EmptyBox() { return {{0, 0, KOB::kNoHeight}, {0, 0, KOB::kNoHeight}}; }

  // Edits (geTerrainEdit.cpp). Cell ranges are clamped to the grids.
  void SetHeightCircle(const KOB::Point& c, s32 inner, s32 outer, s32 height);
  void SetWaterCircle(const KOB::Point& c, s32 inner, s32 outer, s32 height);
  void SetSamplesCircle(u16* grid, const KOB::Point& c, s32 inner, s32 outer, s32 value);
  void SetTypeCircle(const KOB::Point& c, s32 r, s32 type);
  void SetSlopeTypeCircle(const KOB::Point& c, s32 r, s32 flatType, s32 steepType);
  void SetRoadCircle(const KOB::Point& c, s32 r, s32 roadClass);
  void SetRoadSegment(const KOB::Point& a, const KOB::Point& b, s32 r, s32 roadClass);
  void SetRoadPreviewSegment(const KOB::Point& a, const KOB::Point& b, s32 r);
  void ClearRoadBox(const KOB::Box& box);
  // block = 0 clears blocking, also on cells that are blocked now.
  void SetPassCircle(const KOB::Point& c, s32 r, s32 block);
  void SetPassBox(const KOB::Box& box, s32 block);
  void ReplaceRoadCircle(const KOB::Point& c, s32 r, s32 find, s32 replace);
  // Triangles: three points each. A triangle with a corner outside [0, world size) is skipped;
  // the single-triangle forms return false for it.
  void StampBlockedTriangles(const KOB::Point* points, s32 n);
  void StampRoadTriangles(const KOB::Point* points, s32 n, const s32* classes, bool remove);
  void StampTypeTriangles(const KOB::Point* points, s32 n, const s32* types, bool remove);
  bool StampPassTriangle(const KOB::Point* tri, u8 value, bool remove);
  bool StampTypeTriangle(const KOB::Point* tri, u8 type, bool remove);
  bool TriangleOnMap(const KOB::Point* tri) const;
  void RotateBy90Degrees();
  // Whole map when the box covers it; the outermost ring of pass cells is always blocked.
  void RecomputePassability(const KOB::Box& box);
  void RecomputePassability(const KOB::Box& box, const PassThresholds& t);
  // Clears the pass grid and the water, sets every height and both type grids (new realm).
  void SetNewRealmTerrain(s32 height, s32 type);

  s32 GetSamples() const { return m_N; }
  s32 GetTypeSize() const { return m_T; }
  s32 GetPassSize() const { return m_P; }
  s32 GetWorldSize() const { return m_WorldSize; }
  u16* GetHeights() { return m_Heights.get(); }
  u16* GetWater() { return m_Water.get(); }
  u8* GetBaseTypes() { return m_BaseTypes.get(); }
  u8* GetTypes() { return m_Types.get(); }
  u8* GetPassGrid() { return m_Pass.get(); }
  u8* GetRoadPreview() { return m_Preview.get(); }
  const u16* GetHeights() const { return m_Heights.get(); }
  const u16* GetWater() const { return m_Water.get(); }
  const u8* GetTypes() const { return m_Types.get(); }
  const u8* GetBaseTypes() const { return m_BaseTypes.get(); }
  const u8* GetPassGrid() const { return m_Pass.get(); }
  bool GetPreviewFlag() const { return m_PreviewFlag; }
  void SetPreviewFlag(bool on) { m_PreviewFlag = on; }
  u32 HeightBytes() const { return u32(2) * u32(m_N) * u32(m_N); }
  u32 TypeBytes() const { return u32(m_T) * u32(m_T); }
  u32 PassBytes() const { return u32(m_P) * u32(m_P) / 2; }
  // The pass-grid nibble of cell (i, j); no range check.
  u8 PassCell(s32 i, s32 j) const {
    u8 b = m_Pass[size_t(j) * size_t(m_P / 2) + size_t(i / 2)];
    return (i & 1) ? u8(b >> 4) : u8(b & 15);
  }
  void SetPassCell(s32 i, s32 j, u8 v) {
    u8& b = m_Pass[size_t(j) * size_t(m_P / 2) + size_t(i / 2)];
    b = (i & 1) ? u8((b & 0x0F) | (v << 4)) : u8((b & 0xF0) | (v & 15));
  }

 private:
  struct Masks {
    u8 andLow, orLow, andHigh, orHigh;
  };
  enum class Shape { Circle, Segment, Box };
  struct CellShape {
    Shape kind;
    KOB::Point a, b;
    s32 r = 0;
  };
  static Masks RoadMasks(s32 roadClass);
  s32 SampleRadius(s32 r) const;
  bool Grow(KOB::Box& target, const KOB::Box& box);
  // Returns the changed box.
  KOB::Box MaskCells(const CellShape& shape, const Masks& m, u8* layer, bool skipBlocked);
  void Rasterize(const KOB::Point* tri, s32 cell, s32 cells);
  void LoadGridInto(const char* path, u32 bytes, void* grid);

  s32 m_N = 0;
  s32 m_T = 0;
  s32 m_P = 0;
  s32 m_WorldSize = 0;
  std::unique_ptr<u16[]> m_Heights;
  std::unique_ptr<u16[]> m_Water;
  std::unique_ptr<u8[]> m_BaseTypes;
  std::unique_ptr<u8[]> m_Types;
  std::unique_ptr<u8[]> m_Pass;
  std::unique_ptr<u8[]> m_Preview;
  bool m_PreviewFlag = false;
  KOB::Box m_HeightsBox = EmptyBox();
  KOB::Box m_TypesBox = EmptyBox();
  KOB::Box m_RoadsBox = EmptyBox();
  KOB::Box m_PassBox = EmptyBox();
  ScanlineTable m_Scan;  // one entry per row of the finest grid
};

}  // namespace TAZ
