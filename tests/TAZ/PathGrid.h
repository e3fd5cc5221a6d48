// Small hand-drawn pass grids for the pathfinding tests: a realm whose terrain's pass cells come
// from text rows ('#' blocked, '.' open ground, '0'..'3' roads of that class); cells beyond the
// text are blocked.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "TAZ/geRealm.h"
#include "TAZ/geTerrain.h"
#include "TAZ/pfAStar.h"

namespace PathTest {

using KOB::Point;
using KOB::s32;
using TAZ::PassCell;

inline std::unique_ptr<TAZ::Realm> MakeRealm(const std::vector<std::string>& rows) {
  size_t side = rows.size();
  for (const std::string& r : rows) side = std::max(side, r.size());
  const s32 n = s32((side + 7) / 8) + 1;
  auto t = std::make_unique<TAZ::Terrain>();
  t->Allocate(n < 2 ? 2 : n);
  const s32 p = t->GetPassSize();
  for (s32 y = 0; y < p; ++y)
    for (s32 x = 0; x < p; ++x) {
      char c = '#';
      if (size_t(y) < rows.size() && size_t(x) < rows[size_t(y)].size()) c = rows[size_t(y)][size_t(x)];
      KOB::u8 v = TAZ::PASS_BLOCKED;
      if (c >= '0' && c <= '3') v = KOB::u8(TAZ::PASS_ROAD | (c - '0'));
      else if (c != '#') v = 0;
      t->SetPassCell(x, y, v);
    }
  auto realm = std::make_unique<TAZ::Realm>("grid/");
  realm->SetTerrain(std::move(t));
  return realm;
}

// Straight steps cost 10 and diagonal 14 times the multiplier of the cell left: 100 on open
// ground, 50 on roads of classes 0 and 2, 30 on 1 and 3. Stat s searches at most depth[s] cells.
inline void SetCosts(TAZ::PathCosts& c, s32 depth = 100000) {
  c = TAZ::PathCosts();
  c.hor = 10;
  c.diag = 14;
  for (s32 s = 0; s < TAZ::PathCosts::kStats; ++s) c.stats[s] = {50, 30, 100, depth};
}

inline Point Centre(s32 x, s32 y) { return TAZ::PassCellToPoint({x, y}); }

}  // namespace PathTest
