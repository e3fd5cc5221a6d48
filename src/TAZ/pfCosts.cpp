/*
 * Reads the movement costs from an ini source and multiplies out the step costs of one selected
 * profile. The stored products do not follow later edits: after a change to hor, diag or a stat,
 * Select has to run again.
 */
#include "TAZ/pfCosts.h"

#include <cstdio>

#include "KOB/crIni.h"

namespace TAZ {

void PathCosts::Load(const char* path) {
  KOB::RCPtr<KOB::IIni> ini;
  KOB::LoadIni(ini, path);
  LoadFrom(ini.Get());
}

void PathCosts::LoadFrom(KOB::IIni* ini) {
  *this = PathCosts();
  if (!ini) return;
  hor = ini->GetInt("basedefs", "hor");
  diag = ini->GetInt("basedefs", "diag");
  pqInitSize = ini->GetInt("basedefs", "pqInitSize");
  for (s32 s = 0; s < kStats; ++s) {
    char section[16];
    std::snprintf(section, sizeof section, "stat%d", int(s));
    stats[s].depth = ini->GetInt(section, "depth");
    stats[s].road0 = ini->GetInt(section, "road0");
    stats[s].road1 = ini->GetInt(section, "road1");
    stats[s].terrain = ini->GetInt(section, "terrain");
  }
  Select(0);
}

void PathCosts::Select(s32 s) {
  selected = ClampStat(s);
  const Stat& st = stats[selected];
  // Products wrap like the 32-bit costs they stand for.
  auto mul = [](s32 a, s32 b) { return s32(KOB::u32(a) * KOB::u32(b)); };
  // Indexed by cell class: roads 0 and 2 share road0, roads 1 and 3 share road1. With road1 = 3
  // and hor = 10, a straight step on class 3 costs 30.
  const s32 factor[kCellClasses - 1] = {st.road0, st.road1, st.road0, st.road1, st.terrain};
  for (s32 c = 0; c < kCellClasses - 1; ++c) {
    horCost[c] = mul(factor[c], hor);
    diagCost[c] = mul(factor[c], diag);
  }
  horCost[kCellBlocked] = diagCost[kCellBlocked] = kBlockedCost;
}

}  // namespace TAZ
