/*
 * Ties the class id of each pathfinder and path type listed here to a function that makes an
 * unfilled object, so that a stream that reads an id can build the object first and load it
 * afterwards. It also holds the process-wide serial counter for path objects.
 */
#include "KOB/psPersistStream.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfPath.h"
#include "TAZ/pfStats.h"
#include "TAZ/pfStraightLine.h"

namespace TAZ {

namespace {
u64 g_PathObjectSerial = 0;
}

// The increment comes first, so serials start at 1 and a LastPathObjectSerial of 0 means that none
// was handed out.
u64 NextPathObjectSerial() { return ++g_PathObjectSerial; }
u64 LastPathObjectSerial() { return g_PathObjectSerial; }

void RegisterPathfindingFactories() {
  KOB::CPersistFactory* f = KOB::CPersistFactory::Instance();
  auto plain = [f](u32 id, KOB::IPersistent* (*make)()) { f->RegisterPlain(id, make); };
  plain(AStarPathfinder::kClassId, []() -> KOB::IPersistent* { return new AStarPathfinder(); });
  plain(CPath::kClassId, []() -> KOB::IPersistent* { return CPath::CreateForLoad(); });
  plain(DestlockPF::kClassId, []() -> KOB::IPersistent* { return DestlockPF::CreateForLoad(); });
  plain(DestlockPath::kClassId, []() -> KOB::IPersistent* { return DestlockPath::CreateForLoad(); });
  plain(StraightLinePF::kClassId,
        []() -> KOB::IPersistent* { return StraightLinePF::CreateForLoad(); });
  plain(StraightLinePath::kClassId,
        []() -> KOB::IPersistent* { return StraightLinePath::CreateForLoad(); });
  plain(StatsPathfinder::kClassId,
        []() -> KOB::IPersistent* { return StatsPathfinder::CreateForLoad(); });
}

}  // namespace TAZ
