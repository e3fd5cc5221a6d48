// Loads arbitrary bytes as one saved path or pathfinder record (waypoint, destination-lock and
// straight-line paths, the grid search, the lock and straight-line pathfinders, the statistics
// wrapper). A path that loads is walked for a while and asked about boxes; then what was loaded
// is deleted, with the live paths of a loaded grid search (which their walkers would own). A
// load that fails after a grid search took its live paths leaves those paths to no one (their
// walkers never load): loaded waypoint paths are kept from the leak checker.
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <set>

#include "KOB/blkMemBlock.h"
#include "KOB/crDebug.h"
#include "KOB/crException.h"
#include "KOB/psPersistStream.h"
#include "TAZ/pfAStar.h"
#include "TAZ/pfDestlock.h"
#include "TAZ/pfPath.h"
#include "TAZ/pfStats.h"

namespace {

bool Init() {
  KOB::Debug::SetOutputDebugString(false);
  TAZ::RegisterPathfindingFactories();
  KOB::CPersistFactory::Instance()->RegisterPlain(TAZ::CPath::kClassId, []() -> KOB::IPersistent* {
    TAZ::CPath* p = TAZ::CPath::CreateForLoad();
    __lsan_ignore_object(p);
    return p;
  });
  return true;
}

void Exercise(TAZ::IPath* path) {
  KOB::Point p;
  KOB::s32 time = 0;
  for (int k = 0; k < 64; ++k) {
    const int s = path->GetNextStep(p, time);
    if (s != TAZ::pfInProgress) break;
  }
  path->IntersectsBox({{0, 0}, {100000, 100000}});
  path->GetFinalPoint();
  path->GetState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Init();
  (void)ready;
  KOB::RCPtr<KOB::IPersistStream> s;
  KOB::Persist::OpenStream(s, KOB::Persist::MODE_READ,
                           KOB::CreateStaticMemBlock(data, KOB::u32(size)));
  KOB::IPersistent* object = nullptr;
  try {
    object = s->PersistPtr(static_cast<KOB::IPersistent*>(nullptr));
  } catch (const KOB::Exception&) {
    return 0;
  }
  if (auto* path = dynamic_cast<TAZ::IPath*>(object)) Exercise(path);
  // Down the wrappers to the grid search, whose live paths no walker holds here.
  KOB::IPersistent* inner = object;
  for (int k = 0; k < 1000 && inner; ++k) {
    if (auto* d = dynamic_cast<TAZ::DestlockPF*>(inner))
      inner = d->GetInner();
    else if (auto* st = dynamic_cast<TAZ::StatsPathfinder*>(inner))
      inner = st->GetInner();
    else
      break;
  }
  if (auto* search = dynamic_cast<TAZ::AStarPathfinder*>(inner)) {
    const TAZ::LivePathSet live = search->GetLivePaths();
    for (TAZ::CPath* p : live)
      if (!p->m_Claimed) delete p;
  }
  delete object;
  return 0;
}
