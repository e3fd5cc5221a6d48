// The step costs of the grid search: per movement profile ("stat") the multipliers for roads and
// plain terrain and the search depth, the base costs of straight and diagonal steps, and the
// per-class step costs of the profile selected for the current search.
#pragma once
#include "KOB/crTypes.h"

namespace KOB {
class IIni;
}

namespace TAZ {

using KOB::s32;
using KOB::u8;

// Class of a pass-grid value: 0..3 a road of that class, 4 plain terrain, 5 blocked.
enum : s32 { kCellPlain = 4, kCellBlocked = 5, kCellClasses = 6 };
inline s32 CellClassOf(u8 v) { return (v & 8) ? kCellBlocked : (v & 4) ? s32(v & 3) : kCellPlain; }
// The same with the road bit only (cells the search enters are never blocked).
inline s32 RoadClassOf(u8 v) { return (v & 4) ? s32(v & 3) : kCellPlain; }

class PathCosts {
 public:
  static constexpr s32 kStats = 7;
  static constexpr s32 kBlockedCost = 0x7FFFFFFF;
  static constexpr const char* kDefaultFile = "data/pathfind.ini";

  struct Stat {
    s32 road0 = 0, road1 = 0, terrain = 0, depth = 0;
  };

  // Reads the file through the file-system root; a missing or unreadable file leaves every
  // value 0.
  void Load(const char* path = kDefaultFile);
  void LoadFrom(KOB::IIni* ini);

  // A stat outside 0..6 is clamped to the nearest.
  static s32 ClampStat(s32 s) { return s < 0 ? 0 : s >= kStats ? kStats - 1 : s; }
  // Fills the per-class step costs from stat s (clamped).
  void Select(s32 s);

  Stat stats[kStats];
  s32 hor = 0, diag = 0, pqInitSize = 0;
  // Step costs by cell class for the selected stat.
  s32 horCost[kCellClasses] = {}, diagCost[kCellClasses] = {};
  s32 selected = 0;
};

}  // namespace TAZ
