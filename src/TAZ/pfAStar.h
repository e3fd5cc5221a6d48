// The realm's grid search: best-first over the eight neighbours of each 50-unit pass cell with
// costs by road class, the first visit fixing a cell; the cell path is straightened into a few
// waypoints. The pathfinder also keeps the paths it made so a change of passability can mark the
// ones that cross it.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TAZ/pfCosts.h"
#include "TAZ/pfPathfinder.h"

namespace TAZ {

class Terrain;
class CPath;

// One 4-bit value per pass cell: 0 not visited, 1..8 the direction code by which the cell was
// reached, 9 the search's start; and the rectangle touched since the last clear.
class VisitedGrid {
 public:
  void Resize(s32 size);
  // Zeroes the touched rectangle, which then becomes empty.
  void Clear();
  u8 Get(s32 x, s32 y) const {
    const u8 b = m_Bits[size_t(y) * size_t(m_Row) + size_t(x >> 1)];
    return (x & 1) ? u8(b >> 4) : u8(b & 15);
  }
  void Set(s32 x, s32 y, u8 code) {
    u8& b = m_Bits[size_t(y) * size_t(m_Row) + size_t(x >> 1)];
    b = (x & 1) ? u8((b & 0x0F) | (code << 4)) : u8((b & 0xF0) | code);
    if (x < m_MinX) m_MinX = x;
    if (x > m_MaxX) m_MaxX = x;
    if (y < m_MinY) m_MinY = y;
    if (y > m_MaxY) m_MaxY = y;
  }
  s32 GetSize() const { return m_Size; }

 private:
  s32 m_Size = 0;
  s32 m_Row = 0;
  std::vector<u8> m_Bits;
  s32 m_MinX = 0, m_MinY = 0, m_MaxX = -1, m_MaxY = -1;
};

// The cell itself when it lies inside the grid and is not blocked, else the first such cell in
// square rings of growing size around it, up to radius cells away in x and y and below the grid's
// size; the invalid cell when none. Unbounded, a blocked area is searched to the grid's edge for
// a cell that a caller wanting one nearby then refuses.
PassCell FindNearestPassableCell(const Terrain* terrain, const PassCell& cell, s32 radius);
// A radius that lets the rings run to the grid's size.
inline constexpr s32 kAnyPassDistance = 0x3FFFFFFF;

// Step back (dx, dy) from a cell to the cell it was reached from, by direction code 1..8.
extern const s32 kStepBack[9][2];

// The live paths of a search in the order they were made (their construction numbers): its
// saved record lists them so, and loading makes them again in that order, so a loaded
// pathfinder saves the same bytes (an order by address would follow the heap).
struct ByPathSerial {
  bool operator()(const CPath* a, const CPath* b) const;
};
using LivePathSet = std::set<CPath*, ByPathSerial>;

class AStarPathfinder : public IPathfinder {
 public:
  static constexpr u32 kClassId = 0x70746672;  // "ptfr"
  // How far a goal's nearest passable cell may lie from the goal's own cell.
  static constexpr s32 kGoalReach = 10;

  // Reads the cost table from costFile and takes the realm's terrain.
  explicit AStarPathfinder(Realm* realm, const char* costFile = PathCosts::kDefaultFile);
  // Paths still alive stay valid objects but can no longer replan; loaded ones no one claimed
  // are deleted.
  ~AStarPathfinder() override;
  AStarPathfinder(const AStarPathfinder&) = delete;
  AStarPathfinder& operator=(const AStarPathfinder&) = delete;

  // The realm as an object reference, then the live paths (u32 count and one reference each).
  // Loading rereads the costs and takes the grid from the realm. The paths loaded here belong to
  // the pathfinder until a walker or a lock claims them.
  void Persist(KOB::IPersistStream* stream) override;
  u32 GetClassId() override { return kClassId; }

  IPath* FindPath(const KOB::Point& start, const KOB::Point* first, const KOB::Point* last,
                  const PathParams& params) override;
  IPath* FindPathTo(const KOB::Point& start, const KOB::Point& goal,
                    const PathParams& params) override {
    return FindPath(start, &goal, &goal + 1, params);
  }
  void OnAreaChanged(const KOB::Box& box) override;
  Realm* GetRealm() const override { return m_Realm; }
  PathCosts* GetCosts() override { return &m_Costs; }
  void FreeUnclaimedPaths() override;

  // Reads the costs again and takes the realm's terrain (grid size may have changed).
  void Init();
  // Takes the realm's terrain again when it or its pass grid was replaced; every search does.
  void Refresh();

  // What the last search did, for statistics and tests.
  struct SearchInfo {
    bool found = false;
    bool partial = false;
    s32 expanded = 0;
    s32 visited = 0;
  };
  const SearchInfo& GetLastSearch() const { return m_Info; }
  const LivePathSet& GetLivePaths() const { return m_Live; }
  void AddLivePath(CPath* path) { m_Live.insert(path); }
  void RemoveLivePath(CPath* path) {
    m_Live.erase(path);
    m_Loaded.erase(path);
  }
  // The realm's terrain (the one of the last search without a realm).
  const Terrain* GetTerrain() const;

  // Straightening and its building blocks, on cells of the pass grid (exposed for tests).
  void Smooth(std::vector<PassCell>& cells) const;
  PassCell WalkLine(const PassCell& a, const PassCell& b, s32 maxSteps) const;
  // True when a clear line joins a and b; otherwise false with the cell that stopped it.
  bool LineClear(const PassCell& a, const PassCell& b, PassCell* stop) const;

 private:
  struct Entry {
    s32 x, y;
    u32 g, f;
  };
  AStarPathfinder() = default;
  friend void RegisterPathfindingFactories();

  // The pass-grid nibble of a cell inside the grid (the terrain's own layout).
  u8 Cell(s32 x, s32 y) const {
    const u8 b = m_Pass[size_t(y) * size_t(m_Size / 2) + size_t(x >> 1)];
    return (x & 1) ? u8(b >> 4) : u8(b & 15);
  }
  bool Inside(s32 x, s32 y) const { return u32(x) < u32(m_Size) && u32(y) < u32(m_Size); }
  // True when the visit reached a goal.
  bool Visit(s32 x, s32 y, u32 g, u8 code);
  void Push(const Entry& e);
  Entry Pop();
  IPath* BuildPath(const KOB::Point& start, const KOB::Point* first, const KOB::Point* last,
                   const PathParams& params, const PassCell& end, bool found);
  s32 RunEnd(const std::vector<PassCell>& cells, s32 r) const;
  // LineClear with the column bits kept from earlier calls (the grid unchanged since).
  bool LineClearKept(const PassCell& a, const PassCell& b, PassCell* stop) const;
  // Drops the column bits.
  void ForgetColumns() const;
  // Column x's 64 rows from row 64 * piece: bit r set when that cell's nibble has its bit in dear.
  u64 ColumnPiece(s32 x, s32 piece, u32 dear) const;

  // Steep lines walk columns, one cache line a cell: their cells are tested on bits of 64-row
  // pieces of columns, made (two columns at a time) when a line first needs them and good for
  // one set of dear nibbles on an unchanged grid.
  struct ColumnBits {
    std::vector<u64> bits;  // [x * pieces + piece]
    std::vector<u32> made;  // [x / 2 * pieces + piece]: the stamp the piece was made under
    u32 stamp = 1;
    u32 dear = 0;
    s32 size = 0, pieces = 0;
  };

  Realm* m_Realm = nullptr;
  const Terrain* m_Terrain = nullptr;
  const u8* m_Pass = nullptr;
  s32 m_Size = 0;
  std::string m_CostFile = PathCosts::kDefaultFile;
  PathCosts m_Costs;
  LivePathSet m_Live;
  LivePathSet m_Loaded;  // the live paths the last load brought, until they go
  VisitedGrid m_Visited;
  std::vector<Entry> m_Open;
  PassCell m_SearchStart;
  PassCell m_Best;
  u32 m_BestH = 0xFFFFFFFF;
  std::map<PassCell, KOB::Point> m_Goals;
  PassCell m_Target;
  PassCell m_Reached;
  std::vector<PassCell> m_Cells;
  SearchInfo m_Info;
  mutable ColumnBits m_Columns;
};

}  // namespace TAZ
